// runConverter on the console model: the usage text, the progress screen step by step, the
// busy marks and the cursor.
#include <string>
#include <vector>

#include "common/console.h"
#include "common/run_error.h"
#include "converter/converter.h"
#include "tests/converter/converter_fixture.h"
#include "tests/support/scripted_terminal.h"

namespace {

// Keeps what the user would have seen: the progress rows at every show, and the cursor at
// every busy mark.
struct RecordingTerminal : ScriptedTerminal {
    // The base show runs first, then the text of rows 5, 6, 8 and 10 is kept as one screen.
    void show(const Console& console) override {
        ScriptedTerminal::show(console);
        std::vector<std::string> rows;
        for (int row : {5, 6, 8, 10}) rows.push_back(rowText(console, row));
        screens.push_back(rows);
    }
    // Keeps the single character at row 8 column 23 for each mark. hiddenAtMarks stays true only
    // if the cursor was hidden at every one.
    void showWhenDue(const Console& console) override {
        marks.push_back(rowText(console, 8, 23, 1));
        hiddenAtMarks = hiddenAtMarks && cursorHidden(console);
    }
    std::vector<std::vector<std::string>> screens;  // rows 5, 6, 8, 10
    std::vector<std::string> marks;
    bool hiddenAtMarks = true;
};

// runConverter ends by throwing ProgramEnd. A normal return counts as a failure and yields a
// default ProgramEnd.
ProgramEnd run(Console& console, Terminal& terminal, std::string_view commandTail) {
    try {
        runConverter(console, terminal, commandTail);
    } catch (const ProgramEnd& end) {
        return end;
    }
    ADD_FAILURE() << "runConverter returned";
    return {};
}

// Pads to the 80 columns that rowText returns for a full row.
std::string padded(const std::string& text) {
    return text + std::string(80 - text.size(), ' ');
}

// Two rows with their dates out of order, so the plot file shows whether they were sorted.
const std::string capture = dosText({"01/03/91          12        11        12       100",
                                     "01/02/91          13        12        13       200"});

class ConverterRun : public ConverterTest {};

}  // namespace

