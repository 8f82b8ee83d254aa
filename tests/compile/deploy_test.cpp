#include "compile/deploy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "compile/files/source_digest.h"
#include "compile/platform/file_services.h"
#include "compile/user_error.h"
#include "tests/support/processes.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include "compile/platform/wide_text_win32.h"
#endif

namespace brassmill {
namespace {

namespace fs = std::filesystem;
using test::namesInFolder;
using test::readBytes;
using test::utf8;
using test::writeBytes;

#ifdef _WIN32
const std::string kNoFile = systemErrorText(ERROR_FILE_NOT_FOUND);
const std::string kNoFolder = systemErrorText(ERROR_PATH_NOT_FOUND);
const std::string kFileForFolder = systemErrorText(ERROR_PATH_NOT_FOUND);
#else
const std::string kNoFile = "No such file or directory";
const std::string kNoFolder = kNoFile;
const std::string kFileForFolder = "Not a directory";
#endif

// A stamp no compile of the test can give, so that a rewrite shows; whole minutes, which every
// file system keeps as they are.
const fs::file_time_type kOldStamp = std::chrono::floor<std::chrono::minutes>(
    fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));

// A program folder with a compiled plugin, and a server's plugins folder that holds files of its
// own besides the plugin.
class DeployTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(program_.path() / "compiled");
        server_ = temp_.path() / fs::u8path("сервер plugins");
        fs::create_directories(server_ / "disabled");
        for (const char* name : {"plugins.ini", "other.amxx"}) {
            writeBytes(server_ / name, std::string("the server's ") + name);
            fs::last_write_time(server_ / name, kOldStamp);
        }
    }

    fs::path compiled() const { return program_.path() / "compiled" / fs::u8path("плагин.amxx"); }
    fs::path deployed() const { return server_ / fs::u8path("плагин.amxx"); }

    // The server's own files, untouched.
    void expectServersOwnFilesKept() const {
        for (const char* name : {"plugins.ini", "other.amxx"}) {
            EXPECT_EQ(readBytes(server_ / name), std::string("the server's ") + name);
            EXPECT_EQ(fs::last_write_time(server_ / name), kOldStamp) << name;
        }
        EXPECT_TRUE(fs::is_directory(server_ / "disabled"));
    }

    test::TempFolder temp_{"brassmill-deploy"};
    test::TempFolder program_{"brassmill-deploy-program"};
    fs::path server_;
};

struct DeployCase {
    const char* what;
    std::optional<std::string> compiled;  // the plugin in compiled/, if any
    std::string made;                     // the plugin the compile left (its digest is handed on)
    std::optional<std::string> there;     // the plugin in the server's folder before, if any
    bool ready;                           // the compile left its plugin ready
    std::string expected;                 // the server's plugin after
    bool rewritten;                       // written anew (its stamp changed)
    std::string message;                  // what is told; "<folder>" and "<compiled>" stand in
    bool failed = false;
};

