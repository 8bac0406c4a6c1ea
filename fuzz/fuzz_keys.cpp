// Terminal bytes of any kind: the key decoder must give the same keys however the bytes are split
// into reads, and the keys it gives then drive the settings program and the text entry field on
// the in-memory console. Checked at every key: the selected items stay in range, a help window is
// gone again at the next key, settings lines and typed texts never pass their limits.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_error.h"
#include "fuzz/fuzz_support.h"
#include "setup/keys.h"
#include "setup/program.h"
#include "setup/setup_state.h"
#include "terminal/key_decoder.h"
#include "tests/support/scripted_terminal.h"
#include "textwin/window_stack.h"

// editTextField pauses a millisecond for every key that changes nothing. Here that pause is
// skipped, so that the fuzzer tries thousands of key sequences a second instead of a few dozen;
// longer sleeps (libFuzzer's own) still sleep.
extern "C" int nanosleep(const timespec* request, timespec* remaining) {
    if (request->tv_sec == 0 && request->tv_nsec <= 1'000'000) return 0;
    return static_cast<int>(::syscall(SYS_nanosleep, request, remaining));
}

namespace {

using Keys = std::vector<KeyEvent>;

constexpr std::string_view settingsText =
    "ON\r\nAUTO\r\nDEFAULT\r\nEDIT\r\nC:\\VTW\\QUOTES\r\nWHITE\r\nGREEN\r\nCYAN\r\nBROWN\r\n"
    "LPT1\r\nYELLOW\r\n132\r\nMAGENTA\r\n60\r\nBLUE\r\nC:\\VTW\\CHARTS\r\nCOM1\r\n2400\r\n"
    "MM/DD/YY\r\nRED\r\n";
constexpr std::string_view helpText =
    "NC1\r\nSettings 1\r\nSettings 2\r\nNC2\r\nColours 1\r\nColours 2\r\nColours 3\r\n";
constexpr std::size_t editorNameMax = 12;  // what the settings screen's entry admits
constexpr WindowRect helpInside{10, 7, 68, 18};
constexpr int lastEntryColumn = 78;
// Copied for every run: a copy costs far less than building a console cell by cell.
const Console freshConsole;

// Key strings of a terminal description, tried before the built-in dialects.
void addTerminalKeys(KeyDecoder& decoder) {
    decoder.terminalKeys = {
        {"\x1bOP", keys::f1},   {"\x1b[11~", keys::f1},
        {"\x1b[[E", keys::f5},  {"\x1b[2", scanKey(scan::insert)},
        {"\x1b\x1b", keys::f3}, {"\x1b[1;5A", scanKey(141)},  // Ctrl-Up
    };
}

// The keys, and the answers to the cursor position and style requests where they were due.
struct Decoded {
    Keys keys;
    bool awaiting = false;
    int row = 0, column = 0;
    bool awaitingStyle = false;
    std::string style;
    bool inPaste = false;
    bool operator==(const Decoded&) const = default;
};

Decoded decodeInReads(const KeyDecoder& start, std::string_view bytes, std::size_t readSize) {
    KeyDecoder decoder = start;
    Decoded out;
    for (std::size_t i = 0; i < bytes.size(); i += readSize)
        decodeKeys(decoder, bytes.substr(i, readSize), out.keys);
    flushPendingKeys(decoder, out.keys);
    // What a pause leaves waiting: the rest of a paste's closing bracket, or of the answer to
    // the style request.
    FUZZ_CHECK(decoder.pending.empty() || decoder.inPaste ||
               (decoder.awaitingCursorStyle && decoder.pending.starts_with("\x1bP")));
    out.awaiting = decoder.awaitingCursorReport;
    out.row = decoder.reportedRow;
    out.column = decoder.reportedColumn;
    out.awaitingStyle = decoder.awaitingCursorStyle;
    out.style = decoder.reportedCursorStyle;
    out.inPaste = decoder.inPaste;
    FUZZ_CHECK(out.style.size() <= 2);
    return out;
}

Keys decode(std::string_view bytes, uint8_t options) {
    KeyDecoder decoder;
    if (options & 0x80) addTerminalKeys(decoder);
    decoder.awaitingCursorReport = (options & 0x40) != 0;
    decoder.awaitingCursorStyle = (options & 0x20) != 0;
    Decoded whole = decodeInReads(decoder, bytes, std::max<std::size_t>(bytes.size(), 1));
    FUZZ_CHECK(decodeInReads(decoder, bytes, (options & 0x0F) + 1) == whole);
    const Keys& keys = whole.keys;
    for (KeyEvent k : keys) {
        // A character key never delivers code 0: that byte meant "a scan code follows". A click
        // is code 0, not extended, on a cell of the terminal. A pasted key is a character, never
        // a control code.
        if (k.pasted)
            FUZZ_CHECK(!k.extended && k.mouse == Mouse::none && k.code >= 32 && k.code != 127);
        if (k.mouse == Mouse::none)
            FUZZ_CHECK(k.extended || k.code != 0);
        else
            FUZZ_CHECK(k.code == 0 && !k.extended && k.column >= 1 && k.row >= 1);
    }
    return keys;
}

// Checks the program's state each time it asks for a key.
class CheckingTerminal : public ScriptedTerminal {
  public:
    KeyEvent readKey(Console& console) override {
        const SetupState& s = *setup;
        FUZZ_CHECK(s.selectedItem >= 1 && s.selectedItem <= 5);
        FUZZ_CHECK(s.selectedColourItem >= 1 && s.selectedColourItem <= 4);
        FUZZ_CHECK(s.activeScreen == 1 || s.activeScreen == 2);
        for (const std::string& line : s.settingsLines)
            FUZZ_CHECK(line.size() <= settingsLineLength);
        FUZZ_CHECK(s.settingsLines[3].size() <= editorNameMax);
        FUZZ_CHECK(s.entryColumn >= 1 && s.entryColumn <= lastEntryColumn);
        // Only the help window is ever open, and it takes one key and is gone at the next; a
        // pasted key it passes over.
        int open = openWindowCount(s.windows);
        FUZZ_CHECK(open == 0 ||
                   (open == 1 && (!helpWasOpen || lastWasPasted) && console.window == helpInside));
        helpWasOpen = open == 1;
        KeyEvent key = ScriptedTerminal::readKey(console);
        lastWasPasted = key.pasted;
        return key;
    }
    const SetupState* setup = nullptr;
    bool helpWasOpen = false;
    bool lastWasPasted = false;
};

void runSettingsProgram(const Keys& keys) {
    writeFile("konphig.sys", settingsText);
    Console console = freshConsole;
    CheckingTerminal terminal;
    terminal.keys.assign(keys.begin(), keys.end());
    SetupState setup(console, terminal);
    terminal.setup = &setup;
    try {
        runSetup(setup);
    } catch (const ProgramEnd& end) {
        // F3 or F5 on the settings screen, never a run-time error.
        FUZZ_CHECK(end.exitStatus == 0 && end.report.empty());
        FUZZ_CHECK(openWindowCount(setup.windows) == 0);
        std::string file = readFile("konphig.sys");
        FUZZ_CHECK(file == settingsText || file == dosText(setup.settingsLines));
    } catch (const ScriptEnded&) {
    }
    FUZZ_CHECK((fuzzScratch().names() == std::vector<std::string>{"konphig.sys", "vtwcfg.hlp"}));
}

bool endsEntry(KeyEvent key) {
    return key == keys::enter || key == keys::f3 || key == keys::f5 || key == keys::f7;
}

void blankRow(Console& console, int row) {
    for (int x = 0; x < screenColumns; ++x)
        activePage(console)[2 * ((row - 1) * screenColumns + x)] = ' ';
}

// Entries one after another at one place, each on a blank row, until the keys run out.
void runTextEntries(const Keys& keys, int maxLen, uint8_t column, uint8_t row) {
    Console console = freshConsole;
    ScriptedTerminal terminal;
    terminal.keys.assign(keys.begin(), keys.end());
    SetupState setup(console, terminal);
    const std::size_t limit = static_cast<std::size_t>(maxLen - 1);
    setTextMode(console, 3);
    try {
        for (;;) {
            blankRow(console, row);
            setup.entryColumn = column;
            setup.entryRow = row;
            std::optional<std::string> text = editTextField(setup, maxLen);
            FUZZ_CHECK(endsEntry(setup.currentKey));
            FUZZ_CHECK(setup.entryColumn >= 1 && setup.entryColumn <= lastEntryColumn);
            FUZZ_CHECK(text.has_value() == (setup.currentKey != keys::f3));
            if (!text) continue;
            FUZZ_CHECK(text->size() <= limit);
            for (char c : *text) FUZZ_CHECK(c >= 32 && c <= 126);
            // A field that ends left of column 78 shows exactly the text, blanks after it;
            // unless F5's ten blanks ran past the row's end and on (or scrolled the screen).
            bool blanksRanOn =
                setup.currentKey == keys::f5 && setup.entryColumn + 10 > screenColumns;
            if (column + limit <= lastEntryColumn && !blanksRanOn) {
                std::string shown = rowText(console, row, column, lastEntryColumn - column);
                FUZZ_CHECK(shown.substr(0, text->size()) == *text);
                FUZZ_CHECK(shown.find_first_not_of(' ', text->size()) == std::string::npos);
            }
        }
    } catch (const ScriptEnded&) {
    }
}

}  // namespace

// Three bytes of choices (decoder reads and terminal keys; the entry's maxLen; its column and
// row), then the terminal's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    WorkingDirectory scratch(fuzzScratch().path);
    writeFile("vtwcfg.hlp", helpText);
    std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    try {
        Keys keys = decode(bytes, data[0]);
        runSettingsProgram(keys);
        runTextEntries(keys, data[1] % 31 + 1, static_cast<uint8_t>(data[2] % lastEntryColumn + 1),
                       static_cast<uint8_t>(data[2] % screenRows + 1));
    } catch (const ProgramEnd& end) {
        checkFailed(end.report.c_str(), __FILE__, __LINE__);
    }
    return 0;
}
