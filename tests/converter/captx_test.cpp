// The built CAPTX, run without a terminal on small captures: the plot file byte for byte, the
// exit status and the run-time error report.
#include <sys/stat.h>

#include <random>

#include "tests/converter/converter_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Pads a price text on the left to the ten columns of a price field, so "12" gets eight blanks in
// front; a text of ten or more characters comes back as it is, since the size check keeps the
// unsigned subtraction from wrapping.
std::string rightAligned(const std::string& text) {
    return std::string(text.size() < 10 ? 10 - text.size() : 0, ' ') + text;
}

// A capture line: the date, two blanks, three price fields of ten columns, the volume.
std::string captureLine(const std::string& date, const std::string& high, const std::string& low,
                        const std::string& close, const std::string& volume) {
    // The date fills columns 1-8, two blanks columns 9-10 and the prices columns 11-40; the volume
    // follows unpadded from column 41.
    return date + "  " + rightAligned(high) + rightAligned(low) + rightAligned(close) + volume;
}

// A plot-file row: the date, two blanks, then the three prices and the volume after a blank each.
std::string row(const std::string& date, const std::string& high, const std::string& low,
                const std::string& close, const std::string& volume) {
    // The three blanks after the date are columns 9-10 plus the blank before the high price, so
    // "01 02 91" and "12.0000" give the date, six blanks and then the price.
    return date + "   " + rightAligned(high) + " " + rightAligned(low) + " " + rightAligned(close) +
           " " + volume;
}

// The whole expected plot file: the header lines built for the target name, then the given rows,
// joined by dosText.
std::string plotFile(const std::string& target, const Lines& rows) {
    Lines lines = plotHeader(target);
    lines.insert(lines.end(), rows.begin(), rows.end());
    return dosText(lines);
}

class CaptxProgram : public ConverterTest {};

}  // namespace

TEST_F(CaptxProgram, AWrongParameterCountShowsTheUsageAndTouchesNothing) {
    writeFile("a", dosText({captureLine("01/02/91", "12", "11", "12", "   100")}));
    // Arguments reach the program as given, with no shell: "a b c" stays one argument, and an
    // empty or blank argument does not count, so none of these lists holds two usable names.
    const std::vector<std::string> commandLines[] = {
        {}, {"a"}, {"a", "b", "c"}, {"a b c"}, {"\"a", "b\"", "c"}, {"a", ""}, {" \t "},
    };
    // Without a terminal the usage text goes to standard output, where a script sees it.
    const std::string usage = captx({"--help"}).out;
    EXPECT_TRUE(usage.starts_with("\n     Must enter complete command, e.g. : \n")) << usage;
    for (const auto& args : commandLines) {
        ProgramResult result = captx(args);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, usage);
        EXPECT_EQ(result.err, "");
        // Showing the usage must create nothing, not even a header-only plot file.
        EXPECT_EQ(files(), std::set<std::string>{"a"});
    }
}

TEST_F(CaptxProgram, ExtraBlanksDoNotChangeTheCount) {
    writeFile("cap", dosText({captureLine("01/02/91", "12", "11", "12", "   100")}));
    // Blanks and tabs around each argument are dropped, so the target is "out" and the plot file
    // is out.STK.
    EXPECT_EQ(captx({"  cap\t", "\tout  "}).exitStatus, 0);
    EXPECT_EQ(readFile("out.STK"),
              plotFile("out", {row("01 02 91", "12.0000", "11.0000", "12.0000", "   100")}));
}

// Without a terminal the missing capture is told on standard error; a script sees status 2.
TEST_F(CaptxProgram, AMissingCaptureGivesTheHeaderAlone) {
    // A folder with the capture's name is treated the same as a name that does not exist.
    std::filesystem::create_directory(dir / "dir.dmp");
    for (const char* capture : {"nothere.dmp", "dir.dmp", "thecapturefile.dmp"}) {
        SCOPED_TRACE(capture);
        ProgramResult result = captx({capture, "xyz"});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        // The name in the report is cut to twelve characters, so "thecapturefile.dmp" shows as
        // "thecapturefi".
        EXPECT_EQ(result.err,
                  "CAPTX: " + std::string(capture).substr(0, 12) + ": File not found.\n");
        // Even with no capture read, a plot file holding only the header is written.
        EXPECT_EQ(readFile("xyz.STK"),
                  std::string("\x78\x79\x7A\x0D\x0A\x48\x49\x4C\x4F\x43\x4C\x4F\x53\x0D\x0A"
                              "\x20\x0D\x0A\x20\x0D\x0A\x20\x0D\x0A"));
        // Removed so that the next name starts without the previous pass's plot file.
        std::filesystem::remove(dir / "xyz.STK");
    }
}

