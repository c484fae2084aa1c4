#include "main/console.hpp"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "web/utf16_text.hpp"

namespace sondo {

namespace {

// A handle the parent gave us: a pipe, a file or its console.
bool inherited(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

UINT console_output_code_page = 0;

void restore_code_page() { SetConsoleOutputCP(console_output_code_page); }

}  // namespace

// A GUI-subsystem program has no console of its own, but a parent that
// redirects our output hands us its pipe or file: those are kept, and only
// the streams without a handle go to the parent's console (or a new one).
void attach_console() {
    const bool has_input = inherited(STD_INPUT_HANDLE);
    const bool has_output = inherited(STD_OUTPUT_HANDLE);
    const bool has_error = inherited(STD_ERROR_HANDLE);
    if (!has_output || !has_error) {
        const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) || (!has_output && !has_error && AllocConsole());
        if (attached) {
            std::FILE* stream = nullptr;
            if (!has_output) freopen_s(&stream, "CONOUT$", "w", stdout);
            if (!has_error) freopen_s(&stream, "CONOUT$", "w", stderr);
            if (!has_input) freopen_s(&stream, "CONIN$", "r", stdin);
        }
    }
    // Reports are UTF-8 with bare line feeds, byte for byte as on Linux;
    // the console shows UTF-8 only in its UTF-8 code page, given back at exit.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    if (const UINT page = GetConsoleOutputCP(); page != 0 && page != CP_UTF8) {
        console_output_code_page = page;
        SetConsoleOutputCP(CP_UTF8);
        std::atexit(restore_code_page);
    }
}

// argv is in the ANSI code page on Windows; read the UTF-16 command line instead.
// An unpaired surrogate becomes U+FFFD.
std::vector<std::string> process_arguments(int, char**) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; wide != nullptr && i < count; ++i)
        args.push_back(utf8_from_utf16(reinterpret_cast<const char16_t*>(wide[i])));
    LocalFree(wide);
    return args;
}

}  // namespace sondo
