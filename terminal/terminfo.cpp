/*
 * Wraps terminfo around ncurses's global cur_term: loadTerminfo sets it through setupterm,
 * unloadTerminfo frees it, and while it is null each query answers empty, false or -1.
 */
#include "terminal/terminfo.h"

#include <term.h>

namespace {

// Padding ("$<5>") is for terminals on slow serial lines; terminal emulators need none.
std::string withoutPadding(const char* text) {
    // Drops each closed "$<...>" but keeps an unclosed one as text: "ab$<5>c" gives "abc", while
    // "ab$<5" stays as it is.
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = p + 2;
            while (*close != '\0' && *close != '>') ++close;
            if (*close == '>') {
                p = close;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

const char* rawString(const char* capability) {
    if (cur_term == nullptr) return nullptr;
    char* value = tigetstr(capability);
    // tigetstr gives (char*)-1 when the name is not a string capability and null when the terminal
    // lacks it; both count as absent.
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
    return value;
}

}  // namespace

bool loadTerminfo(int fd) {
    int status = 0;
    // A status of 1 means the description was found; 0 and -1 mean it is missing or the database
    // cannot be read.
    return setupterm(nullptr, fd, &status) == 0 && status == 1;
}

void unloadTerminfo() {
    if (cur_term == nullptr) return;
    del_curterm(cur_term);
    cur_term = nullptr;
}

bool terminfoLoaded() {
    return cur_term != nullptr;
}

std::string terminfoString(const char* capability) {
    const char* value = rawString(capability);
    return value != nullptr ? withoutPadding(value) : std::string();
}

bool terminfoFlag(const char* capability) {
    return cur_term != nullptr && tigetflag(capability) > 0;
}

int terminfoNumber(const char* capability) {
    if (cur_term == nullptr) return -1;
    int value = tigetnum(capability);
    // tigetnum's -2 for a name that is not numeric also becomes -1.
    return value >= 0 ? value : -1;
}

std::string terminfoFormat(const char* capability, int first, int second) {
    const char* value = rawString(capability);
    if (value == nullptr) return {};
    // Padding is removed only after the parameters are filled in.
    const char* filled = tiparm(value, first, second);
    return filled != nullptr ? withoutPadding(filled) : std::string();
}
