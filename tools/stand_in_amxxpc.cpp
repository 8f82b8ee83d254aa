// A stand-in for the plugin compiler, for tests and the demo: it takes the compiler's command
// line (SOURCE "-oOUTPUT"), prints a three-line banner and messages of its own, and writes the
// output file. What else it does is set by STAND_IN_* environment variables, or by the same
// names as KEY=VALUE lines in "stand_in.cfg" beside it (the environment wins):
//   STAND_IN_LINES=N          print N numbered message lines
//   STAND_IN_PRINT=TEXT       print TEXT raw (\r \n \0 \\ and \xNN escapes) after the banner
//   STAND_IN_STDERR_BYTES=N   write N bytes to standard error before the last line
//   STAND_IN_SLEEP_MS=N       take N milliseconds
//   STAND_IN_EXIT=N           end with exit code N
//   STAND_IN_NO_OUTPUT=1      write no output file
//   STAND_IN_ARGS=1           print each argument it was given
//   STAND_IN_QUIET=1          print only what STAND_IN_PRINT and STAND_IN_LINES ask for
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/console_platform.h"

namespace {

std::map<std::string, std::string> settingsBeside(const std::string& program) {
    std::map<std::string, std::string> settings;
    const auto slash = program.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : program.substr(0, slash + 1);
    std::ifstream file(brassmill::pathFromUtf8(folder + "stand_in.cfg"));
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            settings[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return settings;
}

std::string unescape(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char kind = text[++i];
        if (kind == 'r') {
            bytes += '\r';
        } else if (kind == 'n') {
            bytes += '\n';
        } else if (kind == '0') {
            bytes += '\0';
        } else if (kind == 'x' && i + 2 < text.size()) {
            bytes += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            bytes += kind;
        }
    }
    return bytes;
}

void print(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // It writes CR LF itself, as the real compiler does, and takes paths in any letters.
    brassmill::useBinaryStandardStreams();
    const std::vector<std::string> arguments = brassmill::programArguments(argc, argv);
    const auto fileSettings = settingsBeside(arguments[0]);
    const auto setting = [&](const char* name) -> std::string {
        if (const char* value = std::getenv(name)) {
            return value;
        }
        const auto found = fileSettings.find(name);
        return found == fileSettings.end() ? std::string() : found->second;
    };
    const auto number = [&](const char* name) { return std::atol(setting(name).c_str()); };
    const bool quiet = setting("STAND_IN_QUIET") == "1";
    const auto say = [quiet](const std::string& line) {
        if (!quiet) {
            print(line + "\r\n");
        }
    };

    say("Stand-in plugin compiler 1.0");
    say("Answers for the real compiler in Brassmill's tests");
    say("");
    if (setting("STAND_IN_ARGS") == "1") {
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            print("argument " + std::to_string(i) + ": [" + arguments[i] + "]\r\n");
        }
    }
    print(unescape(setting("STAND_IN_PRINT")));
    for (long i = 1; i <= number("STAND_IN_LINES"); ++i) {
        print("message " + std::to_string(i) + "\r\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(number("STAND_IN_SLEEP_MS")));

    if (arguments.size() != 3 || arguments[2].rfind("-o", 0) != 0) {
        say("Usage: amxxpc.exe SOURCE -oOUTPUT");
        return 1;
    }
    const std::string source = arguments[1];
    const std::string output = arguments[2].substr(2);
    std::error_code error;
    std::ifstream in(brassmill::pathFromUtf8(source), std::ios::binary);
    if (!std::filesystem::is_regular_file(brassmill::pathFromUtf8(source), error) || !in) {
        say(source + ": cannot read the source file");
        return 1;
    }
    const std::string code{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    say("Read " + std::to_string(code.size()) + " bytes from " + source);

    for (long left = number("STAND_IN_STDERR_BYTES"); left > 0; left -= 4096) {
        const std::string chunk(static_cast<std::size_t>(left < 4096 ? left : 4096), 'e');
        std::fwrite(chunk.data(), 1, chunk.size(), stderr);
    }
    if (setting("STAND_IN_NO_OUTPUT") != "1") {
        std::ofstream out(brassmill::pathFromUtf8(output), std::ios::binary | std::ios::trunc);
        out << "stand-in plugin\n" << code;
        if (!out) {
            say("Could not write " + output);
            return 1;
        }
        say("Wrote " + output);
    }
    say("Done.");
    std::fflush(stdout);
    return static_cast<int>(number("STAND_IN_EXIT"));
}
