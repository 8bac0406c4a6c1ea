#include "setup/header.h"

#include <string_view>

namespace {

constexpr std::string_view titleBar =
    "                Varnock Tickers Workbench Setup Program                         ";
constexpr std::string_view keyLine =
    "    F1 = Help                F3 = quit              F5 = save changes           ";
// Codes 24 and 25 are the up and down arrows of code page 437.
constexpr std::string_view hint =
    "Use \x18\x19"
    ". [Enter] toggles or selects";

// The labels in the key line that a click acts on.
struct KeyLabel {
    std::string_view text;
    KeyEvent key;
};
constexpr KeyLabel keyLabels[] = {
    {"F1 = Help", keys::f1}, {"F3 = quit", keys::f3}, {"F5 = save changes", keys::f5}};

constexpr int hintColumn = 20;
constexpr int hintRow = 4;
constexpr int keyLineRow = 24;

}  // namespace

void drawScreenHeader(Console& console) {
    clearWindow(console);
    console.textAttr = barAttr;
    writeText(console, titleBar);
    // The bar and the key line fill their rows exactly; no line end, so nothing scrolls.
    gotoXY(console, 1, keyLineRow);
    writeText(console, keyLine);
    gotoXY(console, hintColumn, hintRow);
    console.textAttr = hintAttr;
    writeText(console, hint);
}

KeyEvent keyLineKeyAt(int column, int row) {
    if (row != keyLineRow) return {};
    for (const KeyLabel& label : keyLabels) {
        auto start = static_cast<int>(keyLine.find(label.text)) + 1;
        if (column >= start && column < start + static_cast<int>(label.text.size()))
            return label.key;
    }
    return {};
}
