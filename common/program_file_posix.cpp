#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "common/program_file.h"
#include "common/save_features.h"

namespace {

std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

bool isProgram(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Where the shell found a name without a "/": the first directory of PATH that holds it as a
// program (an empty entry is the current directory, as the shell takes it).
std::string alongPath(std::string_view name) {
    const char* variable = std::getenv("PATH");
    std::string_view dirs = variable != nullptr ? variable : "";
    for (;;) {
        auto colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        std::string path = (dir.empty() ? std::string(".") : dir) + "/" + std::string(name);
        if (isProgram(path)) return path;
        if (colon == std::string_view::npos) return {};
        dirs.remove_prefix(colon + 1);
    }
}

}  // namespace

std::string programFileFromName(const char* argv0) {
    if (argv0 == nullptr || *argv0 == '\0') return {};
    std::string_view name = argv0;
    std::string path =
        name.find('/') != std::string_view::npos ? std::string(name) : alongPath(name);
    return path.empty() ? std::string() : resolved(path);
}

std::string programFile(const char* argv0) {
    // Linux says it itself, whatever the program was started as; elsewhere the name it was
    // started under leads to it.
#if HAVE_PROC_FS
    if (std::string self = resolved("/proc/self/exe"); !self.empty()) return self;
#endif
    return programFileFromName(argv0);
}
