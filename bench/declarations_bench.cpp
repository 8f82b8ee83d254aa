// Indexing the declarations of an include folder as big as the compiler's own: 24 include files of
// about 440 KB in all, made up but shaped like theirs (documented natives and forwards, stocks
// with bodies, enums, defines, constants; a few Windows-1251 comments and CRLF files). Prints
// the time of a fresh reading of the folder, of the check that finds a kept reading still good,
// and of one whole explanation of a misspelt symbol, which looks through all of it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compile/explain/context_explanation.h"
#include "compile/explain/declarations_index.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Repeats of each of the three measurements. With 40 sorted times, the median taken is element 20,
// the upper of the two middle ones.
constexpr int kRounds = 40;
// Compared with the median fresh reading only, and it decides just the printed word: a miss leaves
// the exit status alone.
constexpr double kTargetMs = 20.0;

struct IncludeFile {
    const char* name;
    // A lower bound: writeTree adds whole items until the text reaches it, so a file ends slightly
    // larger.
    std::size_t kilobytes;
};

// 24 files, 440 KB, sized like the compiler's own include folder's.
const std::vector<IncludeFile> kFiles = {
    {"amxmodx", 80}, {"core", 12},        {"float", 10},          {"amxconst", 25},
    {"string", 30},  {"string_const", 4}, {"string_stocks", 12},  {"file", 18},
    {"vault", 2},    {"lang", 3},         {"messages", 8},        {"message_const", 15},
    {"vector", 3},   {"sorting", 4},      {"cellarray", 12},      {"cellstack", 4},
    {"celltrie", 8}, {"datapack", 4},     {"newmenus", 15},       {"cvars", 20},
    {"amxmisc", 12}, {"fakemeta", 8},     {"fakemeta_const", 60}, {"hamsandwich", 71},
};

// Makes one item whose shape follows n % 6. The number also goes into the name, which keeps names
// distinct as long as the caller never repeats n: prefix "core" with n = 8 gives 8 % 6 = 2, the
// stock core_8_stock.
std::string item(const std::string& prefix, int n, bool windows1251) {
    const std::string name = prefix + "_" + std::to_string(n);
    switch (n % 6) {
        case 0:
            return "/**\n * Sets what " + name +
                   " holds for the player.\n *\n * @param index   "
                   "Player index\n * @param value   New value\n * @return        1 on success\n"
                   " */\nnative Float:" +
                   name +
                   "(index, const value[], len = sizeof value, "
                   "Float:scale = 1.0);\n\n";
        // The remainder keeps the shift within 0 to 30, inside a 32-bit cell: n = 37 gives 1<<6.
        // The escaped bytes are Windows-1251 text and are not valid UTF-8.
        case 1:
            return "#define " + name + "_FLAG (1<<" + std::to_string(n % 31) + ")  // " +
                   (windows1251 ? "\xd4\xeb\xe0\xe3 \xe8\xe3\xf0\xee\xea\xe0" : "player flag") +
                   "\n";
        // The body holds braces and a quote as character literals, and "//" with braces inside a
        // string, so finding its end takes more than counting braces.
        case 2:
            return "stock " + name +
                   "_stock(id, const text[], &count = 0)\n{\n\tnew buffer[64], "
                   "i;\n\tfor (i = 0; text[i] != EOS && i < sizeof buffer - 1; i++)\n\t{\n\t\t"
                   "if (text[i] == '{' || text[i] == '^\"')\n\t\t{\n\t\t\tcount++;\n\t\t\t"
                   "continue;\n\t\t}\n\t\tbuffer[i] = text[i];\n\t}\n\tformat(buffer, charsmax("
                   "buffer), \"%s // {%d}\", buffer, id);\n\treturn strlen(buffer);\n}\n\n";
        case 3:
            return "enum " + name + "_kind\n{\n\t" + name + "_none = 0,\n\t" + name +
                   "_first,\n\t" + name + "_second,\n\tFloat:" + name + "_amount,\n\t" + name +
                   "_name[32],\n\t" + name + "_last = 1 << 4\n};\n\n";
        // The comment's second line looks like a forward but declares nothing; only the one after
        // the comment counts.
        case 4:
            return "/* Called when " + name + " happens.\n   forward not_this(); */\nforward " +
                   name + "_event(id, &Float:damage);\n\n";
        // Remainder 5 gives two declarations in one item, the second with braces and a semicolon
        // inside its string.
        default:
            return "const " + name + "_MAX = " + std::to_string(n) + ";\nnew const " + name +
                   "_TEXT[] = \"" + name + " {;}\";\n\n";
    }
}

