#pragma once

// A plugin as plugin authors write them, for the benchmarks: it includes amxmodx, amxmisc,
// fakemeta and hamsandwich, which pull in 26 include files of about 570 KB in all, laid out
// and nested as the compiler's own include folder has them (each behind its include guard), and
// is 20 KB of code itself. The include files' text is made up but shaped like theirs: long
// documentation comments, natives, constants and stocks.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

struct FixtureInclude {
    const char* name;
    std::size_t kilobytes;
    std::vector<const char*> includes;  // what it includes itself, in order
};

inline const std::vector<FixtureInclude>& fixtureIncludes() {
    static const std::vector<FixtureInclude> includes = {
        {"amxmodx",
         110,
         {"core", "float", "amxconst", "string", "file", "vault", "lang", "messages", "vector",
          "sorting", "cellarray", "cellstack", "celltrie", "datapack", "newmenus", "textparse_smc",
          "textparse_ini", "cvars", "amxmodx_version"}},
        {"core", 15, {}},
        {"float", 12, {}},
        {"amxconst", 30, {}},
        {"string", 50, {"string_const", "string_stocks"}},
        {"string_const", 5, {}},
        {"string_stocks", 15, {}},
        {"file", 25, {}},
        {"vault", 2, {}},
        {"lang", 3, {}},
        {"messages", 10, {"message_const"}},
        {"message_const", 20, {}},
        {"vector", 4, {}},
        {"sorting", 5, {}},
        {"cellarray", 15, {}},
        {"cellstack", 5, {}},
        {"celltrie", 10, {}},
        {"datapack", 5, {}},
        {"newmenus", 20, {}},
        {"textparse_smc", 10, {}},
        {"textparse_ini", 7, {}},
        {"cvars", 25, {}},
        {"amxmodx_version", 1, {}},
        {"amxmisc", 15, {"amxmodx"}},
        {"fakemeta", 10, {"fakemeta_const"}},
        {"fakemeta_const", 40, {}},
        {"hamsandwich", 10, {"ham_const"}},
        {"ham_const", 60, {}},
    };
    return includes;
}

// Text of about the size given, shaped like an include file's.
inline std::string fixtureText(const std::string& name, std::size_t size) {
    std::string text;
    for (int item = 0; text.size() < size; ++item) {
        switch (item % 4) {
            case 0:
                text += "/**\n * Returns what " + name + "_" + std::to_string(item) +
                        " gives for the player.\n *\n * @param id        Player index\n"
                        " * @param value     Value to set\n *\n * @return          1 on "
                        "success, 0 otherwise\n * @error           If the index is not within "
                        "the range of 1 to MaxClients\n */\n";
                break;
            case 1:
                text += "native " + name + "_" + std::to_string(item) +
                        "(id, const value[], len = sizeof value);\n\n";
                break;
            case 2:
                text += "#define " + name + "_CONSTANT_" + std::to_string(item) + " " +
                        std::to_string(item * 7) + "  // what it stands for\n";
                break;
            default:
                text += "stock " + name + "_stock_" + std::to_string(item) +
                        "(a, b)\n{\n\treturn a * b + " + std::to_string(item) + ";\n}\n\n";
                break;
        }
    }
    return text;
}

// Writes the include files into `includeFolder`.
inline void writeFixtureIncludes(const std::filesystem::path& includeFolder) {
    std::filesystem::create_directories(includeFolder);
    for (const FixtureInclude& include : fixtureIncludes()) {
        const std::string name = include.name;
        std::string text = "#if defined _" + name + "_included\n  #endinput\n#endif\n#define _" +
                           name + "_included\n\n";
        for (const char* nested : include.includes) {
            text += "#include <" + std::string(nested) + ">\n";
        }
        text += fixtureText(name, include.kilobytes * 1024);
        std::ofstream(includeFolder / (name + ".inc"), std::ios::binary) << text;
    }
}

// Writes the include files into `includeFolder` and returns the plugin's source text.
inline std::string writePluginFixture(const std::filesystem::path& includeFolder) {
    writeFixtureIncludes(includeFolder);
    return "#include <amxmodx>\n#include <amxmisc>\n#include <fakemeta>\n#include "
           "<hamsandwich>\n\n" +
           fixtureText("plugin", 20 * 1024);
}

}  // namespace bench
