#pragma once

// What our process and its run watchers say to each other (compile/platform/run_watcher_posix.h
// is the watcher as we use it; run_watcher_process_posix.cpp is the watcher's own life).
#include <spawn.h>

#include <cstddef>
#include <cstdint>

namespace brassmill::run_watcher {

// What the watcher tells us, one record a write (so each arrives whole).
enum NoticeKind : int { kStarted = 1, kNotStarted = 2, kEnded = 3, kRunDone = 4 };
struct Notice {
    int kind = 0;
    int value = 0;  // kStarted: the program's id; kNotStarted: the error; kEnded: normal or not
    int code = 0;   // kEnded: the exit status or the signal
};

// What we tell the watcher on the lifeline while a run lasts: end it now (a cancel, maybe sent
// more than once), or end it and be done with it (the last word of every run, so nothing of one
// run is read in the next).
constexpr char kEndNow = 0;
constexpr char kRunOver = 1;

// A run as we hand it over: this, then the strings it counts, each ending in a NUL (the program,
// its arguments, our environment, the output files), with three descriptors: the write ends of
// the output pipes and the working folder.
struct RunRequest {
    std::uint32_t check = 0;
    std::uint32_t bytes = 0;      // of the strings
    std::uint32_t arguments = 0;  // the program's name among them
    std::uint32_t environment = 0;
    std::uint32_t outputs = 0;
};
constexpr std::uint32_t kRequestCheck = 0x42524d57;

// The watcher keeps a request in memory it has before it starts, so it never allocates: it is
// forked from a process that may run other threads. The system's own bound on a command line
// and environment is about as much.
constexpr std::size_t kMostRequestBytes = 4 * 1024 * 1024;
constexpr std::size_t kMostStrings = 64 * 1024;
constexpr std::size_t kMostOutputs = 16;

// The watcher's descriptors, at fixed numbers, so that the file actions of a start, made once,
// hold for every run.
constexpr int kLifeline = 3;
constexpr int kNotices = 4;
constexpr int kOutput = 5;
constexpr int kError = 6;
constexpr int kFolder = 7;
constexpr int kHanded = 3;  // descriptors handed over with a request

// How the watcher starts each program: no standard input, the two pipes as output and error,
// and nothing else of ours; as from a shell, no blocked signals, and a broken pipe ends it as
// usual even if we ignore SIGPIPE; a process group of its own. Made in our process before the
// first watcher is forked.
struct StartRules {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool ok = false;
};

// The rules, made once in our process (before a watcher is forked, as the watcher may not
// allocate); `ok` is false where they could not be made.
StartRules& startRules();

// The watcher's whole life, in the child of a fork(): serves runs told on `lifeline`, tells of
// them on `notices`, and ends once the lifeline has.
[[noreturn]] void watchRuns(const StartRules& rules, int lifeline, int notices);

}  // namespace brassmill::run_watcher