void writeTree(const fs::path& folder) {
    fs::create_directories(folder);
    // Runs on across all the files instead of restarting, so the mix of shapes continues from one
    // file to the next.
    int n = 0;
    for (std::size_t f = 0; f < kFiles.size(); ++f) {
        const std::string name = kFiles[f].name;
        std::string text = "#if defined _" + name + "_included\n  #endinput\n#endif\n#define _" +
                           name + "_included\n\n";
        // The first file includes entries 1 to 19, core to cvars, so this bound depends on the
        // order of kFiles. The last four entries stay outside what amxmodx pulls in.
        if (f == 0) {
            for (std::size_t nested = 1; nested < 20; ++nested) {
                text += "#include <" + std::string(kFiles[nested].name) + ">\n";
            }
        }
        while (text.size() < kFiles[f].kilobytes * 1024) {
            text += item(name, n++, f % 5 == 0);
        }
        // Done after the size loop, so these files grow by one more byte per line. Index 5,
        // string_const, gets both CRLF and Windows-1251 comments, as 5 % 5 = 0 and 5 % 4 = 1.
        if (f % 4 == 1) {
            std::string crlf;
            for (const char c : text) {
                crlf += c == '\n' ? "\r\n" : std::string(1, c);
            }
            text = crlf;
        }
        // Binary mode keeps the line ends and the Windows-1251 bytes as built. The temporary
        // stream closes at the end of the statement, so the file is complete before anything reads
        // it.
        std::ofstream(folder / (name + ".inc"), std::ios::binary) << text;
    }
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy because it sorts; the caller's times keep their order. The list must not be empty.
void report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %7.3f ms, fastest %7.3f ms, slowest %7.3f ms\n", what,
                times[times.size() / 2], times.front(), times.back());
}

}  // namespace

int main() {
    // The process id keeps benchmarks running at the same time out of each other's folders.
    const fs::path root =
        fs::temp_directory_path() / ("declarations-bench-" + std::to_string(::getpid()));
    const fs::path include = root / "prog" / "include";
    writeTree(include);
    fs::create_directories(root / "src");
    std::ofstream(root / "src" / "plugin.sma") << "#include <amxmodx>\n\npublic plugin_init()\n{\n"
                                                  "\tcs_get_user_money(1);\n}\n";
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(include)) {
        bytes += entry.file_size();
    }
    // Joining an empty name ends the path with a separator.
    const std::string folder = (include / "").string();

    std::vector<double> fresh;
    std::size_t declarations = 0;
    std::string misspelt;  // a declared name with a letter left out: the whole index is looked at
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        const brassmill::FolderDeclarations read = brassmill::readFolderDeclarations(folder);
        fresh.push_back(msSince(start));
        // Restarted each round, so the figure printed is one reading's count and not the sum of
        // 40.
        declarations = 0;
        for (const auto& file : read.files) {
            declarations += file.declarations.size();
        }
        // back() needs a non-empty list at both levels. Generated names start with a prefix of at
        // least four letters, so position 3 exists: core_8_stock becomes cor_8_stock.
        if (!read.files.empty() && !read.files.back().declarations.empty()) {
            misspelt = read.files.back().declarations.back().name;
            misspelt.erase(3, 1);
        }
    }
    std::vector<double> kept;
    // Untimed, so that the rounds below measure the check of a kept reading and not the first
    // reading itself.
    brassmill::folderDeclarations(folder);
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        brassmill::folderDeclarations(folder);
        kept.push_back(msSince(start));
    }
    const brassmill::ExplainPlaces places{brassmill::ProgramFolder((root / "prog").string()),
                                          (root / "src" / "").string()};
    std::vector<double> explained;
    std::string text;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        text = brassmill::contextExplanation(17, {misspelt}, (root / "src" / "plugin.sma").string(),
                                             5, places, 1);
        explained.push_back(msSince(start));
    }

    std::printf("include folder: %zu files, %ju KB, %zu declarations\n", kFiles.size(),
                bytes / 1024, declarations);
    report("fresh reading of the folder", fresh);
    report("kept reading, checked against the stamps", kept);
    report("explanation of an undefined symbol", explained);
    std::printf("explanation: %s\n", text.c_str());
    // Sorted here again because report sorted only its own copy.
    std::sort(fresh.begin(), fresh.end());
    std::printf("target: a fresh reading under %.0f ms: %s\n", kTargetMs,
                fresh[fresh.size() / 2] < kTargetMs ? "met" : "MISSED");
    fs::remove_all(root);
    // Fails only when the last fresh reading found no declarations, which would make the times
    // meaningless.
    return declarations == 0 ? 1 : 0;
}
