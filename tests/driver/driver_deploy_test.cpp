// End-to-end: the driver puts the plugins it compiles into a server's plugins folder (--deploy),
// with the stand-in as the compiler.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compile/platform/file_services.h"
#include "driver_test_fixture.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/processes.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace brassmill::test;

// A stamp no compile of the test can give, so that a rewrite shows; whole minutes, which every
// file system keeps as they are.
const fs::file_time_type kOldStamp = std::chrono::floor<std::chrono::minutes>(
    fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));

// A server's plugins folder beside the program folder, holding a file of its own.
class DriverDeployTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        server_ = root_ / fs::u8path("сервер cstrike") / "plugins";
        fs::create_directories(server_);
        writeBytes(server_ / "plugins.ini", "test.amxx\r\n");
        fs::last_write_time(server_ / "plugins.ini", kOldStamp);
    }

    std::string server() const { return utf8(server_); }
    fs::path deployed(const std::string& name) const { return server_ / name; }
    std::string compiled(const std::string& name) const {
        return readFile(programFolder_ / "compiled" / name);
    }
    static std::string deployedLine(const std::string& name, const std::string& folder) {
        return "Deployed \"" + name + "\" to \"" + folder + "\".\n";
    }
    std::string deployedLine(const std::string& name) const { return deployedLine(name, server()); }

    // The server's own file, untouched.
    void expectServersOwnFileKept() const {
        EXPECT_EQ(readFile(server_ / "plugins.ini"), "test.amxx\r\n");
        EXPECT_EQ(fs::last_write_time(server_ / "plugins.ini"), kOldStamp);
    }

    fs::path server_;
};

// Each compile command puts its plugin there; standard output stays the log alone. A
// plugin compiled before that the folder lacks is put there too.
TEST_F(DriverDeployTest, EachCompileCommandPlacesItsPlugin) {
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string input;
        std::string plugin;
        Lines log;
    } commands[] = {
        {"a file", {source("test.sma")}, "", "test.amxx", compiledLog("test.sma")},
        {"a paste",
         {"--paste", "pasted"},
         "// pasted\r\n",
         "pasted.amxx",
         compiledLog("pasted.sma")},
        {"a folder, already compiled",
         {"--all", sourceFolder()},
         "",
         "test.amxx",
         alreadyCompiledLog("test.sma") + Lines{"0 compiled, 1 already compiled, 0 failed."}},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        const fs::path folder = server_ / c.what;
        fs::create_directory(folder);
        std::vector<std::string> withDeploy = {"--deploy", utf8(folder)};
        withDeploy.insert(withDeploy.end(), c.arguments.begin(), c.arguments.end());
        const DriverRun result = run(withDeploy, {}, c.input);
        EXPECT_EQ(result.status, kPluginReady) << result.err;
        EXPECT_EQ(result.err, deployedLine(c.plugin, utf8(folder)));
        EXPECT_EQ(readFile(folder / c.plugin), compiled(c.plugin));
        EXPECT_EQ(namesInFolder(folder), std::set<std::string>{c.plugin});
        EXPECT_EQ(result.out, logBytes(c.log)) << "standard output is the log alone";
    }
    EXPECT_EQ(compiled("test.amxx"), "stand-in plugin\n#include <amxmodx>\r\n");
    expectServersOwnFileKept();
}

