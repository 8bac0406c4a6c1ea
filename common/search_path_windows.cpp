#include <cstdlib>

#include "common/search_path.h"
#include "common/win32_support.h"

std::string searchPathVariable() {
    // The environment's names are blind to case, so this finds "Path" as well.
    const wchar_t* value = _wgetenv(L"PATH");
    return value != nullptr ? utf8Name(value) : "";
}

const char searchPathSeparator = ';';

// A bare drive ("C:") names its current folder, so it takes no "\" either.
std::string pathInFolder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || (path.back() != '\\' && path.back() != ':')) path += '\\';
    return path.append(name);
}
