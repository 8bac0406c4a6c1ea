#include "setup/selection.h"

#include "setup/help.h"
#include "setup/keys.h"

namespace {

constexpr std::size_t itemLength = 78;
constexpr int itemColumn = 20;
constexpr int rowAboveItems = 10;

}  // namespace

std::string itemText(std::string_view label, std::string_view value) {
    return (std::string(label) + std::string(value)).substr(0, itemLength);
}

void writeItem(Console& console, int k, std::string_view text, uint8_t attr) {
    console.textAttr = attr;
    gotoXY(console, itemColumn, rowAboveItems + k);
    writeText(console, text);
}

void selectionStep(Setup& setup, uint8_t& selected, std::span<const std::string> items) {
    const auto count = static_cast<uint8_t>(items.size());
    writeItem(setup.console, selected, items[selected - 1], selectedAttr);
    readKeyEvent(setup, setup.currentKey);
    if (setup.currentKey.extended) {
        writeItem(setup.console, selected, items[selected - 1], itemAttr);
        switch (setup.currentKey.code) {
            case scan::down:
            case scan::right:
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
    if (selected < 1) selected = count;
}
