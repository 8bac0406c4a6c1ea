#include <windows.h>

#include <string>

#include "common/program_file.h"
#include "common/win32_support.h"

// Windows says where the program's file is, whatever name it was started under.
std::string programFile(const char*) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return utf8Name(path);
        }
        path.resize(path.size() * 2);
    }
}
