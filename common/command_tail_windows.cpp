#include <windows.h>

#include "common/command_tail.h"
#include "common/cp437.h"
#include "common/win32_support.h"

namespace {

// The characters of a UTF-16 text, a surrogate pair as one.
template <typename Visit>
void forEachCharacter(std::wstring_view text, Visit visit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        std::size_t units = 1;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        }
        if (!visit(c, i, units)) return;
        i += units - 1;
    }
}

}  // namespace

// The arguments the C runtime split from the command line have lost its quotes and blanks; the
// line itself is what a DOS program was given.
std::string processCommandTail(int, const char* const*) {
    return std::string(tailAfterProgramName(utf8Name(GetCommandLineW())));
}

std::string dosFileName(std::string_view name) {
    std::wstring wide = wideName(name);
    std::size_t count = 0;
    std::size_t end = wide.size();
    forEachCharacter(wide, [&](char32_t, std::size_t at, std::size_t) {
        if (count++ < dosFileNameMax) return true;
        end = at;
        return false;
    });
    return utf8Name(std::wstring_view(wide).substr(0, end));
}

std::string nameOnScreen(std::string_view name) {
    std::string shown;
    forEachCharacter(wideName(name), [&](char32_t c, std::size_t, std::size_t) {
        int code = c < 0x80 ? static_cast<int>(c) : unicodeToCp437(c);
        shown += code < 0 ? '?' : static_cast<char>(code);
        return true;
    });
    return shown;
}
