#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The interface languages: the texts that the language list rewrites in both windows.
namespace brassmill {

// The thirteen texts a language sets, in the order they are written.
enum class CaptionTarget {
    MainLabel1,
    MainCaption,
    ReportCaption,
    ReportHeading,
    MainBitBtn1,
    MainBitBtn2,
    MainBitBtn3,
    MainBitBtn4,
    MainLabel2,
    MainLabel3,
    MainCheckBox2,
    MainGroupBox1,
    MainGroupBox2,
};

inline constexpr std::size_t kCaptionCount = 13;

inline constexpr std::array<CaptionTarget, kCaptionCount> kCaptionTargets = {
    CaptionTarget::MainLabel1,    CaptionTarget::MainCaption,   CaptionTarget::ReportCaption,
    CaptionTarget::ReportHeading, CaptionTarget::MainBitBtn1,   CaptionTarget::MainBitBtn2,
    CaptionTarget::MainBitBtn3,   CaptionTarget::MainBitBtn4,   CaptionTarget::MainLabel2,
    CaptionTarget::MainLabel3,    CaptionTarget::MainCheckBox2, CaptionTarget::MainGroupBox1,
    CaptionTarget::MainGroupBox2,
};

struct Language {
    // The language's name as the list shows it (always in Russian); UTF-8.
    std::string_view name;
    // The texts for kCaptionTargets, in the same order; UTF-8.
    std::array<std::string_view, kCaptionCount> captions;
};

// Russian, English, Ukrainian: the list's items in this order.
extern const std::array<Language, 3> kLanguages;

}  // namespace brassmill
