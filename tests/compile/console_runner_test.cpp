#include "compile/console_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brassmill {
namespace {

using Lines = std::vector<std::string>;

// The helper program, quoted because a build folder may hold blanks.
std::string child(const std::string& steps) {
    return std::string("\"") + RUNNER_CHILD + "\" " + steps;
}

// --- lines ------------------------------------------------------------------------------------

struct LineCase {
    const char* name;
    std::string steps;
    Lines expected;
};

void PrintTo(const LineCase& lineCase, std::ostream* out) {
    *out << lineCase.name;
}

class ConsoleRunnerLines : public testing::TestWithParam<LineCase> {};

TEST_P(ConsoleRunnerLines, ReplacesListWithStandardOutputLines) {
    Lines lines = {"left over from before"};
    ASSERT_TRUE(GetConsoleOutput(child(GetParam().steps), lines));
    EXPECT_EQ(lines, GetParam().expected);
}

const std::string kLongA(300, 'a');
const std::string kLongB(400, 'b');

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleRunnerLines,
    testing::Values(
        LineCase{"Nothing", "", {}}, LineCase{"EmptyWrite", "out \"\"", {}},
        LineCase{"TwoWordsCrLfNoEnd", "out \"one\\r\\ntwo\"", {"one", "two"}},
        LineCase{"EmptyLineBetweenCrLfs", "out \"one\\r\\n\\r\\ntwo\\r\\n\"", {"one", "", "two"}},
        LineCase{"LoneLf", "out \"one\\ntwo\"", {"one", "two"}},
        LineCase{"LoneCr", "out \"one\\rtwo\"", {"one", "two"}},
        LineCase{"LfCrGivesEmptyLine", "out \"one\\n\\rtwo\"", {"one", "", "two"}},
        LineCase{"CrCrLfGivesEmptyLine", "out \"one\\r\\r\\ntwo\"", {"one", "", "two"}},
        LineCase{"LineEndAtEndAddsNoLine", "out \"one\\r\"", {"one"}},
        LineCase{"NulCutsText", "out \"one\\ntw\\0o\\nthree\"", {"one", "tw"}},
        LineCase{"BytesKeptAsWritten", "out \"caf\\xe9 \\xd0\\xb6\\tx\"", {"caf\xe9 \xd0\xb6\tx"}},
        LineCase{"BlankInsideQuotedArgument", "out \"a  b\" out \" c\"", {"a  b c"}},
        // Lines longer than one read, written in pieces so they also span the child's writes.
        LineCase{"LinesSpanReads",
                 "slow \"" + kLongA + "\\r\\n" + kLongB + "\\n\\nend\" 97",
                 {kLongA, kLongB, "", "end"}},
        LineCase{"SplitCrLfAcrossWrites", "slow \"one\\r\\ntwo\\r\\n\" 4", {"one", "two"}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// --- what else the child does ---------------------------------------------------------------

TEST(ConsoleRunner, NonZeroExitStillGivesLines) {
    Lines lines;
    ASSERT_TRUE(GetConsoleOutput(child("out \"last words\\n\" exit 3"), lines));
    EXPECT_EQ(lines, (Lines{"last words"}));
}

TEST(ConsoleRunner, ErrorFloodDoesNotStallChildOrReachLines) {
    // Far more than a pipe buffer on standard error before the last output line: a runner that
    // reads only standard output would wait for ever here.
    Lines lines;
    ASSERT_TRUE(GetConsoleOutput(
        child("out \"first\\n\" err 4194304 out \"middle\\n\" err 300 out \"last\""), lines));
    // Sizes first: a line of standard error text would be megabytes long.
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(lines[1].size(), 6u);
    EXPECT_EQ(lines, (Lines{"first", "middle", "last"}));
}

TEST(ConsoleRunner, FindsBareProgramNameOnPath) {
    const char* path = std::getenv("PATH");
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(::access("/usr/bin/printf", X_OK), 0) << "needs /usr/bin/printf";
    // printf decodes the \n itself; the runner passes the backslash through unchanged.
    Lines lines;
    ASSERT_TRUE(GetConsoleOutput("printf \"%s\\n%s\" \"one two\" three", lines));
    EXPECT_EQ(lines, (Lines{"one two", "three"}));
}

// --- failing to start -------------------------------------------------------------------------

class ConsoleRunnerStartFailure : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "runner test XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        for (const std::string& file : files_) {
            std::remove(file.c_str());
        }
        ::rmdir(folder_.c_str());
    }

