// What the fuzz targets share: a scratch directory of their own as the working directory, whole
// files in and out of it, DOS text worked out independently, and a check that stops the fuzzer
// with a message (as does undefined behaviour).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// A fresh directory of the fuzzer's own (under /dev/shm where it exists, whose fsync costs
// nothing), made once and removed when the fuzzer exits normally. While a ScratchDirectory lives
// it is the working directory; before and after, libFuzzer's relative paths mean what they did.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  private:
    int previous;
};

void writeFile(const char* name, std::string_view bytes);
std::string readFile(const char* name);
// The names in the working directory, sorted.
std::vector<std::string> directoryEntries();

// The lines of DOS text, worked out here on their own: a line ends at CR (with an LF right after
// it), and also at a lone LF where the first line end is one (Unix text); Ctrl-Z or the
// physical end ends the text, and each line keeps its first maxLength bytes.
std::vector<std::string> dosLines(std::string_view bytes, std::size_t maxLength);
// Lines as DOS text is written: CR LF after each.
std::string dosText(std::span<const std::string> lines);

// A failed check is a crash for the fuzzer: it saves the input that caused it.
[[noreturn]] void checkFailed(const char* condition, const char* file, int line);
#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : checkFailed(#condition, __FILE__, __LINE__))
