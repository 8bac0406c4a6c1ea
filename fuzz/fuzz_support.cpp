#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::filesystem::path scratch;

void removeScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

std::string scratchBase() {
    if (std::filesystem::is_directory("/dev/shm")) return "/dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

ScratchDirectory::ScratchDirectory() : previous(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (scratch.empty()) {
        std::string name = scratchBase() + "/vtw-fuzz-XXXXXX";
        if (!::mkdtemp(name.data())) checkFailed("mkdtemp", __FILE__, __LINE__);
        scratch = name;
        std::atexit(removeScratch);
    }
    if (previous < 0 || ::chdir(scratch.c_str()) != 0)
        checkFailed("entering the scratch directory", __FILE__, __LINE__);
}

ScratchDirectory::~ScratchDirectory() {
    if (::fchdir(previous) != 0) checkFailed("leaving the scratch directory", __FILE__, __LINE__);
    ::close(previous);
}

void writeFile(const char* name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) checkFailed("writing a scratch file", __FILE__, __LINE__);
}

std::string readFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> directoryEntries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> dosLines(std::string_view bytes, std::size_t maxLength) {
    // Unix text when the first of CR, LF and Ctrl-Z is an LF.
    std::size_t first = bytes.find_first_of(std::string_view("\r\n\x1a", 3));
    bool unixText = first != std::string_view::npos && bytes[first] == '\n';
    std::string_view lineEnds =
        unixText ? std::string_view("\r\n\x1a", 3) : std::string_view("\r\x1a", 2);
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] != '\x1a') {
        std::size_t end = std::min(bytes.find_first_of(lineEnds, i), bytes.size());
        lines.emplace_back(bytes.substr(i, std::min(end - i, maxLength)));
        i = end;
        if (i < bytes.size() && bytes[i] == '\n')
            ++i;
        else if (i < bytes.size() && bytes[i] == '\r' && ++i < bytes.size() && bytes[i] == '\n')
            ++i;
    }
    return lines;
}

std::string dosText(std::span<const std::string> lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// Undefined behaviour is a crash for the fuzzer, not a message that scrolls past.
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

void checkFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}
