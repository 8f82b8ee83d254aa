#pragma once

// The stand-in compiler's banner: three lines and an empty one, as the real compiler's, but
// saying plainly what it is. It does not start as the compiler's banner does, so a compile log
// keeps it where it drops the real one: nobody takes the stand-in's "Done." for the compiler's.
// The tests expect it in the log of every compile the stand-in runs.
#include <array>
#include <string_view>

namespace brassmill::stand_in {

inline constexpr std::array<std::string_view, 4> kBanner = {
    "Brassmill's stand-in for amxxpc.exe, NOT the AMX Mod X compiler: it writes no real plugin.",
    "It only reads #include, #error and #warning, to test Brassmill without the compiler.",
    "Put the real compiler, its library and include/ in its place (see Brassmill's README).",
    "",
};

}  // namespace brassmill::stand_in
