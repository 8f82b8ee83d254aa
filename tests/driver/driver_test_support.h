#pragma once

// What the driver tests share: the log's fixed texts, a run's outcome, the compile time shown
// as 0, and on POSIX a driver started without waiting for it and a compiler behind a wrapper.
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>

#include <filesystem>
#include <map>
#include <vector>

#include "tests/support/processes.h"
#include "tests/support/test_files.h"

extern char** environ;
#endif

namespace brassmill::test {

inline const std::string kLongTitle(
    "********************************************AMXXPC compile.exe"
    "***************************************************");
inline const std::string kLongAuthors(
    "********************************************by the AMX Mod X Dev Team"
    "********************************************");
inline const std::string kHeaderRule(46, '_');
inline const std::string kCompileTimeLabel = "Время компиляции: ";
// "Название плагина: " and "Время компиляции: " in Windows-1251, as logs.txt holds them.
inline const std::string kPluginNameLabelBytes =
    "\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5 \xEF\xEB\xE0\xE3\xE8\xED\xE0: ";
inline const std::string kCompileTimeLabelBytes =
    "\xC2\xF0\xE5\xEC\xFF \xEA\xEE\xEC\xEF\xE8\xEB\xFF\xF6\xE8\xE8: ";

// A stand-in compile takes well under a second, but on a loaded machine (and under Wine, where a
// program's start alone can take half a second) the compile time may show a few.
inline constexpr int kMostSecondsOfAStandInCompile = 4;

// How a driver run ended: its exit status and what it wrote to its standard streams.
struct DriverRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The text with every compile time of a stand-in compile shown as 0: it may take up to
// kMostSecondsOfAStandInCompile, but never more, nor less than 0. The text is Windows-1251 or
// UTF-8.
inline std::string withStandInCompileTimesAsZero(std::string text) {
    for (const std::string& label : {kCompileTimeLabelBytes, kCompileTimeLabel}) {
        for (auto at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
            const auto digits = at + label.size();
            const std::string seconds = text.substr(digits, text.find(" sec\r\n", digits) - digits);
            for (int allowed = 1; allowed <= kMostSecondsOfAStandInCompile; ++allowed) {
                if (seconds == std::to_string(allowed)) {
                    text.replace(digits, seconds.size(), "0");
                }
            }
        }
    }
    return text;
}

#ifndef _WIN32
// Starts the driver in `folder` with our environment and the variables of `env`, reading
// nothing, its standard output and error going to the descriptors given; its process id, or -1.
inline pid_t startDriver(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& env,
                         const std::filesystem::path& folder, int out, int err) {
    std::vector<std::string> strings = {COMPILE_DRIVER};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    const std::size_t environmentStart = strings.size();
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        if (env.count(entry.substr(0, entry.find('='))) == 0) {
            strings.push_back(entry);
        }
    }
    for (const auto& [name, value] : env) {
        strings.push_back(name + "=" + value);
    }
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        (i < environmentStart ? argv : envp).push_back(strings[i].data());
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out, 1);
    ::posix_spawn_file_actions_adddup2(&actions, err, 2);
    ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t driver = -1;
    const int spawned =
        ::posix_spawn(&driver, COMPILE_DRIVER, &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? driver : -1;
}

// The exit status of a driver started so that ended by itself, or -1 (then, after a while, it is
// killed).
inline int exitStatusOf(pid_t driver) {
    const int status = waitForExit(driver);
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Puts the stand-in behind a wrapper script in the program folder, as the 32-bit compiler is
// often started on Linux: amxxpc.exe becomes a shell script that runs the stand-in, renamed
// "amxxpc" beside it, without exec, after `prelude` (shell commands; "$1" is the source). Gives
// the stand-in's path, by which its processes are found.
inline std::filesystem::path putCompilerBehindAWrapper(const std::filesystem::path& programFolder,
                                                       const std::string& prelude = "") {
    const std::filesystem::path compiler = programFolder / "amxxpc";
    std::filesystem::rename(programFolder / "amxxpc.exe", compiler);
    writeBytes(programFolder / "amxxpc.exe",
               "#!/bin/sh\ndir=$(dirname \"$0\")\n" + prelude + "\n\"$dir/amxxpc\" \"$@\"\n");
    std::filesystem::permissions(programFolder / "amxxpc.exe", std::filesystem::perms::owner_all);
    return compiler;
}
#endif

}  // namespace brassmill::test
