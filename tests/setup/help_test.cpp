/*
 * Tests showHelp and the search behind it. showHelp opens a window at rows 8 to 19 and columns 11
 * to 69 and shows the part of vtwcfg.hlp after the key line NC1 or NC2, chosen by activeScreen. It
 * waits for one key and hands it back in currentKey. In the search, helpFileCandidates turns PATH
 * and installed folders into names, installedDataFolders derives those folders, and findHelpFile
 * takes the first regular file among them. The recording terminal keeps the screen at each key
 * request, because showHelp restores the screen before it returns.
 */
#include "setup/help.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "tests/setup/setup_fixture.h"
#include "tests/support/built_programs.h"
#include "tests/support/console_checks.h"

namespace {

// Keeps the screen as it stood at every key request, to see the help window while it is open.
class RecordingTerminal : public ScriptedTerminal {
  public:
    // Copies the whole console before handing out the key, so seen.back() is the open window as it
    // stood while waiting.
    KeyEvent readKey(Console& console) override {
        seen.push_back(console);
        return ScriptedTerminal::readKey(console);
    }
    std::vector<Console> seen;
};

// The 12 lines of a section, each naming its number.
Lines section(const std::string& name) {
    Lines lines;
    for (int i = 1; i <= 12; ++i) lines.push_back(name + "-" + std::to_string(i));
    return lines;
}

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the window shows after a section of 12 one-row lines: lines 2 to 12, then a blank row.
Lines scrolledSection(const std::string& name) {
    // The section's first line has scrolled off the top and the bottom row is blank: for
    // section("a") the rows read a-2 to a-12, then an empty one.
    Lines rows = section(name);
    rows.erase(rows.begin());
    rows.push_back("");
    return rows;
}

Lines blankRows(int count) {
    return Lines(count, "");
}

class HelpTest : public SetupTest {
  protected:
    void SetUp() override {
        SetupTest::SetUp();
        if (const char* path = std::getenv("PATH")) savedPath = path;
        ::setenv("PATH", "", 1);  // only the scratch directory, unless a test says otherwise
    }
    // Puts back the PATH saved in SetUp, or removes PATH if there was none, so the tests that
    // follow see it as before.
    void TearDown() override {
        if (savedPath)
            ::setenv("PATH", savedPath->c_str(), 1);
        else
            ::unsetenv("PATH");
        SetupTest::TearDown();
    }

    // A screen with something in every cell, a cursor and an attribute of its own.
    void paintScreen() {
        // Fills each row r with the letter 'a' + r % 26 in attribute 0x10 + r, the last row one
        // cell short. It then sets the cursor to 7,22, the attribute to 0x1E and hides the cursor,
        // so any cell, position or attribute that showHelp fails to restore shows up.
        setTextMode(console, 3);
        for (int r = 1; r <= screenRows; ++r) {
            console.textAttr = static_cast<uint8_t>(0x10 + r);
            gotoXY(console, 1, r);
            writeText(console, std::string(screenColumns - (r == screenRows), 'a' + r % 26));
        }
        gotoXY(console, 7, 22);
        console.textAttr = 0x1E;
        hideCursor(console);
    }

    void runHelp(int16_t screen, KeyEvent key) {
        help.activeScreen = screen;
        keys.keys = {key};
        // Clearing seen makes seen.back() the screen at this call's single key request.
        keys.seen.clear();
        showHelp(help);
    }

    // The inside of the help window at the key request, each row without its trailing blanks.
    Lines shownRows() const {
        Lines rows;
        for (int r = 8; r <= 19; ++r) {
            std::string text = rowText(keys.seen.back(), r, 11, 59);
            // An all-blank row makes find_last_not_of return npos, and npos + 1 wraps to 0, so the
            // row becomes empty.
            text.erase(text.find_last_not_of(' ') + 1);
            rows.push_back(text);
        }
        return rows;
    }

