#pragma once

// The driver's end-to-end tests' own fixture: a program folder whose path holds a blank and
// Cyrillic letters, laid out as for the real compiler (the stand-in as amxxpc.exe, its library
// and include folder beside it), a source folder of the same kind as current directory, the
// driver run between them, and the parts of the logs it prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "compile/text/windows_1251.h"
#include "driver_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include "compile/platform/wide_text_win32.h"
#else
#include <fcntl.h>

#include "compile/platform/unique_fd_posix.h"
#endif

namespace brassmill::test {

inline const std::string kTimeRule(43, '_');
inline const std::string kPluginNameLabel = "Название плагина: ";

inline std::string readFile(const std::filesystem::path& path) {
    return readBytes(path).value_or("");
}

// --- what differs between the platforms ---------------------------------------------------------

inline const std::string kCompilerLibrary = COMPILER_LIBRARY;

#ifdef _WIN32
inline const std::string kDelimiter = "\\";
inline const std::string kNoLibraryLine =
    "compiler failed to instantiate: amxxpc32.dll: The specified module could not be found.";
// There a double quote cannot be passed inside an argument.
inline constexpr bool kPassesDoubleQuotes = false;
// What the system says when a folder stands where the log would go.
inline const std::string kFolderInTheWayReason = brassmill::systemErrorText(ERROR_ACCESS_DENIED);
// What it says of a file, and of a folder, that is not there.
inline const std::string kNoFileReason = brassmill::systemErrorText(ERROR_FILE_NOT_FOUND);
inline const std::string kNoFolderReason = brassmill::systemErrorText(ERROR_PATH_NOT_FOUND);
#else
inline const std::string kDelimiter = "/";
inline const std::string kNoLibraryLine =
    "compiler failed to instantiate: amxxpc32.so: cannot open shared object file: No such file "
    "or directory";
inline constexpr bool kPassesDoubleQuotes = true;
inline const std::string kFolderInTheWayReason = "Is a directory";
inline const std::string kNoFileReason = "No such file or directory";
inline const std::string kNoFolderReason = kNoFileReason;
#endif

// A log as logs.txt holds it when every character fits Windows-1251.
inline std::string logBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) {
        bytes += brassmill::encodeWindows1251(line).value() + "\r\n";
    }
    return bytes;
}

using Lines = std::vector<std::string>;

inline Lines operator+(Lines first, const Lines& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The parts of a log.
inline Lines header(const std::string& name) {
    return {kLongTitle, kLongAuthors, kHeaderRule, kPluginNameLabel + name, kHeaderRule};
}
inline const Lines kTimeLines = {kTimeRule, kCompileTimeLabel + "0 sec", kTimeRule};
inline const Lines kAlreadyCompiled = {"// Already compiled.",
                                       "// ----------------------------------------"};
// What the compiler says after its messages when it wrote the plugin.
inline const Lines kSizes = {
    "// Header size:             80 bytes", "// Code size:               44 bytes",
    "// Data size:                0 bytes", "// Stack/heap size:      16384 bytes",
    "// Total requirements:   16508 bytes"};

// Exit statuses of the driver.
inline constexpr int kPluginReady = 0;
inline constexpr int kUserError = 1;
inline constexpr int kUsage = 2;
inline constexpr int kNoPlugin = 3;

// What drivers compiling at once reported as failures, and the records they lost.
struct ConcurrentCompiles {
    std::vector<std::string> failures;
    int lost = 0;
};

class DriverTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = temp_.path();
        sourceFolder_ = root_ / std::filesystem::u8path("мои исходники");
        std::filesystem::create_directories(sourceFolder_);
        writeBytes(sourceFolder_ / "test.sma", "#include <amxmodx>\r\n");
        layOutProgramFolder("программа с пробелом");
    }

    // The program folder as for the real compiler: the compiler, its library and include/.
    void layOutProgramFolder(const std::string& name) {
        programFolder_ = root_ / std::filesystem::u8path(name);
        test::layOutProgramFolder(programFolder_, STAND_IN_COMPILER, kCompilerLibrary);
    }

    // Runs the driver in the source folder; `env` sets the stand-in's behaviour.
    // `streams` names the files of its standard streams, so that runs may go on at once.
    DriverRun run(const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& env = {}, const std::string& input = "",
                  const std::string& streams = "std") {
        writeBytes(root_ / (streams + "in"), input);
        std::vector<std::string> all = {"--program-folder", utf8(programFolder_)};
        all.insert(all.end(), arguments.begin(), arguments.end());
        DriverRun result;
        result.status =
            runProgram(COMPILE_DRIVER, all, env, sourceFolder_, root_ / (streams + "in"),
                       root_ / (streams + "out"), root_ / (streams + "err"));
        result.out = withStandInCompileTimesAsZero(readFile(root_ / (streams + "out")));
        result.err = readFile(root_ / (streams + "err"));
        return result;
    }

    std::string folder() const { return utf8(programFolder_) + kDelimiter; }
    std::string sourceFolder() const { return utf8(sourceFolder_) + kDelimiter; }
    std::string source(const std::string& name) const { return sourceFolder() + name; }
    void writeSource(const std::string& name, const std::string& bytes) {
        writeBytes(sourceFolder_ / std::filesystem::u8path(name), bytes);
    }
    bool recorded() const { return std::filesystem::exists(programFolder_ / "compile.dat"); }

#ifndef _WIN32
    // Starts the driver on the editor text in the source folder without waiting for it; its
    // standard output goes to the file "stdout" beside the folders, its error to `err`.
    pid_t startDriverOn(const std::string& editorText,
                        const std::map<std::string, std::string>& env, int err = 2) {
        const brassmill::UniqueFd out(
            ::open((root_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        return startDriver({"--program-folder", utf8(programFolder_), editorText}, env,
                           sourceFolder_, out.get(), err);
    }
#endif

    // The log of a clean compile.
    Lines compiledLog(const std::string& name) {
        return header(name) + kStandInBannerLog + kSizes + Lines{"// Done."} + kTimeLines;
    }

    std::vector<std::string> alreadyCompiledLog(const std::string& name) {
        return header(name) + kAlreadyCompiled;
    }

    // Drivers compiling different plugins at once, the n-th in the n-th of the program folders,
    // kConcurrentRounds each.
    ConcurrentCompiles compileAtOnce(const std::vector<std::filesystem::path>& programFolders);

    TempFolder temp_{"brassmill-driver"};
    std::filesystem::path root_, programFolder_, sourceFolder_;
};

}  // namespace brassmill::test