// Zero, one or three parameters all print the usage text. They end with status 0, leave the screen
// uncleared and create no file.
TEST_F(ConverterRun, TheUsageTextGoesBelowWhatTheTerminalShows) {
    for (std::string_view tail : {"", "one", "one two three"}) {
        Console console;
        RecordingTerminal terminal;
        ProgramEnd end = run(console, terminal, tail);
        EXPECT_EQ(end.exitStatus, 0);
        EXPECT_EQ(end.report, "");
        EXPECT_FALSE(console.screenCleared);
        EXPECT_EQ(console.teletypeOutput,
                  "\n"
                  "     Must enter complete command, e.g. : \n"
                  "\n"
                  "             \"CAPTX ibm.dmp ibm\",\n"
                  "\n"
                  "     where ibm.dmp is the source file and ibm\n"
                  "     is the target filename.\n"
                  "\n"
                  "     Do NOT add \".stk\" to the target filename! It\n"
                  "     is added automatically.\n"
                  "\n"
                  "     This utility creates HILOCLOS plot type files\n"
                  "     from High-Low-Close-Volume Dow Jones Historical\n"
                  "     Quotes screen capture files.\n"
                  "\n"
                  "     All brand names and product names are trademarks\n"
                  "     or registered trademarks of their respective\n"
                  "     holders.\n");
        EXPECT_GE(terminal.shows, 1);
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(ConverterRun, TheProgressScreenStepByStep) {
    writeFile("ibm.dmp", capture);
    Console console;
    // This earlier text must be gone by the end, where rows 1–4, 7, 9 and 11 are expected blank.
    writeText(console, "what the terminal showed before");
    RecordingTerminal terminal;
    ProgramEnd end = run(console, terminal, "ibm.dmp ibm");
    EXPECT_EQ(end.exitStatus, 0);

    const std::string row5 = padded("         Converting ibm.dmp from Dow Jones screen capture");
    const std::string row6 = padded("         to Varnock Tickers Workbench data format.");
    const std::string sorting = "         Sorting..... ";
    const std::string row10 = padded("         Done!");
    // At least three shows are needed: the names, the sorting line, and the last screen with
    // Done!.
    ASSERT_GE(terminal.screens.size(), 3u);
    // The names first, then the sorting line without Done!, and at the end everything.
    EXPECT_EQ(terminal.screens.front(),
              (std::vector<std::string>{row5, row6, padded(""), padded("")}));
    // Some show has the sorting line while row 10 is still blank, so Done! appears only later.
    EXPECT_TRUE(std::any_of(
        terminal.screens.begin(), terminal.screens.end(),
        [&](const auto& rows) { return rows[2].starts_with(sorting) && rows[3] == padded(""); }));
    const std::vector<std::string>& last = terminal.screens.back();
    EXPECT_EQ(last[0], row5);
    EXPECT_EQ(last[1], row6);
    // Row 8 ends with the last mark that was drawn.
    EXPECT_EQ(last[2], padded(sorting + terminal.marks.back()));
    EXPECT_EQ(last[3], row10);
    for (int row : {1, 2, 3, 4, 7, 9, 11}) EXPECT_EQ(rowText(console, row), padded("")) << row;

    // One mark per row, each one of the four, with the cursor hidden from the first on.
    ASSERT_EQ(terminal.marks.size(), 2u);
    for (const std::string& mark : terminal.marks)
        EXPECT_NE(std::string(".oO0").find(mark), std::string::npos);
    EXPECT_TRUE(terminal.hiddenAtMarks);
    // Done! ends with a line end, and the cursor gets its shape back.
    EXPECT_EQ(whereX(console), 1);
    EXPECT_EQ(whereY(console), 11);
    EXPECT_EQ(console.cursorStart, 6);
    EXPECT_EQ(console.cursorEnd, 7);
    EXPECT_EQ(console.textAttr, 0x07);
    EXPECT_EQ(cellAt(console, 9, 4).attr, 0x07);
    // The plot file is the target plus ".STK". The header comes first, then the rows in date order
    // (01/02 before 01/03), with prices as ten-character texts and the volume right-aligned.
    EXPECT_EQ(readFile("ibm.STK"), dosText({"ibm", "HILOCLOS", " ", " ", " ",
                                            "01 02 91      13.0000    12.0000    13.0000"
                                            " "
                                            "       200",
                                            "01 03 91      12.0000    11.0000    12.0000"
                                            " "
                                            "       100"}));
}

// The screen as ever, status 2; a plot file that exists under the target's name (in any case of
// its letters) stays exactly as it was, and only where there is none is the header written.
TEST_F(ConverterRun, AMissingCaptureIsReportedBehindRowSix) {
    // The directory stays for every case, so after cleanup it is the only name left.
    std::filesystem::create_directory(dir / "folder");
    const std::string goodPlot = dosText({"good", "HILOCLOS", " ", " ", " ", "01 02 91  1 2 3 4"});
    struct Case {
        const char* tail;
        const char* shownName;
        const char* plotFile;  // what stands there before, if anything
    } cases[] = {
        {"thecapturefile.dmp xyz", "thecapturefi", nullptr},  // cut to 12: thecapturefi, missing
        {"folder xyz", "folder", nullptr},                    // a directory is no capture
        {"ETR97.DPM good", "ETR97.DPM", "good.STK"},
        {"ETR97.DPM good", "ETR97.DPM", "GOOD.STK"},
    };
    // All cases share one directory, so each case removes the plot file it leaves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        if (c.plotFile) writeFile(c.plotFile, goodPlot);
        Console console;
        console.cursorStart = 0x0D;  // whatever shape the cursor had at the start
        RecordingTerminal terminal;
        ProgramEnd end = run(console, terminal, c.tail);
        EXPECT_EQ(end.exitStatus, 2);
        EXPECT_EQ(end.report, "");
        // The shown name is the first parameter cut to 12 characters.
        EXPECT_EQ(rowText(console, 5), padded("         Converting " + std::string(c.shownName) +
                                              " from Dow Jones screen capture"));
        // "File not found." follows row 6's text directly, with no blank in between.
        EXPECT_EQ(rowText(console, 6),
                  padded("         to Varnock Tickers Workbench data format.File not found."));
        EXPECT_EQ(rowText(console, 8), padded("         Sorting..... "));
        EXPECT_EQ(rowText(console, 10), padded("         Done!"));
        // A missing capture has no rows, so no mark is drawn and column 23 of row 8 stays blank in
        // every show.
        EXPECT_TRUE(terminal.marks.empty());
        for (const auto& rows : terminal.screens) EXPECT_EQ(rows[2].substr(22, 1), " ");
        EXPECT_EQ(console.cursorStart, 6);
        // Whether the existing name is lower or upper case, its contents stay unchanged. After it
        // is removed only "folder" is left, so no new plot file was written beside it.
        if (c.plotFile) {
            EXPECT_EQ(readFile(c.plotFile), goodPlot);
            std::filesystem::remove(dir / c.plotFile);
            EXPECT_EQ(files(), (std::set<std::string>{"folder"}));
        } else {
            // With no plot file there, the header alone is written.
            EXPECT_EQ(readFile("xyz.STK"), dosText({"xyz", "HILOCLOS", " ", " ", " "}));
            std::filesystem::remove(dir / "xyz.STK");
        }
    }
}

TEST_F(ConverterRun, InMonochromeModeTheCursorEndsAsLines11To12) {
    writeFile("ibm.dmp", capture);
    Console console;
    setTextMode(console, monochromeMode);
    RecordingTerminal terminal;
    EXPECT_EQ(run(console, terminal, "ibm.dmp ibm").exitStatus, 0);
    EXPECT_EQ(rowText(console, 10, 10, 5), "Done!");
    EXPECT_EQ(console.cursorStart, 11);
    EXPECT_EQ(console.cursorEnd, 12);
}

// The target names a directory that does not exist. The run ends with status 3 and the report
// shown, before Done! is written, with the cursor still hidden and no file created.
TEST_F(ConverterRun, AFailedWriteStopsBeforeDoneWithTheCursorStillHidden) {
    writeFile("ibm.dmp", capture);
    Console console;
    RecordingTerminal terminal;
    ProgramEnd end = run(console, terminal, "ibm.dmp nodir/ibm");
    EXPECT_EQ(end.exitStatus, 3);
    EXPECT_EQ(end.report, "Runtime error 003 at writePlotFile nodir/ibm.ST.");
    EXPECT_EQ(rowText(console, 10), padded(""));
    EXPECT_TRUE(cursorHidden(console));
    EXPECT_EQ(files(), std::set<std::string>{"ibm.dmp"});
}
