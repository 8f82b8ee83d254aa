#pragma once

// Runs a program to its end, as the end-to-end tests start the driver: in a folder of its own,
// with a changed environment and its standard streams to and from files.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "compile/platform/unique_handle_win32.h"
#include "compile/platform/wide_text_win32.h"
#include "tests/support/test_files.h"
#else
#include <sys/wait.h>

#include <cstdlib>
#endif

namespace brassmill::test {

// Gives the program's exit code, or -1 when it did not run or end normally. `env` names the
// variables to set; without `in` the program reads nothing.
int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& env, const std::filesystem::path& folder,
               const std::optional<std::filesystem::path>& in, const std::filesystem::path& out,
               const std::filesystem::path& err);

#ifdef _WIN32
// Ours, with the names in `env` set; names compare without regard to case.
inline std::wstring environmentBlock(const std::map<std::string, std::string>& env) {
    std::wstring block;
    wchar_t* ours = GetEnvironmentStringsW();
    for (const wchar_t* entry = ours; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        const auto equals = text.find(L'=', 1);  // "=C:=C:\\..." names start with '='
        const std::wstring name(text.substr(0, equals));
        bool replaced = false;
        for (const auto& [changed, value] : env) {
            replaced = replaced || _wcsicmp(name.c_str(), brassmill::widen(changed)->c_str()) == 0;
        }
        if (!replaced) {
            block.append(text).push_back(L'\0');
        }
    }
    FreeEnvironmentStringsW(ours);
    for (const auto& [name, value] : env) {
        block.append(*brassmill::widen(name + "=" + value)).push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

inline int runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& env,
                      const std::filesystem::path& folder,
                      const std::optional<std::filesystem::path>& in,
                      const std::filesystem::path& out, const std::filesystem::path& err) {
    const std::wstring programPath = *brassmill::widen(program);
    std::wstring commandLine = quotedArgument(programPath);
    for (const std::string& argument : arguments) {
        commandLine += L' ' + quotedArgument(*brassmill::widen(argument));
    }
    std::wstring block = environmentBlock(env);
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto open = [&](const std::filesystem::path& path, DWORD access, DWORD disposition) {
        // Shared every way: a program started meanwhile by another thread inherits this handle
        // too and may hold it past this run.
        return brassmill::UniqueHandle(CreateFileW(
            path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            &inheritable, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    const brassmill::UniqueHandle input =
        in ? open(*in, GENERIC_READ, OPEN_EXISTING) : brassmill::UniqueHandle();
    const brassmill::UniqueHandle output = open(out, GENERIC_WRITE, CREATE_ALWAYS);
    const brassmill::UniqueHandle error = open(err, GENERIC_WRITE, CREATE_ALWAYS);
    if ((in && !input) || !output || !error) {
        return -1;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = error.get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(programPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, block.data(), folder.c_str(), &startup,
                        &process)) {
        return -1;
    }
    const brassmill::UniqueHandle processHandle(process.hProcess);
    const brassmill::UniqueHandle threadHandle(process.hThread);
    DWORD exitCode = 0;
    if (WaitForSingleObject(processHandle.get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(processHandle.get(), &exitCode)) {
        return -1;
    }
    return static_cast<int>(exitCode);
}
#else
inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs the program through the shell in `folder`, with the variables of `env` set and the shell
// redirections given; its exit code, or -1 when it did not end normally.
inline int runThroughShell(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& env,
                           const std::filesystem::path& folder, const std::string& redirections) {
    std::string command = "cd " + shellQuoted(folder.string()) + " && env";
    for (const auto& [name, value] : env) {
        command += " " + shellQuoted(name + "=" + value);
    }
    command += " " + shellQuoted(program);
    for (const auto& argument : arguments) {
        command += " " + shellQuoted(argument);
    }
    const int raw = std::system((command + " " + redirections).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

inline int runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& env,
                      const std::filesystem::path& folder,
                      const std::optional<std::filesystem::path>& in,
                      const std::filesystem::path& out, const std::filesystem::path& err) {
    return runThroughShell(program, arguments, env, folder,
                           "<" + shellQuoted(in ? in->string() : "/dev/null") + " >" +
                               shellQuoted(out.string()) + " 2>" + shellQuoted(err.string()));
}
#endif

}  // namespace brassmill::test
