/*
 * Draws the conversion's progress screen: a start message on a cleared window, then "Sorting.....
 * " on a lower row with busy marks redrawn just past it, then "Done!". Each placed message starts
 * at column 10. drawBusyMark hides the cursor after every mark, and showDone restores it, so
 * showDone belongs last.
 */
#include "converter/progress_screen.h"

#include <string>

namespace {

constexpr int progressColumn = 10;
constexpr int convertingRow = 5;
constexpr int formatRow = 6;
constexpr int sortingRow = 8;
constexpr int doneRow = 10;
constexpr std::string_view convertingText = "Converting ";
constexpr std::string_view fromCaptureText = " from Dow Jones screen capture";
constexpr std::string_view toFormatText = "to Varnock Tickers Workbench data format.";
constexpr std::string_view fileNotFoundText = "File not found.";
constexpr std::string_view sortingText = "Sorting..... ";
constexpr std::string_view doneText = "Done!";
// The mark's column is the one right after "Sorting..... " (10 + 13 = 23), so each new mark
// overwrites only the previous one.
constexpr int busyMarkColumn = progressColumn + static_cast<int>(sortingText.size());

void writeAt(Console& console, int row, std::string_view text) {
    gotoXY(console, progressColumn, row);
    writeText(console, text);
}

}  // namespace

void showConversionStart(Console& console, std::string_view sourceName) {
    clearWindow(console);
    writeAt(console, convertingRow,
            std::string(convertingText) + std::string(sourceName) + std::string(fromCaptureText));
    writeAt(console, formatRow, toFormatText);
}

void showFileNotFound(Console& console) {
    // Written wherever the cursor stands, with no gotoXY, unlike the messages placed by writeAt.
    writeText(console, fileNotFoundText);
    writeLineEnd(console);
}

void showSorting(Console& console) {
    writeAt(console, sortingRow, sortingText);
}

void drawBusyMark(Console& console, char mark) {
    gotoXY(console, busyMarkColumn, sortingRow);
    writeText(console, {&mark, 1});
    hideCursor(console);
}

void showDone(Console& console) {
    writeAt(console, doneRow, doneText);
    writeLineEnd(console);
    restoreCursor(console);
}
