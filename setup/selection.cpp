/*
 * Implements the shared item list and its selection loop. Item k sits at column 20 of row 10 + k.
 * Each step highlights the selected item, reads one key, and turns a mouse click into a key-line
 * key or a selection. For an extended key it then removes the highlight and moves the 1-based
 * selection, wrapping around at both ends. runSelection repeats these steps until F3, F5 or Enter,
 * or after any key when asked.
 */
#include "setup/selection.h"

#include "setup/header.h"
#include "setup/help.h"
#include "setup/keys.h"

namespace {

constexpr std::size_t itemLength = 78;
constexpr int itemColumn = 20;
constexpr int rowAboveItems = 10;

// A click becomes what it stands for: a key of the key line, or, on an item, its selection
// (done here, with the highlight taken away as a key would) and for a double click Enter, with
// the item highlighted as Enter leaves it.
void takeClick(SetupState& setup, uint8_t& selected, std::span<const std::string> items) {
    KeyEvent& key = setup.currentKey;
    // Keyboard events pass through untouched.
    if (key.mouse == Mouse::none) return;
    // keyLineKeyAt gives a blank event off the key labels, which this test rejects; on a label the
    // event becomes F1, F3 or F5 for selectionStep to act on.
    if (KeyEvent onKeyLine = keyLineKeyAt(key.column, key.row); onKeyLine.extended) {
        key = onKeyLine;
        return;
    }
    // Row 11 is item 1, so a click on row 13 gives k = 3; rows outside the list and columns past
    // the item's text are ignored.
    int k = key.row - rowAboveItems;
    if (k < 1 || k > static_cast<int>(items.size())) return;
    int column = key.column - itemColumn;
    if (column < 0 || column >= static_cast<int>(items[k - 1].size())) return;
    // The old item is redrawn plain before the selection moves, so two items never stay
    // highlighted.
    writeItem(setup.console, selected, items[selected - 1], itemAttr);
    selected = static_cast<uint8_t>(k);
    if (key.mouse != Mouse::doubleClick) return;
    writeItem(setup.console, selected, items[selected - 1], selectedAttr);
    key = keys::enter;
}

void selectionStep(SetupState& setup, uint8_t& selected, std::span<const std::string> items) {
    const auto count = static_cast<uint8_t>(items.size());
    writeItem(setup.console, selected, items[selected - 1], selectedAttr);
    readKeyEvent(setup, setup.currentKey);
    takeClick(setup, selected, items);
    if (setup.currentKey.extended) {
        writeItem(setup.console, selected, items[selected - 1], itemAttr);
        switch (setup.currentKey.code) {
            case scan::down:
            case scan::right:
                // Overshooting is mended below: with 4 items, Down from 4 gives 5, which wraps to
                // 1.
                ++selected;
                break;
            case scan::up:
            case scan::left:
                --selected;
                break;
            case scan::home:
                selected = 1;
                break;
            case scan::end:
                selected = count;
                break;
            case scan::f1:
                showHelp(setup);
                break;
            default:
                break;
        }
    }
    if (selected > count) selected = 1;
    // Up from item 1 gives 0, which is not above count, so it falls to this check and becomes
    // count.
    if (selected < 1) selected = count;
}

}  // namespace

std::string itemText(std::string_view label, std::string_view value) {
    // Cut after joining, so a label of 78 or more characters leaves no room for the value.
    return (std::string(label) + std::string(value)).substr(0, itemLength);
}

void writeItem(Console& console, int k, std::string_view text, uint8_t attr) {
    console.textAttr = attr;
    gotoXY(console, itemColumn, rowAboveItems + k);
    writeText(console, text);
}

// selected is the caller's variable, such as selectedColourItem, so the highlight stays where it
// was between calls.
SelectionEnd runSelection(SetupState& setup, uint8_t& selected, std::span<const std::string> items,
                          bool endAfterEveryKey) {
    hideCursor(setup.console);
    for (;;) {
        selectionStep(setup, selected, items);
        const KeyEvent key = setup.currentKey;
        // F3 and F5 are tested before endAfterEveryKey, so a caller always tells them apart from
        // other keys.
        if (key == keys::f3) return SelectionEnd::f3;
        if (key == keys::f5) return SelectionEnd::f5;
        if (endAfterEveryKey) return SelectionEnd::anyKey;
        if (key.code == charCode::enter) return SelectionEnd::enter;
    }
}