TEST_F(DeployTest, PlacesAReadyPluginThatDiffersAndNothingElse) {
    const DeployCase cases[] = {
        {"a new plugin", "new", "new", std::nullopt, true, "new", true,
         "Deployed \"плагин.amxx\" to \"<folder>\"."},
        {"a changed plugin", "new", "new", "old", true, "new", true,
         "Deployed \"плагин.amxx\" to \"<folder>\"."},
        {"the same bytes", "same", "same", "same", true, "same", false, ""},
        {"a failed compile", "stale", "stale", "working", false, "working", false, ""},
        {"a compiled plugin gone", std::nullopt, "new", "working", true, "working", false,
         "Cannot open file \"<compiled>\". " + kNoFile, true},
        // Another compile of the same name wrote compiled/ after this one: its plugin is not this
        // compile's to place, however the folder stands.
        {"written over after the compile", "another's", "new", "working", true, "working", false,
         "Cannot deploy \"плагин.amxx\" to \"<folder>\". \"<compiled>\" changed after its compile",
         true},
        {"half written over", "ne", "new", "working", true, "working", false,
         "Cannot deploy \"плагин.amxx\" to \"<folder>\". \"<compiled>\" changed after its compile",
         true},
    };
    for (const DeployCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(compiled());
        fs::remove(deployed());
        if (c.compiled) {
            writeBytes(compiled(), *c.compiled);
        }
        if (c.there) {
            writeBytes(deployed(), *c.there);
            fs::last_write_time(deployed(), kOldStamp);
        }
        // Named the long way round: the messages name the folder as one full path.
        const PluginDeployment deployment(ProgramFolder(program_.folder()),
                                          utf8(server_ / ".." / server_.filename() / ""));
        EXPECT_EQ(deployment.folder(), utf8(server_));
        const auto note = deployment.afterCompile("плагин.sma", c.ready, bytesDigest(c.made));
        if (c.message.empty()) {
            EXPECT_EQ(note.has_value(), false) << note->message;
        } else {
            ASSERT_TRUE(note.has_value());
            std::string message = c.message;
            for (const auto& [mark, path] :
                 {std::pair{std::string("<folder>"), utf8(server_)},
                  std::pair{std::string("<compiled>"), utf8(compiled())}}) {
                if (const auto at = message.find(mark); at != std::string::npos) {
                    message.replace(at, mark.size(), path);
                }
            }
            EXPECT_EQ(note->message, message);
            EXPECT_EQ(note->failed, c.failed);
        }
        EXPECT_EQ(readBytes(deployed()), c.expected);
        EXPECT_EQ(fs::last_write_time(deployed()) != kOldStamp, c.rewritten);
        if (c.rewritten) {
            EXPECT_EQ(fs::last_write_time(deployed()), fs::last_write_time(compiled()));
        }
        EXPECT_EQ(namesInFolder(server_),
                  (std::set<std::string>{"disabled", "other.amxx", "plugins.ini",
                                         utf8(fs::u8path("плагин.amxx"))}));
        expectServersOwnFilesKept();
    }
}

// A folder that cannot take a plugin is refused when the deployment is made, named in full.
TEST_F(DeployTest, RefusesAFolderThatCannotTakeAPlugin) {
    writeBytes(temp_.path() / "a file", "");
    const struct {
        fs::path folder;
        std::string reason;
    } cases[] = {
        {temp_.path() / "missing", kNoFolder},
        {temp_.path() / "missing" / "deeper", kNoFolder},
        {temp_.path() / "a file", kFileForFolder},
    };
    for (const auto& c : cases) {
        try {
            PluginDeployment(ProgramFolder(program_.folder()), utf8(c.folder));
            ADD_FAILURE() << utf8(c.folder) << " taken";
        } catch (const UserError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Cannot deploy to the folder \"" + utf8(c.folder) + "\". " + c.reason);
        }
    }
    EXPECT_EQ(namesInFolder(temp_.path()),
              (std::set<std::string>{"a file", utf8(server_.filename())}));
}

#ifndef _WIN32
// A folder the user may not write to is refused too; nothing is left in it.
TEST_F(DeployTest, RefusesAFolderThatMayNotBeWritten) {
    fs::permissions(server_, fs::perms::owner_read | fs::perms::owner_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(temp_.path(), fs::perms::others_exec, fs::perm_options::add);
    const std::string folder = utf8(server_);
    const int status = test::asOrdinaryUser([&] {
        try {
            PluginDeployment(ProgramFolder(program_.folder()), folder);
        } catch (const UserError& error) {
            return std::string(error.what()) ==
                           "Cannot deploy to the folder \"" + folder + "\". Permission denied"
                       ? 0
                       : 2;
        }
        return 1;
    });
    EXPECT_EQ(status, 0);
    expectServersOwnFilesKept();
}

// A temporary file that a killed deploy left in the folder (only ever under a name that is no
// plugin's) goes with the next deploy there, before anything compiles.
TEST_F(DeployTest, ANewDeploymentRemovesWhatAKilledOneLeft) {
    const std::string left = temporaryFileName(0xFEDCBA9876543210ull);
    ASSERT_FALSE(left.ends_with(".amxx")) << left;
    writeBytes(server_ / left, "half a plugin");
    fs::last_write_time(server_ / left, kOldStamp);
    const PluginDeployment deployment(ProgramFolder(program_.folder()), utf8(server_));
    EXPECT_FALSE(fs::exists(server_ / left));
    expectServersOwnFilesKept();
}
#endif

}  // namespace
}  // namespace brassmill
