#include "common/dos_name.h"

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

template <typename Char>
Char asciiLower(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

// Letters beyond ASCII are compared as they stand: DOS folded only A-Z, and the bytes of
// another character set say nothing certain about case.
bool sameIgnoringAsciiCase(const fs::path::string_type& a, const fs::path::string_type& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

}  // namespace

std::string caseBlindName(const std::string& name) {
    std::error_code error;
    const fs::path given(name);
    // A name that cannot be looked at (no access, a path through a plain file) stays as it is:
    // the open or the save then reports it.
    if (fs::symlink_status(given, error).type() != fs::file_type::not_found && error) return name;
    const fs::path::string_type wanted = given.filename().native();
    if (wanted.empty() || given.filename() == "." || given.filename() == "..") return name;
    fs::path folder = given.parent_path();
    if (folder.empty()) folder = ".";

    // The folder says how its files are called. Where the file system is itself blind to case
    // (Windows), the name as typed reaches the file too, but only the folder's own spelling
    // keeps that name when the file is replaced.
    std::optional<fs::path::string_type> first;
    fs::directory_iterator entry(folder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const fs::path candidate = entry->path().filename();
        if (candidate.native() == wanted) return name;
        if (sameIgnoringAsciiCase(candidate.native(), wanted) &&
            (!first || candidate.native() < *first))
            first = candidate.native();
    }
    // A folder that cannot be read through leaves the name as given.
    if (error || !first) return name;
    fs::path found = given;
    found.replace_filename(*first);
    return found.string();
}
