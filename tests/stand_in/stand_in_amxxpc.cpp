// A stand-in for the plugin compiler, for tests and the demo. It behaves as the real one does as
// far as Brassmill can see: it takes `SOURCE -oOUTPUT [-iFOLDER]...` (in any order), needs its
// library (see tests/stand_in/stand_in_platform.h), prints a banner of three lines and an empty
// one (its own, which says it is no compiler: tests/stand_in/stand_in_banner.h), reads the
// source and its include files line by line and prints messages as `PATH(LINE) : error NNN:
// TEXT`, then either the sizes, the warning count and "Done." (exit 0, output written), or the
// error count and "Could not locate output file ... (compile failed)." (exit 1, nothing written).
// Like the real compiler on Windows it is a narrow-character program: it takes its arguments and
// prints paths in the ANSI code page's bytes.
//
// Of the source it understands:
//   #include <name> / "name", #tryinclude: the include search of the real compiler: a quoted
//     name is looked for as it is (from the current directory), then beside the including file,
//     then in each -i folder, then in the default include folder; a <name> only in the last two.
//     At each place the name is tried as written, then with ".inc", ".p" and ".pawn" appended.
//     The default include folder is include/ beside its own file (found as the real compiler
//     finds it: on Linux through /proc/self/exe, links followed), or, when that folder does not
//     exist, include/ in the parent of its folder. A missing #include is fatal error 100
//   #error TEXT     fatal error 111: user error: TEXT (TEXT's bytes as they are)
//   #warning TEXT   warning 237: user warning: TEXT
//   any other directive the compiler does not know: error 031: unknown directive
//
// What else it does is set by STAND_IN_* environment variables, or by the same names as
// KEY=VALUE lines in "stand_in.cfg" beside it (the environment wins):
//   STAND_IN_LINES=N          print N numbered message lines after the banner
//   STAND_IN_LONG_LINE=N      then print one line of N letters "x" and a line end
//   STAND_IN_PRINT=TEXT       print TEXT raw after the banner, with the escapes of
//                             tests/support/escapes.h
//   STAND_IN_STDERR_BYTES=N   write N bytes to standard error before the last lines
//   STAND_IN_MARK=PATH        create the file PATH once the lines above are out, then go on
//   STAND_IN_SLEEP_MS=N       take N milliseconds (after the mark)
//   STAND_IN_WAIT_FOR=PATH    then wait until the file PATH exists; a * in PATH stands for the
//                             source's file name, so each plugin can be held up on its own
//   STAND_IN_EXIT=N           end with exit code N instead of 0 or 1
//   STAND_IN_NO_OUTPUT=1      write no output file, even when the compile succeeds
//   STAND_IN_CRASH=1          crash right after writing the output file
//   STAND_IN_PLUGIN_INCLUDES=1  the plugin also holds the include files it read, as a real one
//                             changes with what they declare
//   STAND_IN_PLUGIN_BYTES=N   the plugin is N bytes longer, written in pieces (a large plugin)
//   STAND_IN_AMX_BYTES=N      first write N bytes of the intermediate ".amx" beside the output
//                             file, as the real compiler does, and remove it once the output
//                             file is written
//   STAND_IN_AMX_SLEEP_MS=N   take N milliseconds once that ".amx" is written
//   STAND_IN_ARGS=1           print each argument it was given
//   STAND_IN_QUIET=1          print only what STAND_IN_PRINT and STAND_IN_LINES ask for
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/console_platform.h"
#include "tests/stand_in/stand_in_banner.h"
#include "tests/stand_in/stand_in_platform.h"
#include "tests/support/escapes.h"

namespace {

using brassmill::kCompilerDelimiter;

// STAND_IN_QUIET: only what the settings ask for is printed, none of the compiler's own lines.
bool quiet = false;

void print(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// One line of the compiler's own.
void printLine(const std::string& line) {
    if (!quiet) {
        print(line + "\r\n");
    }
}

std::optional<std::string> readFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, got);
    }
    const bool failed = std::ferror(file) != 0;  // a folder opens, but does not read
    std::fclose(file);
    return failed ? std::nullopt : std::optional<std::string>(bytes);
}

