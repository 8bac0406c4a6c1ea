// vtwcfg.hlp of arbitrary bytes, shown from both screens: while the help window waits for its
// key, nothing outside the window's inside has been written and the frame stands whole; once it
// closes, every screen cell, the console's window, cursor and attribute are as before.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/run_error.h"
#include "fuzz/fuzz_support.h"
#include "setup/help.h"
#include "setup/setup_state.h"
#include "tests/support/scripted_terminal.h"
#include "textwin/window_stack.h"

namespace {

// The help window, 0-based and inclusive: columns 9 to 69, rows 6 to 19 of the screen.
constexpr int frameLeft = 9, frameTop = 6, frameRight = 69, frameBottom = 19;
constexpr WindowRect helpInside{10, 7, 68, 18};
constexpr uint8_t frameAttr = 0x7E, titleAttr = 0x71, textAttr = 0x70;
constexpr std::string_view helpTitle = " Help Screen ";
constexpr int titleLeft = 33;  // (61 - 13) div 2 + 1 = window column 25

// A screen full of different cells, a cursor and an attribute, for the help to give back.
Console screenBeforeHelp() {
    Console console;
    setTextMode(console, 3);
    uint8_t* page = activePage(console);
    for (int i = 0; i < screenColumns * screenRows; ++i) {
        page[2 * i] = static_cast<uint8_t>(i * 7 + 1);
        page[2 * i + 1] = static_cast<uint8_t>(i / 3);
    }
    gotoXY(console, 5, 9);
    console.textAttr = 0x1E;
    return console;
}
const Console before = screenBeforeHelp();

bool inFrame(int x, int y) {
    return x >= frameLeft && x <= frameRight && y >= frameTop && y <= frameBottom;
}

uint8_t frameCharAt(int x, int y) {
    const uint8_t* c = doubleFrame.c;
    if (y == frameTop) return x == frameLeft ? c[0] : x == frameRight ? c[2] : c[1];
    if (y == frameBottom) return x == frameLeft ? c[5] : x == frameRight ? c[7] : c[6];
    return x == frameLeft ? c[3] : c[4];
}

void checkOpenWindow(const SetupState& setup) {
    const Console& console = setup.console;
    FUZZ_CHECK(openWindowCount(setup.windows) == 1);
    FUZZ_CHECK(console.window == helpInside);
    for (int y = 0; y < screenRows; ++y) {
        for (int x = 0; x < screenColumns; ++x) {
            ScreenCell cell = cellAt(console, x, y);
            if (!inFrame(x, y)) {
                FUZZ_CHECK(cell == cellAt(before, x, y));
            } else if (y == frameTop && x >= titleLeft && x < titleLeft + int(helpTitle.size())) {
                FUZZ_CHECK((cell == ScreenCell{uint8_t(helpTitle[x - titleLeft]), titleAttr}));
            } else if (x == frameLeft || x == frameRight || y == frameTop || y == frameBottom) {
                FUZZ_CHECK((cell == ScreenCell{frameCharAt(x, y), frameAttr}));
            } else {
                FUZZ_CHECK(cell.attr == textAttr);
            }
        }
    }
}

// Hands out one key, after checking the window that waits for it.
class HelpTerminal : public ScriptedTerminal {
  public:
    KeyEvent readKey(Console& console) override {
        checkOpenWindow(*setup);
        return ScriptedTerminal::readKey(console);
    }
    const SetupState* setup = nullptr;
};

void showHelpFrom(int16_t screen, KeyEvent closingKey) {
    Console console = before;
    HelpTerminal terminal;
    terminal.keys = {closingKey};
    SetupState setup(console, terminal);
    terminal.setup = &setup;
    setup.activeScreen = screen;
    showHelp(setup);

    FUZZ_CHECK(terminal.keys.empty());
    FUZZ_CHECK(openWindowCount(setup.windows) == 0);
    FUZZ_CHECK(console.colourPage == before.colourPage);
    FUZZ_CHECK(console.monoPage == before.monoPage);
    FUZZ_CHECK(console.window == before.window);
    FUZZ_CHECK(console.cursorX == before.cursorX && console.cursorY == before.cursorY);
    FUZZ_CHECK(console.cursorStart == before.cursorStart && console.cursorEnd == before.cursorEnd);
    FUZZ_CHECK(console.textAttr == before.textAttr);
    // An extended key comes back as a blank, still marked extended.
    KeyEvent expected = closingKey.extended ? KeyEvent{' ', true} : closingKey;
    FUZZ_CHECK(setup.currentKey == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    WorkingDirectory scratch(fuzzScratch().path);
    writeFile("vtwcfg.hlp", {reinterpret_cast<const char*>(data), size});
    try {
        showHelpFrom(1, keys::enter);
        showHelpFrom(2, keys::f1);
    } catch (const ProgramEnd& end) {
        checkFailed(end.report.c_str(), __FILE__, __LINE__);
    }
    return 0;
}