    std::optional<std::string> savedPath;
    RecordingTerminal keys;
    SetupState help{console, keys};
};

TEST_F(HelpTest, ShowsTheSectionOfTheScreenItWasCalledFromAndGivesTheScreenBack) {
    writeFile("vtwcfg.hlp", dosText(Lines{"about this file", "NC1"} + section("settings") +
                                    Lines{"NC2"} + section("colours")));
    // Screen 1 takes the NC1 section and screen 2 the NC2 one; the line before NC1 is never shown.
    for (auto [screen, name] : {std::pair{1, "settings"}, std::pair{2, "colours"}}) {
        SCOPED_TRACE(name);
        paintScreen();
        Console before = console;
        runHelp(static_cast<int16_t>(screen), keys::enter);

        EXPECT_EQ(shownRows(), scrolledSection(name));
        const Console& open = keys.seen.back();
        EXPECT_EQ(rowText(open, 7, 34, 13), " Help Screen ");
        for (int r = 8; r <= 19; ++r)
            for (int column = 11; column <= 69; ++column)
                ASSERT_EQ(cellAt(open, column - 1, r - 1).attr, 0x70) << column << "," << r;

        // After the key, the console is as painted, no window is left open, and Enter comes back
        // as code 13, not extended.
        expectSameConsole(console, before);
        EXPECT_EQ(openWindowCount(help.windows), 0);
        EXPECT_EQ(help.currentKey, (KeyEvent{13, false}));
    }
}

TEST_F(HelpTest, TheClosingKeyIsHandedBackWithExtendedKeysAsABlank) {
    const std::vector<std::pair<KeyEvent, KeyEvent>> cases = {
        {keys::enter, {13, false}}, {plainKey('x'), {'x', false}}, {keys::esc, {27, false}},
        {keys::f1, {32, true}},     {keys::f3, {32, true}},        {keys::down, {32, true}},
    };
    // Plain keys come back as pressed, while F1, F3 and Down, all extended, come back as a blank,
    // code 32, with the extended flag set.
    for (const auto& [pressed, handedBack] : cases) {
        SCOPED_TRACE(testing::PrintToString(pressed.code));
        paintScreen();
        runHelp(1, pressed);  // no help file: an empty window that still waits for the key
        EXPECT_EQ(shownRows(), blankRows(12));
        EXPECT_EQ(help.currentKey, handedBack);
    }
}

TEST_F(HelpTest, WhatTheWindowShowsOfTheFile) {
    // 100 characters: 59 L fill one window row, 21 M wrap to the next, and the 20 X past character
    // 80 are dropped.
    const std::string long100 = std::string(59, 'L') + std::string(21, 'M') + std::string(20, 'X');
    const std::string windowWide = std::string(59, 'S');
    const Lines shortLines = section("short");
    struct Case {
        const char* name;
        std::string file;
        Lines rows;
    };
    // Traced example, five lines before the end: NC1 is followed by five lines and seven empty
    // ones, 12 in all, and the window scrolls by one as with a full section, so end-2 to end-5
    // show above eight blank rows. The long line likewise takes two rows after eleven short ones,
    // 13 rows, so short-1 and short-2 scroll off.
    const std::vector<Case> cases = {
        {"a key with a trailing blank, in small letters or indented is no key",
         dosText(Lines{"NC1 "} + section("a") + Lines{"nc1"} + section("b") + Lines{" NC1"} +
                 section("c")),
         blankRows(12)},
        {"a file without the key", dosText(Lines{"NC2"} + section("colours")), blankRows(12)},
        {"five lines before the end: seven empty lines follow",
         dosText(Lines{"filler", "NC1", "end-1", "end-2", "end-3", "end-4", "end-5"}),
         Lines{"end-2", "end-3", "end-4", "end-5"} + blankRows(8)},
        {"a Ctrl-Z ends the file", dosText(Lines{"NC1", "z-1", "z-2", "\x1a", "z-4"}),
         Lines{"z-2"} + blankRows(11)},
        {"every occurrence is shown, the later pushing the earlier out",
         dosText(Lines{"NC1"} + section("first") + Lines{"NC1"} + section("second")),
         scrolledSection("second")},
        {"a key line within a section is text",
         dosText(Lines{"NC1", "s-1", "s-2", "s-3", "s-4", "s-5", "NC1", "s-7", "s-8", "s-9", "s-10",
                       "s-11", "s-12"} +
                 section("ignored")),
         Lines{"s-2", "s-3", "s-4", "s-5", "NC1", "s-7", "s-8", "s-9", "s-10", "s-11", "s-12", ""}},
        {"a long line wraps at the window's edge and is cut at 80 characters",
         dosText(Lines{"NC1"} + Lines(shortLines.begin(), shortLines.end() - 1) + Lines{long100}),
         Lines(shortLines.begin() + 2, shortLines.end() - 1) +
             Lines{std::string(59, 'L'), std::string(21, 'M'), ""}},
        {"a line as wide as the window takes two rows",
         dosText(Lines{"NC1"} + Lines(shortLines.begin(), shortLines.end() - 1) +
                 Lines{windowWide}),
         Lines(shortLines.begin() + 2, shortLines.end() - 1) + Lines{windowWide, "", ""}},
        {"tab and a lone LF are glyphs", dosText(Lines{"NC1", "first", "a\tb\nc"}),
         Lines{"a\tb\nc"} + blankRows(11)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        writeFile("vtwcfg.hlp", test.file);
        paintScreen();
        runHelp(1, keys::enter);
        EXPECT_EQ(shownRows(), test.rows);
    }
}

TEST_F(HelpTest, TheBundledHelpFileFitsItsSectionsIntoTheWindow) {
    writeFile("vtwcfg.hlp", readExample("vtwcfg.hlp"));
    std::string file = readFile("vtwcfg.hlp");
    for (auto [screen, key] : {std::pair{1, "NC1"}, std::pair{2, "NC2"}}) {
        SCOPED_TRACE(key);
        // Lines 2 to 12 after the key line, each on a row of its own, and a blank row below.
        auto start = file.find(std::string("\r\n") + key + "\r\n");
        ASSERT_NE(start, std::string::npos);
        // start points at the CR before the key, so + 7 skips CR, LF, the three-letter key, CR and
        // LF to land on the section's first line.
        std::istringstream lines(file.substr(start + 7));
        Lines expected;
        // Twelve lines, each with its CR and trailing blanks removed, are then shifted by one as
        // in scrolledSection.
        for (std::string line; expected.size() < 12 && std::getline(lines, line);) {
            line.pop_back();  // the CR
            line.erase(line.find_last_not_of(' ') + 1);
            expected.push_back(line);
        }
        expected.erase(expected.begin());
        expected.push_back("");
        paintScreen();
        runHelp(static_cast<int16_t>(screen), keys::enter);
        EXPECT_EQ(shownRows(), expected);
    }
}

TEST(HelpFileCandidates, CurrentDirectoryThenEachPathEntry) {
    const std::vector<std::pair<const char*, Lines>> cases = {
        {nullptr, {"vtwcfg.hlp"}},
        {"", {"vtwcfg.hlp"}},
        {"/usr/bin", {"vtwcfg.hlp", "/usr/bin/vtwcfg.hlp"}},
        {"a/:b", {"vtwcfg.hlp", "a/vtwcfg.hlp", "b/vtwcfg.hlp"}},
        {"a::b", {"vtwcfg.hlp", "a/vtwcfg.hlp", "/vtwcfg.hlp", "b/vtwcfg.hlp"}},
        {":a", {"vtwcfg.hlp", "/vtwcfg.hlp", "a/vtwcfg.hlp"}},
        {"/", {"vtwcfg.hlp", "/vtwcfg.hlp"}},
    };
    // The current directory always comes first. PATH splits at each colon, an empty entry stands
    // for the root and gives /vtwcfg.hlp, and an entry ending in / takes no second slash.
    for (const auto& [path, candidates] : cases)
        EXPECT_EQ(helpFileCandidates(path), candidates) << (path ? path : "(no PATH)");
}

TEST(HelpFileCandidates, TheInstalledDataFoldersComeLast) {
    const std::vector<std::string> folders = {"/opt/vtw/share/vtw", "/usr/share/vtw/"};
    // Installed folders follow every PATH entry, and one given with a final slash still yields a
    // single slash before the name.
    EXPECT_EQ(helpFileCandidates("a", folders),
              (Lines{"vtwcfg.hlp", "a/vtwcfg.hlp", "/opt/vtw/share/vtw/vtwcfg.hlp",
                     "/usr/share/vtw/vtwcfg.hlp"}));
    EXPECT_EQ(helpFileCandidates(nullptr, folders),
              (Lines{"vtwcfg.hlp", "/opt/vtw/share/vtw/vtwcfg.hlp", "/usr/share/vtw/vtwcfg.hlp"}));
}

// share/vtw beside the bin folder that holds the program, then the folder configured at build
// time; without the program's file, that folder alone.
TEST(HelpFileCandidates, InstalledDataFoldersFollowTheProgram) {
    EXPECT_EQ(installedDataFolders("/opt/vtw/bin/vtwcfg"),
              (Lines{"/opt/vtw/share/vtw", INSTALLED_DATA_FOLDER}));
    EXPECT_EQ(installedDataFolders(""), Lines{INSTALLED_DATA_FOLDER});
}

TEST_F(HelpTest, TheFirstRegularFileIsTaken) {
    namespace fs = std::filesystem;
    const std::string one = (dir / "one").string(), two = (dir / "two").string();
    fs::create_directories(one);
    fs::create_directories(two);
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> files;  // help files to create, relative to the scratch dir
        std::optional<std::string> found;
    };
    const std::vector<Case> cases = {
        {"only along PATH", one + ":" + two, {"two/vtwcfg.hlp"}, two + "/vtwcfg.hlp"},
        {"the current directory first", two, {"vtwcfg.hlp", "two/vtwcfg.hlp"}, "vtwcfg.hlp"},
        {"a directory written with a final slash",
         two + "/",
         {"two/vtwcfg.hlp"},
         two + "/vtwcfg.hlp"},
        {"nowhere", one + ":" + two, {}, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Names without a leading slash resolve in the working directory, which the second case
        // shows is searched before PATH; each case removes its files so the next starts with none.
        for (const auto& file : test.files) writeFile(file, "NC1\r\n");
        EXPECT_EQ(findHelpFile(helpFileCandidates(test.path.c_str())), test.found);
        for (const auto& file : test.files) fs::remove(file);
    }

    // A directory, a FIFO (which would wait for a writer) or a device is no help file.
    const std::string three = (dir / "three").string();
    fs::create_directories(three);
    fs::create_directory("vtwcfg.hlp");
    ASSERT_EQ(::mkfifo((one + "/vtwcfg.hlp").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", three + "/vtwcfg.hlp");
    writeFile("two/vtwcfg.hlp", "NC1\r\n");
    EXPECT_EQ(findHelpFile(helpFileCandidates((one + ":" + three + ":" + two).c_str())),
              two + "/vtwcfg.hlp");
}

// A help file copied from a DOS disk, in capitals, is found wherever the search looks; the
// folders of PATH are taken as written.
TEST_F(HelpTest, AHelpFileInCapitalsIsFound) {
    namespace fs = std::filesystem;
    const std::string upper = (dir / "UPPER").string(), data = (dir / "data").string();
    fs::create_directories(upper);
    fs::create_directories(data);
    writeFile("UPPER/VTWCFG.HLP", "NC1\r\n");
    writeFile("data/Vtwcfg.Hlp", "NC1\r\n");
    const std::string folders[] = {data};
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> found;
    } cases[] = {
        {"along PATH", upper, upper + "/vtwcfg.hlp"},
        {"a PATH folder in another case is not searched", (dir / "upper").string(),
         data + "/vtwcfg.hlp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file in other letters is reported under the lowercase name it was looked for by. A
        // PATH folder spelt upper is a different, missing folder, so the search falls through to
        // the data folder.
        EXPECT_EQ(findHelpFile(helpFileCandidates(c.path.c_str(), folders)), c.found);
    }
    // A capitalized file in the working directory comes before PATH, and showHelp reads it too.
    writeFile("VTWCFG.HLP", dosText(Lines{"NC1"} + section("capitals")));
    EXPECT_EQ(findHelpFile(helpFileCandidates(upper.c_str(), folders)), "vtwcfg.hlp");
    paintScreen();
    runHelp(1, keys::enter);
    EXPECT_EQ(shownRows(), scrolledSection("capitals"));
}

TEST_F(HelpTest, AHelpFileFoundAlongPathIsShownUnderItsWholePath) {
    // A path far beyond the 79 characters that DOS kept of it.
    const auto deep = dir / std::string(90, 'd');
    // The folder name alone is 90 characters, and a nonexistent entry precedes it in PATH.
    std::filesystem::create_directories(deep);
    writeFile((deep / "vtwcfg.hlp").string(), dosText(Lines{"NC2"} + section("deep")));
    ::setenv("PATH", ("/nonexistent:" + deep.string()).c_str(), 1);
    paintScreen();
    runHelp(2, keys::enter);
    EXPECT_EQ(shownRows(), scrolledSection("deep"));
}

TEST_F(HelpTest, AFoundFileThatCannotBeOpenedStopsTheProgram) {
    writeFile("vtwcfg.hlp", dosText(Lines{"NC1"} + section("settings")));
    // Not one more file may be opened: the file is found, but opening it fails.
    int lowestFree = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    // Opening /dev/null returned the lowest free descriptor, so every lower one is in use; a limit
    // equal to that number leaves no descriptor for an open to get.
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    // Only plain objects are touched while the limit holds: a sanitizer's check of a polymorphic
    // one may need a descriptor of its own.
    SetupState& session = help;
    session.activeScreen = 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::optional<ProgramEnd> end;
    try {
        showHelp(session);
    } catch (const ProgramEnd& e) {
        end = e;
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(end);
    // Status 4 is the DOS code for too many open files, and the report names the help file.
    EXPECT_EQ(end->exitStatus, 4);
    EXPECT_EQ(end->report, "Runtime error 004 at showHelp vtwcfg.hlp.");
}

}  // namespace
