/*
 * Reads PATH and joins a folder to a name with "/".
 */
#include <cstdlib>

#include "common/search_path.h"

std::string searchPathVariable() {
    const char* value = std::getenv("PATH");
    return value != nullptr ? value : "";
}

const char searchPathSeparator = ':';

std::string pathInFolder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // An empty folder yields "/name", the root; "bin/" gets no second slash.
    if (path.empty() || path.back() != '/') path += '/';
    return path.append(name);
}
