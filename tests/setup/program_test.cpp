/*
 * Runs the whole setup program from start to end through the fixture's run, which returns the
 * ProgramEnd thrown when the program stops. Each test checks the exit status and the report text.
 * It also checks the bytes left in konphig.sys and whether the screen was put back to a blank text
 * mode 3.
 */
#include <sys/stat.h>

#include "tests/setup/setup_fixture.h"

namespace {

using Program = SetupTest;

// Every cell blank in the normal attribute: text mode 3 as the program leaves it.
bool clearedScreen(const Console& console) {
    // cellAt takes 0-based positions, so the loops cover every one of the 25 by 80 cells.
    for (int y = 0; y < screenRows; ++y)
        for (int x = 0; x < screenColumns; ++x)
            if (cellAt(console, x, y) != ScreenCell{' ', 0x07}) return false;
    return true;
}

}  // namespace

TEST_F(Program, F3QuitsWithoutSaving) {
    writeSettings(sampleSettings);
    const auto end = run({keys::enter, keys::down, keys::enter, keys::end, keys::enter, keys::enter,
                          keys::f5, keys::f3});
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exitStatus, 0);
    EXPECT_EQ(end->report, "");
    EXPECT_EQ(savedSettings(), dosText(sampleSettings));
    EXPECT_TRUE(clearedScreen(console));
    EXPECT_EQ(console.videoMode, 3);
}

TEST_F(Program, F5SavesAllTwentyLinesAndQuits) {
    writeSettings(sampleSettings);
    // Sounds OFF, graphics CGA-HI RES, custom border BLUE, editor VI.
    const auto end = run(Keys{keys::enter, keys::down, keys::enter, keys::end, keys::enter,
                              keys::enter, keys::f3, keys::up, keys::enter} +
                         typed("VI") + Keys{keys::enter, keys::f5});
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exitStatus, 0);
    // Indexes are 0-based: expected[5] is the sixth line, the custom border colour.
    Lines expected = sampleSettings;
    expected[0] = "OFF";
    expected[1] = "CGA-HI RES";
    expected[3] = "VI";
    expected[5] = "BLUE";
    EXPECT_EQ(savedSettings(), dosText(expected));
    EXPECT_TRUE(clearedScreen(console));
}

TEST_F(Program, UnchangedSettingsAreSavedByteForByte) {
    writeSettings(sampleSettings);
    Console fresh;
    // A console and terminal of its own, so this run starts from nothing the fixture prepared.
    ScriptedTerminal keysOnly{keys::down, keys::f1, keys::up, keys::end, keys::f5};
    try {
        runSetup(fresh, keysOnly);
        // Reached only if runSetup returns normally instead of throwing ProgramEnd.
        FAIL() << "F5 ends the program";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitStatus, 0);
    }
    // Moving around and opening help with nothing changed still rewrites the file, and it must
    // come out identical.
    EXPECT_EQ(savedSettings(), dosText(sampleSettings));
}

TEST_F(Program, MissingSettingsFileStopsAtTheStart) {
    const auto end = run({keys::f3});
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exitStatus, 2);
    EXPECT_EQ(end->report, "Runtime error 002 at loadSettings konphig.sys.");
    EXPECT_TRUE(clearedScreen(console)) << "no settings screen is shown";
    // The scripted F3 is still queued: loading fails before the first key is read.
    EXPECT_EQ(terminal.keys.size(), 1u) << "no key is read";
}

TEST_F(Program, ReadOnlySettingsFileIsNotSaved) {
    writeSettings(sampleSettings);
    ::chmod("konphig.sys", 0444);
    const auto end = run({keys::enter, keys::f5});
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exitStatus, 5);
    EXPECT_EQ(end->report, "Runtime error 005 at saveSettings konphig.sys.");
    // The refused save leaves the file as written, and the program stops with status 5.
    EXPECT_EQ(savedSettings(), dosText(sampleSettings));
    // The screen is left as it was, not switched back to text mode 3.
    EXPECT_EQ(row(11, 20, 25), "Program Sounds........OFF");
}
