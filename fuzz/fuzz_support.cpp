/*
 * Supplies what the fuzz targets share: one scratch directory for the whole process, an
 * independent reading of DOS text into lines, and a failing check that aborts. dosLines decides
 * once, from the first line-end byte, whether a lone LF ends lines, then cuts the bytes line by
 * line until Ctrl-Z or the end.
 */
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

const ScratchDirectory& fuzzScratch() {
    // A function-local static, so the directory is made on the first call and every later call
    // returns the same one.
    static const ScratchDirectory scratch(std::filesystem::is_directory("/dev/shm")
                                              ? "/dev/shm"
                                              : std::filesystem::temp_directory_path());
    return scratch;
}

std::vector<std::string> dosLines(std::string_view bytes, std::size_t maxLength) {
    // Unix text when the first of CR, LF and Ctrl-Z is an LF.
    std::size_t first = bytes.find_first_of(std::string_view("\r\n\x1a", 3));
    // For "a\nb\r\nc" the first line-end byte is the LF, so lone LFs end lines too; for "a\rb\nc"
    // it is the CR, and the second line is "b\nc".
    bool unixText = first != std::string_view::npos && bytes[first] == '\n';
    std::string_view lineEnds =
        unixText ? std::string_view("\r\n\x1a", 3) : std::string_view("\r\x1a", 2);
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] != '\x1a') {
        // No line end left gives npos, which becomes the size, so an unended last line runs to the
        // end.
        std::size_t end = std::min(bytes.find_first_of(lineEnds, i), bytes.size());
        lines.emplace_back(bytes.substr(i, std::min(end - i, maxLength)));
        i = end;
        // A Ctrl-Z is not stepped over, so the loop condition stops on it.
        if (i < bytes.size() && bytes[i] == '\n')
            ++i;
        else if (i < bytes.size() && bytes[i] == '\r' && ++i < bytes.size() && bytes[i] == '\n')
            ++i;
    }
    return lines;
}

// Undefined behaviour is a crash for the fuzzer, not a message that scrolls past.
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

void checkFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}
