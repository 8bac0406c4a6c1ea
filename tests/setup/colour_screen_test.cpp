/*
 * Drives the setup program's colour screen with scripted keys, then checks what it draws, the
 * settings lines held in setup.settingsLines, its selection and what reaches the file on disk.
 * Each test starts from a written settings file and reaches the colour screen with End then Enter
 * from the settings screen. It then calls run, which gives nullopt if the program is still going
 * when the keys run out, and an end with an exit status once it stops. The selected colour item
 * lives in setup and outlasts a visit.
 */
#include "setup/colour_screen.h"

#include "setup/settings_screen.h"
#include "tests/setup/setup_fixture.h"

namespace {

class ColourScreen : public SetupTest {
  protected:
    void SetUp() override {
        SetupTest::SetUp();
        writeSettings(sampleSettings);
    }
    // From the settings screen into the colour screen.
    static Keys openColours() { return {keys::end, keys::enter}; }
    // Scans column 20 of rows 11 to 14 for attribute 15 and returns the number, 1 to 4, of the
    // highlighted item, or 0 if none is; a second highlight fails the test.
    int highlightedColourItem() const {
        int found = 0;
        for (int k = 1; k <= 4; ++k)
            if (attrAt(20, 10 + k) == 15) {
                EXPECT_EQ(found, 0) << "two items highlighted";
                found = k;
            }
        return found;
    }
    Lines lines() const { return Lines(setup.settingsLines.begin(), setup.settingsLines.end()); }
};

}  // namespace

TEST_F(ColourScreen, ShowsTheFourCustomColours) {
    EXPECT_EQ(run(openColours()), std::nullopt);
    const std::string items[] = {
        "Border Color..........WHITE",
        "First Plot Color......GREEN",
        "Second Plot Color.....CYAN",
        "Volume Plot Color.....BROWN",
    };
    // Every cell outside the header is checked: the four items start at column 20 on rows 11 to
    // 14, item 1 in the highlight attribute 15 and the others in 9, and everything else is blank
    // in 15.
    for (int y = 1; y <= screenRows; ++y) {
        if (y == 1 || y == 4 || y == 24) continue;  // the header's rows
        for (int x = 1; x <= screenColumns; ++x) {
            // Cleared in the attribute of the restart notice, the last one written.
            ScreenCell expected{' ', 15};
            if (y >= 11 && y <= 14) {
                const std::string& item = items[y - 11];
                // Example: row 12 holds First Plot Color......GREEN, 27 characters, so columns 20
                // to 46 show it and column 47 onward is blank.
                if (x >= 20 && x < 20 + static_cast<int>(item.size()))
                    expected = {static_cast<uint8_t>(item[x - 20]), uint8_t(y == 11 ? 15 : 9)};
            }
            EXPECT_EQ(cellAt(console, x - 1, y - 1), expected) << "column " << x << " row " << y;
        }
    }
    EXPECT_EQ(row(24, 30, 9), "F3 = quit");
    EXPECT_EQ(row(4, 20, 4), "Use ");
    EXPECT_EQ(setup.activeScreen, 2);
    EXPECT_TRUE(cursorHidden(console));
}

TEST_F(ColourScreen, EnterStepsTheSelectedColourThroughTheCycle) {
    const std::string cycle[] = {"YELLOW", "WHITE", "BLUE",    "GREEN",   "CYAN",
                                 "BROWN",  "RED",   "MAGENTA", "LIGHTRED"};
    // One pass per colour: with the border set to cycle[i], one Enter must store cycle[i + 1]; for
    // i = 8, LIGHTRED, the modulo wraps to YELLOW.
    for (int i = 0; i < 9; ++i) {
        Lines file = sampleSettings;
        file[5] = cycle[i];
        writeSettings(file);
        EXPECT_EQ(run(openColours() + Keys{keys::enter}), std::nullopt);
        file[5] = cycle[(i + 1) % 9];
        // Row 11 is read 32 cells wide, 22 of label and dots plus the value padded to 10, so a
        // short name such as BLUE must also blank the tail of a longer one drawn before it.
        EXPECT_EQ(lines(), file);
        // Drawn anew with the new value, the item still selected.
        EXPECT_EQ(row(11, 20, 32),
                  ("Border Color.........." + file[5]).append(10 - file[5].size(), ' '));
        EXPECT_EQ(highlightedColourItem(), 1);
    }
    // Nine steps bring every colour back.
    writeSettings(sampleSettings);
    EXPECT_EQ(run(openColours() + Keys{keys::down, keys::down, keys::down} + Keys(9, keys::enter)),
              std::nullopt);
    EXPECT_EQ(lines(), sampleSettings);

    // A value not spelled exactly as in the cycle is left untouched by Enter, and the item stays
    // highlighted.
    for (const char* unknown : {"yellow", "PURPLE", "RED ", ""}) {
        Lines file = sampleSettings;
        file[8] = unknown;
        writeSettings(file);
        EXPECT_EQ(run(openColours() + Keys{keys::end, keys::enter}), std::nullopt);
        EXPECT_EQ(lines(), file);
        EXPECT_EQ(highlightedColourItem(), 4);
    }
}