// The server keeps the last working plugin until a new one is ready, and a plugin already there
// is not written again (its stamp holds).
TEST_F(DriverDeployTest, TheServersPluginChangesOnlyForANewOne) {
    const std::vector<std::string> compileTest = {"--deploy", server(), source("test.sma")};
    ASSERT_EQ(run(compileTest).status, kPluginReady);
    const std::string working = compiled("test.amxx");
    const struct {
        const char* what;
        std::function<void()> before;
        int status;
        std::string plugin;  // the server's plugin after
        bool written;        // the plugin was written anew (and told)
    } steps[] = {
        {"compiled again unchanged", [] {}, kPluginReady, working, false},
        {"a compile that fails", [&] { writeSource("test.sma", "#error broken\r\n"); }, kNoPlugin,
         working, false},
        {"another fails, the server's own plugin there",
         [&] { writeBytes(deployed("test.amxx"), "hand-placed"); }, kNoPlugin, "hand-placed",
         false},
        {"the source mended", [&] { writeSource("test.sma", "// mended\r\n"); }, kPluginReady,
         "stand-in plugin\n// mended\r\n", true},
        {"already compiled, the same there", [] {}, kPluginReady, "stand-in plugin\n// mended\r\n",
         false},
        {"already compiled, another there",
         [&] { writeBytes(deployed("test.amxx"), "stand-in plugin\n// mended\r\n!"); },
         kPluginReady, "stand-in plugin\n// mended\r\n", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        fs::last_write_time(deployed("test.amxx"), kOldStamp);
        const DriverRun result = run(compileTest);
        EXPECT_EQ(result.status, step.status) << result.err;
        EXPECT_EQ(result.err, step.written ? deployedLine("test.amxx") : "");
        EXPECT_EQ(readFile(deployed("test.amxx")), step.plugin);
        EXPECT_EQ(fs::last_write_time(deployed("test.amxx")) != kOldStamp, step.written);
        EXPECT_EQ(namesInFolder(server_), (std::set<std::string>{"plugins.ini", "test.amxx"}));
    }
    expectServersOwnFileKept();
}

// Of a folder compiled whole, each plugin that compiles goes, in the order named; a failed one
// leaves the server's as it was.
TEST_F(DriverDeployTest, AFolderDeploysWhatCompiled) {
    fs::remove(sourceFolder_ / "test.sma");
    writeSource("a.sma", "// a\r\n");
    writeSource("b.sma", "#error broken\r\n");
    writeSource("c.sma", "// c\r\n");
    writeBytes(deployed("b.amxx"), "working b");
    const DriverRun result = run({"--deploy", server(), "--all", "--jobs", "2", sourceFolder()});
    EXPECT_EQ(result.status, kNoPlugin) << result.err;
    EXPECT_EQ(result.err, deployedLine("a.amxx") + deployedLine("c.amxx"));
    EXPECT_EQ(readFile(deployed("a.amxx")), "stand-in plugin\n// a\r\n");
    EXPECT_EQ(readFile(deployed("b.amxx")), "working b");
    EXPECT_EQ(readFile(deployed("c.amxx")), "stand-in plugin\n// c\r\n");
    EXPECT_EQ(namesInFolder(server_),
              (std::set<std::string>{"a.amxx", "b.amxx", "c.amxx", "plugins.ini"}));
    expectServersOwnFileKept();
}

// A folder that cannot take the plugins ends the driver before anything compiles (or a paste is
// written), with the folder and the reason.
TEST_F(DriverDeployTest, RefusesAFolderThatCannotTakeThePluginsBeforeCompiling) {
    writeBytes(root_ / "a file", "");
    const struct {
        fs::path folder;
        std::string reason;
    } folders[] = {
        {root_ / "missing", kNoFolderReason},
#ifndef _WIN32
        {root_ / "a file", "Not a directory"},
#endif
    };
    const std::vector<std::vector<std::string>> commands = {{source("test.sma")},
                                                            {"--paste", "pasted"},
                                                            {"--all", sourceFolder()},
                                                            {"--watch", sourceFolder()}};
    for (const auto& f : folders) {
        for (const auto& command : commands) {
            SCOPED_TRACE(utf8(f.folder) + " " + command.front());
            std::vector<std::string> arguments = {"--deploy", utf8(f.folder)};
            arguments.insert(arguments.end(), command.begin(), command.end());
            const DriverRun result = run(arguments, {}, "// pasted\r\n");
            EXPECT_EQ(result.status, kUserError);
            EXPECT_EQ(result.err,
                      "Cannot deploy to the folder \"" + utf8(f.folder) + "\". " + f.reason + "\n");
            EXPECT_EQ(result.out, "");
            EXPECT_FALSE(fs::exists(programFolder_ / "compiled"));
            EXPECT_FALSE(fs::exists(programFolder_ / "pasted.sma"));
            EXPECT_FALSE(recorded());
        }
    }
    EXPECT_EQ(run({source("test.sma"), "--deploy"}).status, kUsage);
}

#ifndef _WIN32
// Two sources of one plugin in a batch compile one after the other, and the first's deploy comes
// after its compile. Here it comes only once the second has written compiled/ over (the driver
// is held up printing the first's log, longer than the pipe takes): what stands there then is
// not the first's plugin, so it is not placed under the first's name, and the server gets the
// second's alone.
TEST_F(DriverDeployTest, APluginWrittenOverBeforeItsDeployIsNotPlaced) {
    writeSource("a.sma", "// a.sma\r\n");
    writeSource("a.txt", "// a.txt\r\n");
    writeBytes(deployed("a.amxx"), "working");
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    brassmill::UniqueFd reader(out[0]);
    const brassmill::UniqueFd err(
        ::open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const pid_t process =
        startDriver({"--program-folder", utf8(programFolder_), "--deploy", server(), "--all",
                     "--jobs", "2", source("a.sma"), source("a.txt")},
                    {{"STAND_IN_LONG_LINE", "1048576"}}, sourceFolder_, out[1], err.get());
    ::close(out[1]);
    ASSERT_GT(process, 0);
    const std::string second = "stand-in plugin\n// a.txt\r\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (readFile(programFolder_ / "compiled" / "a.amxx") != second &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(readFile(programFolder_ / "compiled" / "a.amxx"), second);
    EXPECT_EQ(readFile(deployed("a.amxx")), "working") << "the first deploy was not held up";
    char buffer[1 << 16];
    while (::read(reader.get(), buffer, sizeof buffer) > 0) {
    }
    EXPECT_EQ(exitStatusOf(process), kUserError);
    const std::string compiledPlugin = folder() + "compiled" + kDelimiter + "a.amxx";
    EXPECT_EQ(readFile(root_ / "stderr"), "Cannot deploy \"a.amxx\" to \"" + server() + "\". \"" +
                                              compiledPlugin + "\" changed after its compile\n" +
                                              deployedLine("a.amxx"));
    EXPECT_EQ(readFile(deployed("a.amxx")), second);
    EXPECT_EQ(namesInFolder(server_), (std::set<std::string>{"a.amxx", "plugins.ini"}));
}

// A large file whole, in one read (the plugins of this test are tens of megabytes).
std::string readLarge(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    in.seekg(0).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Whether the process has a file in the folder open for writing.
bool writesInto(pid_t process, const fs::path& folder) {
    const fs::path proc = "/proc/" + std::to_string(process);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(proc / "fd", error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        std::ifstream info(proc / "fdinfo" / entry.path().filename());
        std::string key;
        std::string flags;
        while (info >> key >> flags && key != "flags:") {
        }
        if (target.starts_with(folder.string() + "/") && key == "flags:" &&
            (std::stoul(flags, nullptr, 8) & O_ACCMODE) != O_RDONLY) {
            return true;
        }
    }
    return false;
}

// A driver killed while it writes a plugin into the folder leaves the old plugin there, whole,
// and nothing that looks like a plugin; the next deploy places the new one and clears up.
TEST_F(DriverDeployTest, AKillMidDeployLeavesNoPartialPlugin) {
    const std::string working = "working plugin";
    bool killedMidDeploy = false;
    // Large enough that the copy takes a while; larger once more if it was over too soon.
    for (const long size : {64L << 20, 256L << 20}) {
        writeBytes(deployed("test.amxx"), working);
        fs::remove_all(programFolder_ / "compiled");
        fs::remove(programFolder_ / "compile.dat");
        const auto create = [this](const char* name) {
            return brassmill::UniqueFd(
                ::open((root_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        };
        const pid_t process = startDriver(
            {"--program-folder", utf8(programFolder_), "--deploy", server(), source("test.sma")},
            {{"STAND_IN_PLUGIN_BYTES", std::to_string(size)}}, sourceFolder_,
            create("stdout").get(), create("stderr").get());
        ASSERT_GT(process, 0);
        // The log goes out before the deploy starts: from then on, a file it writes in the folder
        // is the plugin on its way (before, the folder's check before compiling).
        while (!killedMidDeploy && processRunning(process)) {
            if (readFile(root_ / "stdout").find(kCompileTimeLabelBytes) != std::string::npos &&
                writesInto(process, server_)) {
                ::kill(process, SIGKILL);
                killedMidDeploy = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const int status = waitForExit(process);
        if (killedMidDeploy) {
            ASSERT_TRUE(WIFSIGNALED(status));
            break;
        }
    }
    ASSERT_TRUE(killedMidDeploy) << "each deploy was over before it could be killed";

    // The old plugin or the whole new one; anything else only under a temporary name.
    const std::string plugin = readLarge(deployed("test.amxx"));
    EXPECT_TRUE(plugin == working || plugin == readLarge(programFolder_ / "compiled" / "test.amxx"))
        << plugin.size();
    for (const std::string& name : namesInFolder(server_)) {
        if (name != "test.amxx" && name != "plugins.ini") {
            EXPECT_TRUE(brassmill::isTemporaryFileName(name)) << name;
            EXPECT_FALSE(name.ends_with(".amxx")) << name;
            fs::last_write_time(server_ / name, kOldStamp);  // left behind long ago
        }
    }
    const DriverRun next = run({"--deploy", server(), source("test.sma")});
    EXPECT_EQ(next.status, kPluginReady) << next.err;
    EXPECT_TRUE(readLarge(deployed("test.amxx")) ==
                readLarge(programFolder_ / "compiled" / "test.amxx"));
    EXPECT_EQ(namesInFolder(server_), (std::set<std::string>{"plugins.ini", "test.amxx"}));
    expectServersOwnFileKept();
}
#endif

}  // namespace
