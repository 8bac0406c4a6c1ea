#include "converter/converter.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/command_tail.h"
#include "common/run_error.h"
#include "converter/capture.h"
#include "converter/converter_state.h"
#include "converter/date_order.h"
#include "converter/plot_file.h"
#include "converter/progress_screen.h"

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

constexpr std::string_view plotExtension = ".STK";

// Without a terminal, a script or cron job learns of the missing capture here.
void reportMissingCapture(const std::string& sourceName) {
    std::fputs(("CAPTX: " + sourceName + ": File not found.\n").c_str(), stderr);
}

void showUsage(Console& console, Terminal& terminal) {
    // Below whatever the terminal shows; nothing is cleared.
    for (std::string_view line : usageLines) {
        writeText(console, line);
        writeLineEnd(console);
    }
    terminal.show(console);
}

}  // namespace

ProgramDescription converterProgram() {
    std::string usage;
    for (std::string_view line : usageLines) usage += std::string(line) + "\n";
    return {"CAPTX", usage};
}

void runConverter(Console& console, Terminal& terminal, std::string_view commandTail) {
    std::vector<std::string> params = splitCommandTail(commandTail);
    if (params.size() != 2) {
        showUsage(console, terminal);
        endProgram(0);
    }
    ConverterState state;
    state.sourceName = dosFileName(params[0]);
    state.targetName = dosFileName(params[1] + std::string(plotExtension));
    state.targetParameter = params[1];

    showConversionStart(console, nameOnScreen(state.sourceName));
    terminal.show(console);
    // "File not found." goes on row 6.
    bool captureRead = readCapture(state.table, console, state.sourceName);
    if (!captureRead && !terminal.seen()) reportMissingCapture(state.sourceName);
    terminal.show(console);
    showSorting(console);
    terminal.show(console);
    orderRows(state.table, console, terminal);
    terminal.show(console);
    // A mistyped capture name must not destroy a good plot file, nor pass for success: a plot
    // file that exists is kept as it is, and the status is DOS's "file not found".
    if (captureRead || !plotFileExists(state.targetName)) writePlotFile(state, state.targetName);
    showDone(console);
    terminal.show(console);
    endProgram(captureRead ? 0 : fileNotFound);
}