TEST_F(ColourScreen, MovesTheHighlightAndWrapsAround) {
    struct Case {
        Keys script;
        int selected;
    } cases[] = {
        {{keys::up}, 4},
        {{keys::left}, 4},
        {{keys::end}, 4},
        {{keys::end, keys::down}, 1},
        {{keys::end, keys::right}, 1},
        {{keys::down, keys::down, keys::home}, 1},
        {{keys::down, keys::f2, plainKey('x'), keys::f7}, 2},
    };
    // Each case restarts on item 1, as the selection would carry over. Up and Left step back and
    // wrap from 1 to 4, Down and Right step on and wrap from 4 to 1, Home and End jump to the
    // ends, and F2, x and F7 change nothing.
    for (const auto& c : cases) {
        setup.selectedColourItem = 1;
        EXPECT_EQ(run(openColours() + c.script), std::nullopt);
        EXPECT_EQ(setup.selectedColourItem, c.selected);
        EXPECT_EQ(highlightedColourItem(), c.selected);
        EXPECT_EQ(lines(), sampleSettings);
    }
}

TEST_F(ColourScreen, F1ShowsTheColourHelp) {
    writeHelpFile();
    EXPECT_EQ(run(openColours() + Keys{keys::f1}), std::nullopt);
    EXPECT_TRUE(screenShows("Colours help 12"));
    EXPECT_FALSE(screenShows("Settings help"));
}

TEST_F(ColourScreen, HelpClosedWithEnterStepsTheColour) {
    writeHelpFile();
    EXPECT_EQ(run(openColours() + Keys{keys::f1, keys::enter}), std::nullopt);
    EXPECT_EQ(settingsLineOf(6), "BLUE");
    EXPECT_EQ(setup.activeScreen, 2);
    EXPECT_FALSE(screenShows("Colours help")) << "the window is closed";

    // Down as the closing key is handed back as a blank, so it neither moves the selection nor
    // steps the colour, while Enter above stepped WHITE to BLUE.
    EXPECT_EQ(run(openColours() + Keys{keys::f1, keys::down}), std::nullopt);
    EXPECT_EQ(settingsLineOf(6), "WHITE");
    EXPECT_EQ(setup.selectedColourItem, 1);
    EXPECT_EQ(highlightedColourItem(), 1);
}

TEST_F(ColourScreen, F3AndF5LeadBackWithoutSaving) {
    for (KeyEvent leave : {keys::f3, keys::f5}) {
        setup.selectedColourItem = 1;
        // Item 3 selected, a colour changed, then back to the settings screen.
        EXPECT_EQ(run(openColours() + Keys{keys::enter, keys::down, keys::down, leave}),
                  std::nullopt)
            << "the program goes on";
        EXPECT_EQ(savedSettings(), dosText(sampleSettings));
        EXPECT_EQ(settingsLineOf(6), "BLUE");
        EXPECT_EQ(row(18, 10, 8), "You must") << "the settings screen";
        EXPECT_EQ(setup.activeScreen, 1);
        EXPECT_EQ(setup.selectedItem, 5);
        EXPECT_EQ(attrAt(20, 15), 15);

        // The next visit starts on item 3.
        terminal.keys = {keys::enter};
        // Enter on item 5 reopens the colour screen; the script then runs out and ScriptEnded is
        // thrown, caught here so the remembered item 3 can be inspected.
        try {
            runSettingsSelection(setup);
        } catch (const ScriptEnded&) {
        }
        EXPECT_EQ(setup.selectedColourItem, 3);
        EXPECT_EQ(highlightedColourItem(), 3);
    }
}

TEST_F(ColourScreen, CustomColoursReachTheColoursInForceOnlyBySwitchingTheScheme) {
    Lines file = sampleSettings;
    file[2] = "CUSTOM";
    file[10] = "WHITE";
    writeSettings(file);
    // Border WHITE -> BLUE on the colour screen; line 11 stays.
    EXPECT_EQ(run(openColours() + Keys{keys::enter}), std::nullopt);
    EXPECT_EQ(settingsLineOf(6), "BLUE");
    EXPECT_EQ(settingsLineOf(11), "WHITE");

    // Back, then Enter twice on item 3: DEFAULT, then CUSTOM again with the new border.
    const auto end = run(openColours() + Keys{keys::enter, keys::f3, keys::up, keys::up,
                                              keys::enter, keys::enter, keys::f5});
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exitStatus, 0);
    file[5] = "BLUE";
    file[10] = "BLUE";
    file[14] = "GREEN";
    file[19] = "CYAN";
    file[12] = "BROWN";
    EXPECT_EQ(savedSettings(), dosText(file));
}
