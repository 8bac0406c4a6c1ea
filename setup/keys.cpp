#include "setup/keys.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr uint8_t firstPrintable = 32;
constexpr uint8_t lastPrintable = 126;
constexpr uint8_t lastEntryColumn = 78;
constexpr std::size_t maxEntryLength = 30;
constexpr std::string_view tenBlanks = "          ";

void moveToEntry(SetupState& setup) {
    gotoXY(setup.console, setup.entryColumn, setup.entryRow);
}

void echoThenAdvance(SetupState& setup, char c) {
    moveToEntry(setup);
    writeText(setup.console, std::string_view(&c, 1));
    // From column 78 on every character lands there, over the one before.
    setup.entryColumn = static_cast<uint8_t>(std::min<int>(setup.entryColumn + 1, lastEntryColumn));
    moveToEntry(setup);
}

void backThenRubOut(SetupState& setup) {
    --setup.entryColumn;
    moveToEntry(setup);
    writeText(setup.console, " ");
    moveToEntry(setup);
}

void blankTen(SetupState& setup) {
    moveToEntry(setup);
    writeText(setup.console, tenBlanks);
    moveToEntry(setup);
}

void pauseOneMillisecond() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool isPrintable(uint8_t code) {
    return code >= firstPrintable && code <= lastPrintable;
}

// One key that does not end the entry: changes the text and takes its screen step.
void editWithPlainKey(SetupState& setup, std::string& text, std::size_t limit, uint8_t code) {
    if (isPrintable(code) && text.size() < limit) {
        text += static_cast<char>(code);
        echoThenAdvance(setup, static_cast<char>(code));
    } else if (code == charCode::backspace && !text.empty()) {
        text.pop_back();
        backThenRubOut(setup);
    } else {
        pauseOneMillisecond();
    }
}

}  // namespace

void readKeyEvent(SetupState& setup, KeyEvent& event) {
    // A paste means something only in the text entry field, which reads its keys itself.
    do {
        event = setup.terminal.readKey(setup.console);
    } while (event.pasted);
}

std::optional<std::string> editTextField(SetupState& setup, int maxLen) {
    const std::size_t limit = std::min<std::size_t>(std::max(maxLen - 1, 0), maxEntryLength);
    std::string text;
    for (;;) {
        setup.currentKey = setup.terminal.readKey(setup.console);
        const KeyEvent key = setup.currentKey;
        // Pasted text goes in as typed, but its control codes never act (a line end would end
        // the entry).
        if (key.pasted && !isPrintable(key.code)) continue;
        if (!key.extended) {
            if (key.code == charCode::enter) {
                pauseOneMillisecond();
                return text;
            }
            editWithPlainKey(setup, text, limit, key.code);
            continue;
        }
        switch (key.code) {
            case scan::f3:
                return std::nullopt;
            case scan::f5:
                blankTen(setup);
                setup.saveRequested = true;
                return text;
            case scan::f7:
                pauseOneMillisecond();
                return text;
            default:
                pauseOneMillisecond();
        }
    }
}
