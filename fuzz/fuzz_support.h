// What the fuzz targets share beside the tests' scratch directory and file helpers: a scratch
// directory of the fuzzer's own, DOS text worked out independently, and a check that stops the
// fuzzer with a message (as does undefined behaviour).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scratch_directory.h"

// The fuzzer's scratch directory (under /dev/shm where it exists, whose fsync costs nothing),
// made at the first call and removed when the fuzzer exits normally. An input makes it the
// working directory while it runs (WorkingDirectory); libFuzzer's relative paths mean what they
// did before and after.
const ScratchDirectory& fuzzScratch();

// The lines of DOS text, worked out here on their own: a line ends at CR (with an LF right after
// it), and also at a lone LF where the first line end is one (Unix text); Ctrl-Z or the
// physical end ends the text, and each line keeps its first maxLength bytes.
std::vector<std::string> dosLines(std::string_view bytes, std::size_t maxLength);
// A failed check is a crash for the fuzzer: it saves the input that caused it.
[[noreturn]] void checkFailed(const char* condition, const char* file, int line);
#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : checkFailed(#condition, __FILE__, __LINE__))
