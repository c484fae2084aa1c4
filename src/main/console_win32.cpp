#include "main/console.hpp"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>

namespace sondo {

void attach_console() {
    // A GUI-subsystem program has no console of its own.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) AllocConsole();
    std::FILE* stream = nullptr;
    freopen_s(&stream, "CONOUT$", "w", stdout);
    freopen_s(&stream, "CONOUT$", "w", stderr);
    freopen_s(&stream, "CONIN$", "r", stdin);
}

// argv is in the ANSI code page on Windows; read the UTF-16 command line instead.
// An unpaired surrogate becomes U+FFFD here and is refused as text later.
std::vector<std::string> process_arguments(int, char**) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; wide && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(size > 0 ? size - 1 : 0, '\0');
        if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
        args.push_back(std::move(arg));
    }
    LocalFree(wide);
    return args;
}

}  // namespace sondo
