// konphig.sys of arbitrary bytes: loadSettings must give the lines that DOS text reading gives,
// saveSettings must write them back as 20 CR LF lines with nothing left beside the file, and a
// saved file must load back to the same lines and save byte for byte the same.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_error.h"
#include "fuzz/fuzz_support.h"
#include "setup/settings_file.h"

namespace {

// Lines after the 20th are not read, and lines the file lacks are empty.
SettingsLines expectedLines(std::string_view bytes) {
    std::vector<std::string> read = dosLines(bytes, settingsLineLength);
    SettingsLines lines{};
    std::copy_n(read.begin(), std::min<std::size_t>(read.size(), settingsLineCount), lines.begin());
    return lines;
}

void checkRoundTrip(std::string_view input) {
    const SettingsLines loaded = loadSettings();
    FUZZ_CHECK(loaded == expectedLines(input));

    saveSettings(loaded);
    const std::string saved = readFile(settingsFileName);
    FUZZ_CHECK(saved == dosText(loaded));
    FUZZ_CHECK(fuzzScratch().names() == std::vector<std::string>{settingsFileName});
    // A file that is already 20 well-formed lines comes back byte for byte.
    if (input == dosText(expectedLines(input))) FUZZ_CHECK(saved == input);

    FUZZ_CHECK(loadSettings() == loaded);
    saveSettings(loaded);
    FUZZ_CHECK(readFile(settingsFileName) == saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    WorkingDirectory scratch(fuzzScratch().path);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    writeFile(settingsFileName, input);
    try {
        checkRoundTrip(input);
    } catch (const ProgramEnd& end) {
        checkFailed(end.report.c_str(), __FILE__, __LINE__);
    }
    return 0;
}