    std::string makeFile(const std::string& name, const std::string& content, mode_t mode) {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        ::chmod(path.c_str(), mode);
        files_.push_back(path);
        return path;
    }

    std::string folder_;
    std::vector<std::string> files_;
};

TEST_F(ConsoleRunnerStartFailure, LeavesListUntouched) {
    const std::string script = "#!/bin/sh\necho started\n";
    const std::vector<std::string> commandLines = {
        "",
        "   \t ",
        "\"" + folder_ + "/no such program\" out x",
        "brassmill-no-such-program-on-path out x",
        "\"" + makeFile("not executable", script, 0644) + "\"",
        "\"" + makeFile("not a program", "plain text, no program\n", 0755) + "\"",
        "\"" + folder_ + "\"",
    };
    for (const std::string& commandLine : commandLines) {
        Lines lines = {"kept", ""};
        EXPECT_FALSE(GetConsoleOutput(commandLine, lines)) << commandLine;
        EXPECT_EQ(lines, (Lines{"kept", ""})) << commandLine;
    }
    // The same script does run once it may be executed, so the failure above is the mode's.
    ASSERT_EQ(::chmod(files_[0].c_str(), 0755), 0);
    Lines lines;
    EXPECT_TRUE(GetConsoleOutput("\"" + files_[0] + "\"", lines));
    EXPECT_EQ(lines, (Lines{"started"}));
}

// --- what the child gets of ours ------------------------------------------------------------

// Puts a pipe holding unread text on our standard input for the test's length.
class StandardInputWithData {
public:
    StandardInputWithData() {
        // Our standard input may be closed (as under CI); then it is closed again afterwards.
        saved_ = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
        int ends[2];
        if (::pipe(ends) != 0) {
            return;
        }
        const char text[] = "typed text\n";
        ok_ = ::write(ends[1], text, sizeof text - 1) == sizeof text - 1;
        ::close(ends[1]);
        if (ends[0] != 0) {
            ok_ = ok_ && ::dup2(ends[0], 0) == 0;
            ::close(ends[0]);
        }
    }
    ~StandardInputWithData() {
        if (saved_ >= 0) {
            ::dup2(saved_, 0);
            ::close(saved_);
        } else {
            ::close(0);
        }
    }
    bool ok() const { return ok_; }

private:
    int saved_ = -1;
    bool ok_ = false;
};

TEST(ConsoleRunner, ChildGetsNoInputAndNoneOfOurDescriptors) {
    StandardInputWithData input;
    ASSERT_TRUE(input.ok());
    // Left open across exec on purpose: only the runner can keep it from the child.
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 3);

    Lines lines;
    const bool started = GetConsoleOutput(child("fds"), lines);
    ::close(inheritable);

    ASSERT_TRUE(started);
    EXPECT_EQ(lines, (Lines{"stdin: eof", "open: 0 1 2"}));
}

TEST(ConsoleRunner, WorksWhenOurStandardDescriptorsAreClosed) {
    // A desktop program may be started with 0..2 closed; new pipes then take those numbers.
    int saved[3];
    for (int fd = 0; fd < 3; ++fd) {
        saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
    for (int fd = 0; fd < 3; ++fd) {
        ::close(fd);
    }
    Lines lines;
    const bool started = GetConsoleOutput(child("out \"to out\\n\" err 100000 fds"), lines);
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(saved[fd], fd);
        ::close(saved[fd]);
    }
    ASSERT_TRUE(started);
    EXPECT_EQ(lines, (Lines{"to out", "stdin: eof", "open: 0 1 2"}));
}

// --- nothing left behind ----------------------------------------------------------------------

int countOpenDescriptors() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        return -1;
    }
    int count = 0;
    while (::readdir(folder) != nullptr) {
        ++count;
    }
    ::closedir(folder);
    return count;
}

TEST(ConsoleRunner, LeavesNoDescriptorOrChildBehindAfterManyCalls) {
    const int before = countOpenDescriptors();
    ASSERT_GT(before, 0);
    const std::vector<std::pair<std::string, bool>> calls = {
        {child("out \"a\\nb\" err 70000 exit 1"), true},
        {"/nonexistent/brassmill-program", false},
        {"", false},
    };
    for (int i = 0; i < 1000; ++i) {
        const auto& [commandLine, startable] = calls[i % calls.size()];
        Lines lines;
        ASSERT_EQ(GetConsoleOutput(commandLine, lines), startable) << commandLine;
    }
    EXPECT_EQ(countOpenDescriptors(), before);
    // Every child has been waited for: there is none left to reap.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace brassmill