bool isDelimiter(char c) {
    return c == '/' || c == '\\';
}

// The folder part of a path with its closing delimiter; empty for a bare name.
std::string folderOf(const std::string& path) {
    const auto delimiter = path.find_last_of("/\\");
    return delimiter == std::string::npos ? std::string() : path.substr(0, delimiter + 1);
}

std::map<std::string, std::string> settingsBeside(const std::string& program) {
    std::map<std::string, std::string> settings;
    const std::string text = readFile(folderOf(program) + "stand_in.cfg").value_or("");
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            settings[line.substr(0, equals)] = line.substr(equals + 1);
        }
        start = end + 1;
    }
    return settings;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// One compile: messages as they come, the counts, and where the search for includes goes.
class Compile {
public:
    Compile(std::string defaultIncludeFolder, std::vector<std::string> includeFolders)
        : defaultIncludeFolder_(std::move(defaultIncludeFolder)),
          includeFolders_(std::move(includeFolders)) {}

    // Reads a file and the files it includes; false once a fatal error has ended the compile.
    bool readSource(const std::string& path, const std::string& code) {
        std::size_t start = 0;
        for (int lineNumber = 1; start <= code.size(); ++lineNumber) {
            auto end = code.find('\n', start);
            end = end == std::string::npos ? code.size() : end;
            std::string line = code.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!directive(path, lineNumber, trimmed(line))) {
                return false;
            }
            start = end + 1;
        }
        return true;
    }

    int errors = 0;
    int warnings = 0;
    bool aborted = false;
    std::string includedCode;  // the include files read, in the order first read

private:
    void message(const std::string& path, int line, const std::string& kind, const char* number,
                 const std::string& text) {
        printLine(path + "(" + std::to_string(line) + ") : " + kind + " " + number + ": " + text);
    }

    bool fatal(const std::string& path, int line, const char* number, const std::string& text) {
        message(path, line, "fatal error", number, text);
        ++errors;
        aborted = true;
        return false;
    }

    bool directive(const std::string& path, int line, const std::string& text) {
        if (text.empty() || text[0] != '#') {
            return true;
        }
        std::size_t nameEnd = 1;
        while (nameEnd < text.size() && std::isalpha(static_cast<unsigned char>(text[nameEnd]))) {
            ++nameEnd;
        }
        const std::string name = text.substr(1, nameEnd - 1);
        const std::string rest = trimmed(text.substr(nameEnd));
        if (name == "include" || name == "tryinclude") {
            return include(path, line, rest, name == "tryinclude");
        }
        if (name == "error") {
            return fatal(path, line, "111", "user error: " + rest);
        }
        if (name == "warning") {
            message(path, line, "warning", "237", "user warning: " + rest);
            ++warnings;
            return true;
        }
        static const std::set<std::string> known = {
            "define", "pragma", "if",   "else", "elseif", "endif",  "endinput",
            "undef",  "assert", "emit", "line", "file",   "section"};
        if (known.count(name) == 0) {
            message(path, line, "error", "031", "unknown directive");
            ++errors;
        }
        return true;
    }

    bool include(const std::string& path, int line, const std::string& target, bool optional) {
        const bool quoted = !target.empty() && target[0] == '"';
        std::string name = target;
        if (!target.empty() && (target[0] == '"' || target[0] == '<')) {
            const auto close = target.find(quoted ? '"' : '>', 1);
            name = target.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        }
        if (kCompilerDelimiter != '/') {
            for (char& c : name) {
                c = c == '/' ? kCompilerDelimiter : c;
            }
        }
        std::vector<std::string> places;
        if (target.empty() || target[0] != '<') {
            places.push_back(name);
            if (path.find(kCompilerDelimiter) != std::string::npos) {
                places.push_back(path.substr(0, path.rfind(kCompilerDelimiter) + 1) + name);
            }
        }
        if (!name.empty() && name[0] != kCompilerDelimiter) {
            for (const std::string& folder : includeFolders_) {
                places.push_back(folder + name);
            }
            places.push_back(defaultIncludeFolder_ + name);
        }
        for (const std::string& place : places) {
            for (const char* ending : {"", ".inc", ".p", ".pawn"}) {
                const std::string candidate = place + ending;
                if (const auto code = readFile(candidate)) {
                    // Each file is read once, as the real compiler's include guard does.
                    if (!included_.insert(candidate).second) {
                        return true;
                    }
                    includedCode += *code;
                    return readSource(candidate, *code);
                }
            }
        }
        return optional || fatal(path, line, "100", "cannot read from file: \"" + name + "\"");
    }

    std::string defaultIncludeFolder_;
    std::vector<std::string> includeFolders_;
    std::set<std::string> included_;
};

