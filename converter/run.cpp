/*
 * Runs a conversion from a command tail of exactly two words. Any other count prints the usage
 * text below whatever the terminal shows and ends the program. Otherwise it clears the screen and
 * writes the progress texts at column 10 of rows 5, 6, 8 and 10. It reads the capture into the
 * state's table, orders its rows by date and writes the plot file, showing the console on the
 * terminal between steps.
 */
#include <string>
#include <vector>

#include "common/command_tail.h"
#include "common/run_error.h"
#include "converter/capture.h"
#include "converter/converter.h"
#include "converter/converter_state.h"
#include "converter/date_order.h"
#include "converter/plot_file.h"

namespace {

constexpr std::string_view usageLines[] = {
    "",
    "     Must enter complete command, e.g. : ",
    "",
    "             \"CAPTX ibm.dmp ibm\",",
    "",
    "     where ibm.dmp is the source file and ibm",
    "     is the target filename.",
    "",
    "     Do NOT add \".stk\" to the target filename! It",
    "     is added automatically.",
    "",
    "     This utility creates HILOCLOS plot type files",
    "     from High-Low-Close-Volume Dow Jones Historical",
    "     Quotes screen capture files.",
    "",
    "     All brand names and product names are trademarks",
    "     or registered trademarks of their respective",
    "     holders.",
};

// The progress screen: column 10 of rows 5, 6, 8 and 10.
constexpr int progressColumn = 10;
constexpr std::string_view convertingText = "Converting ";
constexpr std::string_view fromCaptureText = " from Dow Jones screen capture";
constexpr std::string_view toFormatText = "to Varnock Tickers Workbench data format.";
constexpr std::string_view sortingText = "Sorting..... ";
constexpr std::string_view doneText = "Done!";
constexpr std::string_view plotExtension = ".STK";

void showUsage(Console& console, Terminal& terminal) {
    // Below whatever the terminal shows; nothing is cleared.
    for (std::string_view line : usageLines) {
        writeText(console, line);
        writeLineEnd(console);
    }
    terminal.show(console);
}

void writeAt(Console& console, int row, std::string_view text) {
    gotoXY(console, progressColumn, row);
    writeText(console, text);
}

}  // namespace

void runConverter(Console& console, Terminal& terminal, std::string_view commandTail) {
    std::vector<std::string> params = splitCommandTail(commandTail);
    if (params.size() != 2) {
        showUsage(console, terminal);
        endProgram(0);
    }
    ConverterState state;
    // Both names are cut to fileNameMax. The target is cut after ".STK" is appended, so a long
    // second word can lose part of the extension. targetParameter keeps the word as typed.
    state.sourceName = params[0].substr(0, fileNameMax);
    state.targetName = (params[1] + std::string(plotExtension)).substr(0, fileNameMax);
    state.targetParameter = params[1];

    clearWindow(console);
    writeAt(console, 5,
            std::string(convertingText) + state.sourceName + std::string(fromCaptureText));
    writeAt(console, 6, toFormatText);
    terminal.show(console);
    // Nothing may be written between row 6 and this call, since the cursor left behind row 6's
    // text is what places the message.
    readCapture(state.table, console, state.sourceName);  // "File not found." goes on row 6
    terminal.show(console);
    writeAt(console, 8, sortingText);
    terminal.show(console);
    // The busy mark lands right behind "Sorting..... " because the cursor still stands there.
    orderRows(state.table, console, terminal);
    terminal.show(console);
    writePlotFile(state, state.targetName);
    writeAt(console, 10, doneText);
    writeLineEnd(console);
    // The busy mark hid the cursor; this gives it back its usual shape.
    restoreCursor(console);
    terminal.show(console);
    endProgram(0);
}
