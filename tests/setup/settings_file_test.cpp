/*
 * Tests loadSettings and saveSettings on konphig.sys in the scratch directory. Loading always
 * yields 20 lines: missing lines are empty, extra lines are dropped, and lines are cut to 25
 * characters. A Ctrl-Z ends the file. Only CR LF ends a line; a lone LF and other bytes are kept.
 * Saving writes the 20 lines back as CR LF text and replaces the file without leaving any other
 * entry. A failed open stops the program with error 2 or 5 and the function's name in the report.
 */
#include "setup/settings_file.h"

#include <sys/stat.h>

#include "tests/setup/setup_fixture.h"

namespace {

// The sample with its line k replaced.
Lines sampleWith(int k, std::string text) {
    // k is 1-based, as the settings lines are numbered.
    Lines lines = sampleSettings;
    lines[k - 1] = std::move(text);
    return lines;
}

}  // namespace

using SettingsFile = SetupTest;

TEST_F(SettingsFile, LoadsAndSavesAsDosText) {
    const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    // The length is given because the string holds a NUL, which would end a C string there.
    const std::string binary("\x01\0\xff\n\x7f", 5);
    Lines shortFile(sampleSettings.begin(), sampleSettings.begin() + 3);
    Lines shortLoaded = shortFile;
    shortLoaded.resize(settingsLineCount);
    Lines longFile = sampleSettings;
    longFile.push_back("LINE 21");
    longFile.push_back("LINE 22");
    std::string noFinalEnd = dosText(sampleSettings);
    noFinalEnd.resize(noFinalEnd.size() - 2);

    struct Case {
        const char* what;
        std::string file;
        Lines loaded;
    } cases[] = {
        {"clean", dosText(sampleSettings), sampleSettings},
        {"long line cut", dosText(sampleWith(5, thirty)), sampleWith(5, thirty.substr(0, 25))},
        {"Ctrl-Z after line 20",
         dosText(sampleSettings) + "\x1a"
                                   "JUNK\r\n",
         sampleSettings},
        {"Ctrl-Z inside line 20",
         noFinalEnd + "\x1a"
                      "JUNK",
         sampleSettings},
        {"no final CR LF", noFinalEnd, sampleSettings},
        {"empty line", dosText(sampleWith(10, "")), sampleWith(10, "")},
        {"lone LF is a character", dosText(sampleWith(12, "A\nB")), sampleWith(12, "A\nB")},
        {"binary bytes", dosText(sampleWith(16, binary)), sampleWith(16, binary)},
        {"fewer than 20 lines", dosText(shortFile), shortLoaded},
        {"more than 20 lines", dosText(longFile), sampleSettings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("konphig.sys", c.file);
        // Lines already held are replaced, also those a short file does not reach.
        setup.settingsLines.fill("STALE");
        setup.settingsLines = loadSettings();
        EXPECT_EQ(Lines(setup.settingsLines.begin(), setup.settingsLines.end()), c.loaded);
        // Each case saves what it loaded, so every file must come back as the 20 loaded lines in
        // DOS text.
        saveSettings(setup.settingsLines);
        EXPECT_EQ(savedSettings(), dosText(c.loaded));
    }
}

TEST_F(SettingsFile, SaveReplacesTheFileWithTwentyLines) {
    writeFile("konphig.sys", "OLD CONTENT THAT IS LONGER THAN THE NEW ONE\r\n");
    // settingsLineOf is 1-based, writing into setup.settingsLines, which is what saveSettings is
    // given.
    for (int k = 1; k <= settingsLineCount; ++k) settingsLineOf(k) = "L" + std::to_string(k);
    saveSettings(setup.settingsLines);
    std::string expected;
    for (int k = 1; k <= settingsLineCount; ++k) expected += "L" + std::to_string(k) + "\r\n";
    EXPECT_EQ(savedSettings(), expected);
    // The directory holds only konphig.sys afterwards: no temporary or backup file remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

TEST_F(SettingsFile, LoadFailuresStopWithTheirErrorNumber) {
    try {
        loadSettings();
        FAIL() << "a missing file must stop the program";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitStatus, 2);
        EXPECT_EQ(end.report, "Runtime error 002 at loadSettings konphig.sys.");
    }
    // A directory under the settings file's name exists but cannot be read as one, giving 5
    // instead of 2.
    std::filesystem::create_directory("konphig.sys");
    try {
        loadSettings();
        FAIL() << "a directory must stop the program";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitStatus, 5);
        EXPECT_EQ(end.report, "Runtime error 005 at loadSettings konphig.sys.");
    }
}

TEST_F(SettingsFile, ReadOnlyFileIsRefusedAndKept) {
    const std::string before = dosText(sampleSettings);
    writeFile("konphig.sys", before);
    ::chmod("konphig.sys", 0444);
    // A change is made so that a save which got through would show in the file.
    settingsLineOf(1) = "OFF";
    try {
        saveSettings(setup.settingsLines);
        FAIL() << "a read-only file must not be replaced";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitStatus, 5);
        EXPECT_EQ(end.report, "Runtime error 005 at saveSettings konphig.sys.");
    }
    EXPECT_EQ(savedSettings(), before);
    // The refused save also leaves no other file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}