// include/ beside the program's own file when that folder exists, else include/ in the parent
// of the program's folder, as the real compiler picks its default include folder.
std::string defaultIncludeFolder(const std::string& ownPath) {
    const auto delimiter = ownPath.rfind(kCompilerDelimiter);
    if (delimiter == std::string::npos) {
        return {};
    }
    const std::string folder = ownPath.substr(0, delimiter + 1);
    const std::string include = std::string("include") + kCompilerDelimiter;
    if (brassmill::folderExists(folder + include)) {
        return folder + include;
    }
    const auto parent =
        delimiter == 0 ? std::string::npos : ownPath.rfind(kCompilerDelimiter, delimiter - 1);
    return (parent == std::string::npos ? folder : ownPath.substr(0, parent + 1)) + include;
}

std::string plural(int count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "." : "s.");
}

}  // namespace

int main(int argc, char** argv) {
    // It writes CR LF itself, as the real compiler on Windows does.
    brassmill::useBinaryStandardStreams();
    const std::string program = argv[0];
    const auto fileSettings = settingsBeside(program);
    const auto setting = [&](const char* name) -> std::string {
        if (const char* value = std::getenv(name)) {
            return value;
        }
        const auto found = fileSettings.find(name);
        return found == fileSettings.end() ? std::string() : found->second;
    };
    const auto number = [&](const char* name) { return std::atol(setting(name).c_str()); };
    quiet = setting("STAND_IN_QUIET") == "1";
    const auto endWith = [&](int status) {
        std::fflush(stdout);
        return setting("STAND_IN_EXIT").empty() ? status
                                                : static_cast<int>(number("STAND_IN_EXIT"));
    };

    // Without its library the real compiler says one line, and nothing else.
    if (const std::string missing = brassmill::missingLibraryLine(); !missing.empty()) {
        print(missing + "\r\n");
        return endWith(1);
    }

    for (const std::string_view line : brassmill::stand_in::kBanner) {
        printLine(std::string(line));
    }
    if (setting("STAND_IN_ARGS") == "1") {
        for (int i = 1; i < argc; ++i) {
            print("argument " + std::to_string(i) + ": [" + argv[i] + "]\r\n");
        }
    }
    print(brassmill::test::decodeEscapes(setting("STAND_IN_PRINT")));
    for (long i = 1; i <= number("STAND_IN_LINES"); ++i) {
        print("message " + std::to_string(i) + "\r\n");
    }
    if (const long letters = number("STAND_IN_LONG_LINE"); letters > 0) {
        const std::string piece(1 << 16, 'x');
        for (long left = letters; left > 0; left -= static_cast<long>(piece.size())) {
            print(piece.substr(0, static_cast<std::size_t>(std::min<long>(left, piece.size()))));
        }
        print("\r\n");
    }
    std::fflush(stdout);  // what was said so far is out, even if the compile is ended now
    if (const std::string mark = setting("STAND_IN_MARK"); !mark.empty()) {
        if (std::FILE* file = std::fopen(mark.c_str(), "wb")) {
            std::fclose(file);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(number("STAND_IN_SLEEP_MS")));

    std::string source;
    std::string output;
    std::vector<std::string> includeFolders;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("-o", 0) == 0) {
            output = argument.substr(2);
        } else if (argument.rfind("-i", 0) == 0) {
            std::string folder = argument.substr(2);
            if (!folder.empty() && !isDelimiter(folder.back())) {
                folder += folder.find('\\') != std::string::npos ? '\\' : '/';
            }
            includeFolders.push_back(folder);
        } else if (argument.rfind('-', 0) != 0 && source.empty()) {
            source = argument;
        }
    }
    if (source.empty()) {
        printLine("Usage:   amxxpc <filename> [filename...] [options]");
        std::fflush(stdout);
        std::getchar();  // the real compiler waits for a key here
        return endWith(1);
    }
    if (output.empty()) {
        output = source.substr(0, source.rfind('.')) + ".amx";
    }
    if (std::string gate = setting("STAND_IN_WAIT_FOR"); !gate.empty()) {
        const auto star = gate.find('*');
        if (star != std::string::npos) {
            gate.replace(star, 1, source.substr(folderOf(source).size()));
        }
        while (!readFile(gate)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    Compile compile(defaultIncludeFolder(brassmill::ownProgramPath()), includeFolders);
    const std::optional<std::string> code = readFile(source);
    if (code) {
        compile.readSource(source, *code);
    } else {
        printLine(source + "(0) : fatal error 100: cannot read from file: \"" + source + "\"");
        ++compile.errors;
        compile.aborted = true;
    }

    for (long left = number("STAND_IN_STDERR_BYTES"); left > 0; left -= 4096) {
        const std::string chunk(static_cast<std::size_t>(left < 4096 ? left : 4096), 'e');
        std::fwrite(chunk.data(), 1, chunk.size(), stderr);
    }
    if (compile.errors > 0) {
        printLine("");
        if (compile.aborted) {
            printLine("Compilation aborted.");
        }
        printLine(plural(compile.errors, "Error"));
        printLine("Could not locate output file " + output.substr(0, output.rfind('.')) +
                  ".amx (compile failed).");
        return endWith(1);
    }
    if (setting("STAND_IN_NO_OUTPUT") != "1") {
        const std::string intermediate = output.substr(0, output.rfind('.')) + ".amx";
        const long amxBytes = number("STAND_IN_AMX_BYTES");
        if (amxBytes > 0) {
            std::FILE* amx = std::fopen(intermediate.c_str(), "wb");
            const std::string bytes(static_cast<std::size_t>(amxBytes), 'a');
            if (amx == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), amx) != bytes.size() ||
                std::fclose(amx) != 0) {
                printLine("Could not write " + intermediate);
                return endWith(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(number("STAND_IN_AMX_SLEEP_MS")));
        }
        std::FILE* file = std::fopen(output.c_str(), "wb");
        std::string plugin = "stand-in plugin\n" + code.value_or("");
        if (setting("STAND_IN_PLUGIN_INCLUDES") == "1") {
            plugin += compile.includedCode;
        }
        bool written =
            file != nullptr && std::fwrite(plugin.data(), 1, plugin.size(), file) == plugin.size();
        const std::string piece(1 << 20, 'p');
        for (long left = number("STAND_IN_PLUGIN_BYTES"); written && left > 0;
             left -= static_cast<long>(piece.size())) {
            const auto size = std::min(piece.size(), static_cast<std::size_t>(left));
            written = std::fwrite(piece.data(), 1, size, file) == size;
        }
        if (file == nullptr || !written || std::fclose(file) != 0) {
            printLine("Could not write " + output);
            return endWith(1);
        }
        if (setting("STAND_IN_CRASH") == "1") {
            std::fflush(stdout);
            brassmill::crash();
        }
        if (amxBytes > 0) {
            std::remove(intermediate.c_str());
        }
    }
    printLine("Header size:             80 bytes");
    printLine("Code size:               44 bytes");
    printLine("Data size:                0 bytes");
    printLine("Stack/heap size:      16384 bytes");
    printLine("Total requirements:   16508 bytes");
    if (compile.warnings > 0) {
        printLine("");
        printLine(plural(compile.warnings, "Warning"));
    }
    printLine("Done.");
    return endWith(0);
}