// A mistyped capture name after a good conversion: the good plot file stays exactly as it was.
TEST_F(CaptxProgram, AMistypedCaptureNameKeepsTheGoodPlotFile) {
    writeFile("ETR97.DMP", readExample("ETR97.DMP"));
    ASSERT_EQ(captx({"ETR97.DMP", "good"}).exitStatus, 0);
    const std::string good = readFile("good.STK");
    ASSERT_GT(good.size(), 24u);
    ProgramResult result = captx({"ETR97.DPM", "good"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, "CAPTX: ETR97.DPM: File not found.\n");
    // Unlike the header-only xyz.STK made above, an existing plot file stays byte for byte as it
    // was when the capture is missing.
    EXPECT_EQ(readFile("good.STK"), good);
    EXPECT_EQ(files(), (std::set<std::string>{"ETR97.DMP", "good.STK"}));
}

// Files copied from a DOS disk: IBM.DMP is read for ibm.dmp, and IBM.STK is replaced by the new
// plot file rather than joined by an ibm.STK beside it.
TEST_F(CaptxProgram, NamesInCapitalsAreTheFilesMeant) {
    writeFile("IBM.DMP", dosText({captureLine("01/02/91", "12", "11", "12", "   100")}));
    writeFile("IBM.STK", "an older plot file\r\n");
    ProgramResult result = captx({"ibm.dmp", "ibm"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile("IBM.STK"),
              plotFile("ibm", {row("01 02 91", "12.0000", "11.0000", "12.0000", "   100")}));
    // The capitalised IBM.STK is replaced in place; no lower-case ibm.STK appears beside it.
    EXPECT_EQ(files(), (std::set<std::string>{"IBM.DMP", "IBM.STK"}));
}

TEST_F(CaptxProgram, NamesAreCutToTwelveCharactersButLineOneKeepsTheTarget) {
    std::string line = captureLine("01/02/91", "12", "11", "12", "   100");
    std::string expectedRow = row("01 02 91", "12.0000", "11.0000", "12.0000", "   100");
    writeFile("abcdefghijkl", dosText({line}));
    // The capture name is cut to its first twelve characters, so abcdefghijklmnop opens
    // abcdefghijkl.
    EXPECT_EQ(captx({"abcdefghijklmnop", "abcdefghi"}).exitStatus, 0);
    // Nine letters plus ".STK" make thirteen characters, cut to twelve as abcdefghi.ST, while the
    // header still names the whole target.
    EXPECT_EQ(readFile("abcdefghi.ST"), plotFile("abcdefghi", {expectedRow}));
    EXPECT_EQ(captx({"abcdefghijkl", "Abcdefgh"}).exitStatus, 0);
    // Eight letters plus ".STK" are exactly twelve, so nothing is cut.
    EXPECT_EQ(readFile("Abcdefgh.STK"), plotFile("Abcdefgh", {expectedRow}));
    EXPECT_EQ(captx({"abcdefghijkl", "averyveryverylongtarget"}).exitStatus, 0);
    // The 23-character target is cut to twelve and so loses its extension entirely, yet the header
    // keeps all 23 characters.
    EXPECT_EQ(readFile("averyveryver"), plotFile("averyveryverylongtarget", {expectedRow}));
}

// As the capture came, and with Unix line ends (as a copy edited here would have): the same plot
// file byte for byte.
TEST_F(CaptxProgram, TheSampleCapture) {
    std::string capture = readExample("ETR97.DMP");
    const std::string plot = readTestFixture("converter/ETR97.STK");
    for (bool unixText : {false, true}) {
        SCOPED_TRACE(unixText ? "Unix text" : "DOS text");
        // The second pass turns every CR LF of the same capture into LF and expects the very same
        // plot file.
        if (unixText)
            for (std::size_t at; (at = capture.find("\r\n")) != std::string::npos;)
                capture.replace(at, 2, "\n");
        writeFile("ETR97.DMP", capture);
        EXPECT_EQ(captx({"ETR97.DMP", "ETR97"}).exitStatus, 0);
        EXPECT_EQ(readFile("ETR97.STK"), plot);
    }
}

TEST_F(CaptxProgram, EveryRuleOfACapture) {
    writeFile("ibm.dmp",
              dosText({
                  "HISTORICAL QUOTES                                                     PAGE   1",
                  "  DATE          HIGH       LOW     CLOSE    VOLUME",
                  "--------   --------- --------- --------- ---------",
                  captureLine("01/04/91", "12 1/2", "12 1/8", "12 1/4", "     18400   "),
                  captureLine("01/07/91", "", "", "NOT TRADED", "        0"),
                  captureLine("01/02/91", "12 3/8", "12 1/8", "12 1/4", "     15200"),
                  captureLine("01/03/91", "12 1/32", "12.09375", "3/8", "     16000"),
                  captureLine("01/09/91", "12 1/32", "12.09375", "3/8", "     16000"),
                  captureLine("01/03/91", "13", "12", "-3 1/2", "     17000"),
                  captureLine("13/01/91", "1", "1", "1", "     1"),
                  captureLine("02/30/91", "2", "2", "2", "     2"),
                  captureLine("03/02/91", "3", "3", "3", "     3"),
                  captureLine("01/08/91", "123456 1/2", "12 3/0", "12 x", "     4") +
                      std::string(30, '!'),
                  "",
                  "PRESS RETURN FOR MORE",
              }));
    // Only lines with slashes in columns 3 and 6 are data, so the page header, column titles, rule
    // line, empty line and prompt give no rows.
    ProgramResult result = captx({"ibm.dmp", "ibm"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out + result.err, "");  // the screen goes to the terminal, and there is none
    // Both lines dated 01/03 show the later one's text, as do February 30 (counted on to March 2)
    // and 03/02; each such pair appears twice at its place in date order.
    std::string fourth = row("01 04 91", "12.5000", "12.1250", "12.2500", "     18400   ");
    // "-3 1/2" gives -2.5000: the fraction is added to the whole part, sign and all.
    std::string third = row("01 03 91", "13.0000", "12.0000", "-2.5000", "     17000");
    std::string march = row("03 02 91", "3.0000", "3.0000", "3.0000", "     3");
    // Rows come out in date order, with the invalid 13/01/91 first and its text kept. "12 1/32"
    // and "12.09375" round to four decimals, and "123456 1/2" keeps ten columns with three
    // decimals. A zero denominator or a stray letter leaves just the whole part. The volume stops
    // at column 60, so 14 of the 30 exclamation marks remain.
    EXPECT_EQ(readFile("ibm.STK"),
              plotFile("ibm", {
                                  row("13 01 91", "1.0000", "1.0000", "1.0000", "     1"),
                                  row("01 02 91", "12.3750", "12.1250", "12.2500", "     15200"),
                                  third,
                                  third,
                                  fourth,
                                  fourth,  // the NOT TRADED day, dated as the day before it
                                  row("01 08 91", "123456.500", "12.0000", "12.0000",
                                      "     4" + std::string(14, '!')),
                                  row("01 09 91", "12.0313", "12.0938", "0.3750", "     16000"),
                                  march,
                                  march,
                              }));
}

TEST_F(CaptxProgram, AnExistingPlotFileIsReplaced) {
    writeFile("cap", dosText({captureLine("01/02/91", "12", "11", "12", "   100")}));
    // The old file is far longer than the new one, so it must be truncated; otherwise its tail of
    // 'o' bytes would follow the new rows.
    writeFile("old.STK", std::string(100000, 'o'));
    EXPECT_EQ(captx({"cap", "old"}).exitStatus, 0);
    EXPECT_EQ(readFile("old.STK"),
              plotFile("old", {row("01 02 91", "12.0000", "11.0000", "12.0000", "   100")}));
    EXPECT_EQ(files(), (std::set<std::string>{"cap", "old.STK"}));
}

TEST_F(CaptxProgram, BadInputIsReadByTheSameRules) {
    // Two lines of different dates, so that the ordering keeps both.
    std::string line = captureLine("01/02/91", "12", "11", "12", "   100");
    std::string expectedRow = row("01 02 91", "12.0000", "11.0000", "12.0000", "   100");
    std::string next = captureLine("01/03/91", "13", "12", "13", "   200");
    std::string nextRow = row("01 03 91", "13.0000", "12.0000", "13.0000", "   200");
    // The volume field takes columns 41-60. In the CR case, the second line is "   200", the LF
    // and the first 13 characters of the line after it. NUL bytes with slashes in columns 3 and 6
    // still make a data line of zero prices. After a Ctrl-Z nothing more is read, and an empty
    // capture gives the header alone.
    struct Case {
        const char* what;
        std::string capture;
        Lines rows;
    } cases[] = {
        // The volume runs to column 60, so 14 characters of what follows the line show.
        {"no line end at all",
         line + std::string(100000, 'x'),
         {expectedRow + std::string(14, 'x')}},
        {"lines far longer than 80",
         dosText({line + std::string(5000, 'y'), next}),
         {expectedRow + std::string(14, 'y'), nextRow}},
        {"NUL bytes",
         dosText({std::string("\0\0/\0\0/\0\0", 8), line}),
         {std::string("\0\0 \0\0 \0\0", 8) + " " + rightAligned("0.0000") + " " +
              rightAligned("0.0000") + " " + rightAligned("0.0000") + " ",
          expectedRow}},
        {"CR alone ends a line, LF alone does not",
         line + "\r" + next + "\n" + line + "\r\n",
         {expectedRow, nextRow + "\n" + line.substr(0, 13)}},
        {"Ctrl-Z ends the capture", dosText({line}) + "\x1A" + dosText({line}), {expectedRow}},
        {"an empty capture", "", {}},
    };
    for (const Case& c : cases) {
        writeFile("cap", c.capture);
        EXPECT_EQ(captx({"cap", "out"}).exitStatus, 0) << c.what;
        EXPECT_EQ(readFile("out.STK"), plotFile("out", c.rows)) << c.what;
    }
}

TEST_F(CaptxProgram, RandomBytesNeitherCrashNorHang) {
    // A fixed seed gives the same 256 KiB on every run; one byte in 32 is forced to a CR or a
    // slash, so short lines and data-like lines are frequent.
    std::mt19937 random(4711);
    std::string bytes(1 << 18, '\0');
    for (char& c : bytes) {
        int pick = static_cast<int>(random() % 64);
        c = pick == 0 ? '\r' : pick == 1 ? '/' : static_cast<char>(random());
    }
    writeFile("cap", bytes);
    EXPECT_EQ(captx({"cap", "out"}).exitStatus, 0);
    std::string plot = readFile("out.STK");
    // For this target the header alone is 24 bytes, so the file must begin with it whatever rows
    // the random bytes yield.
    EXPECT_EQ(plot.substr(0, 24), plotFile("out", {}));
}

TEST_F(CaptxProgram, AnUnwritableTargetStopsWithTheOldFileIntact) {
    writeFile("cap", dosText({captureLine("01/02/91", "12", "11", "12", "   100")}));
    writeFile("ro.STK", "old contents\r\n");
    ::chmod((dir / "ro.STK").c_str(), 0444);
    // A folder named d.STK cannot be opened as the plot file, and no/x.STK lies in a folder that
    // does not exist.
    std::filesystem::create_directory(dir / "d.STK");
    struct Case {
        const char* target;
        int status;
        const char* report;
    } cases[] = {
        {"ro", 5, "Runtime error 005 at writePlotFile ro.STK.\n"},
        {"d", 5, "Runtime error 005 at writePlotFile d.STK.\n"},
        {"no/x", 3, "Runtime error 003 at writePlotFile no/x.STK.\n"},
    };
    for (const Case& c : cases) {
        ProgramResult result = captx({"cap", c.target});
        EXPECT_EQ(result.exitStatus, c.status) << c.target;
        EXPECT_EQ(result.err, c.report) << c.target;
        // No case may leave a new or partial file; only the capture and the two blockers remain.
        EXPECT_EQ(files(), (std::set<std::string>{"cap", "ro.STK", "d.STK"})) << c.target;
    }
    // The refused write leaves the read-only file's old text untouched.
    EXPECT_EQ(readFile("ro.STK"), "old contents\r\n");
}
