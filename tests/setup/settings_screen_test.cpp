/*
 * Tests the settings screen through whole runs of the program. SetUp writes the sample
 * konphig.sys, so each run loads it again, draws the screen and plays the scripted keys. A run
 * whose script runs out returns nullopt and leaves the screen as the last key left it. The
 * selected item shows in attribute 15 and the others in 9, at column 20 of rows 11 to 15.
 * highlightedItem and attrAt read that back. The tests cover the layout, moving the highlight,
 * Enter on each item, the editor-name entry, help, and mouse clicks.
 */
#include "setup/settings_screen.h"

#include "tests/setup/setup_fixture.h"

namespace {

// Drawn on row 18 from column 10; its 49 characters end at column 58.
const std::string notice = "You must restart the program to activate changes.";

class SettingsScreen : public SetupTest {
  protected:
    void SetUp() override {
        SetupTest::SetUp();
        // Written before every test so each run starts from the sample, whatever an earlier run
        // held in memory.
        writeSettings(sampleSettings);
    }
    // The row of the highlighted item; fails unless exactly one of rows 11 to 15 is white.
    int highlightedItem() const {
        // Stays 0 when no item row is white, which a test expecting an item then reports.
        int found = 0;
        for (int k = 1; k <= 5; ++k)
            if (attrAt(20, 10 + k) == 15) {
                EXPECT_EQ(found, 0) << "two items highlighted";
                found = k;
            }
        return found;
    }
    // Selects item k from wherever the highlight stands.
    static Keys select(int k) { return Keys{keys::home} + Keys(k - 1, keys::down); }
};

}  // namespace

TEST_F(SettingsScreen, ShowsTheItemsAfterTheStart) {
    // An empty script ends at the first key read, so what is checked is the screen as first drawn.
    EXPECT_EQ(run({}), std::nullopt);
    const std::string items[] = {
        "Program Sounds........ON",   "Graphics Mode.........AUTO", "Graphics Color........DEFAULT",
        "Text Editor...........EDIT", "Go To Custom Color Menu",
    };
    for (int y = 1; y <= screenRows; ++y) {
        // Rows 1, 4 and 24 hold other text and are checked after the loop.
        if (y == 1 || y == 4 || y == 24) continue;  // the header's rows
        for (int x = 1; x <= screenColumns; ++x) {
            ScreenCell expected{' ', 0x07};  // the normal attribute of text mode 3
            if (y >= 11 && y <= 15) {
                const std::string& item = items[y - 11];
                if (x >= 20 && x < 20 + static_cast<int>(item.size()))
                    expected = {static_cast<uint8_t>(item[x - 20]), uint8_t(y == 11 ? 15 : 9)};
            }
            if (y == 18 && x >= 10 && x <= 58)
                expected = {static_cast<uint8_t>(notice[x - 10]), 15};
            EXPECT_EQ(cellAt(console, x - 1, y - 1), expected) << "column " << x << " row " << y;
        }
    }
    EXPECT_EQ(row(1, 17, 39), "Varnock Tickers Workbench Setup Program");
    EXPECT_EQ(attrAt(20, 4), 3);
    // The key line is drawn in attribute 0x1E from column 1.
    EXPECT_EQ(attrAt(1, 24), 0x1E);
    EXPECT_TRUE(cursorHidden(console));
    EXPECT_EQ(setup.activeScreen, 1);
    EXPECT_FALSE(setup.saveRequested);
}

TEST_F(SettingsScreen, MovesTheHighlightAndWrapsAround) {
    struct Case {
        Keys script;
        int selected;
    } cases[] = {
        {{keys::up}, 5},
        {{keys::left}, 5},
        {{keys::down}, 2},
        {{keys::right, keys::right}, 3},
        {Keys(5, keys::down), 1},
        {{keys::end, keys::down}, 1},
        {{keys::end}, 5},
        {{keys::down, keys::down, keys::home}, 1},
        {{keys::down, keys::f2, plainKey('x'), keys::esc, keys::tab, keys::f7}, 2},
    };
    for (const auto& c : cases) {
        // Reset before each case so every script starts from item 1.
        setup.selectedItem = 1;
        EXPECT_EQ(run(c.script), std::nullopt);
        EXPECT_EQ(setup.selectedItem, c.selected);
        EXPECT_EQ(highlightedItem(), c.selected);
        EXPECT_EQ(setup.settingsLines[0], "ON") << "no key but Enter acts";
    }
}

TEST_F(SettingsScreen, EnterStepsSoundsAndGraphicsMode) {
    struct Case {
        int item;
        std::string before;
        int enters;
        std::string after;
    } cases[] = {
        {1, "ON", 1, "OFF"},         {1, "OFF", 1, "ON"},          {1, "on", 1, "on"},
        {1, "ON ", 1, "ON "},        {2, "AUTO", 1, "CGA-HI RES"}, {2, "AUTO", 2, "EGA-VGA"},
        {2, "AUTO", 3, "HERC-MONO"}, {2, "AUTO", 4, "AUTO"},       {2, "EGA", 1, "EGA"},
    };
    const char* labels[] = {"Program Sounds........", "Graphics Mode........."};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Lines lines = sampleSettings;
        lines[c.item - 1] = c.before;
        writeSettings(lines);
        EXPECT_EQ(run(select(c.item) + Keys(c.enters, keys::enter)), std::nullopt);
        lines[c.item - 1] = c.after;
        EXPECT_EQ(Lines(setup.settingsLines.begin(), setup.settingsLines.end()), lines);
        const std::string shown = labels[c.item - 1] + c.after;
        // One cell more than the text is read and must be blank, so a shorter value leaves nothing
        // of the longer one: "ON" after "OFF" clears the last F.
        EXPECT_EQ(row(10 + c.item, 20, static_cast<int>(shown.size()) + 1), shown + " ");
        EXPECT_EQ(setup.selectedItem, c.item);
    }
}

TEST_F(SettingsScreen, EnterSwitchesTheColourScheme) {
    Lines lines = sampleSettings;  // custom colours WHITE, GREEN, CYAN, BROWN; DEFAULT in force
    EXPECT_EQ(run(select(3) + Keys{keys::enter}), std::nullopt);
    Lines custom = lines;
    custom[2] = "CUSTOM";
    custom[10] = "WHITE";  // border
    custom[14] = "GREEN";  // first plot
    custom[19] = "CYAN";   // second plot
    custom[12] = "BROWN";  // volume plot
    EXPECT_EQ(Lines(setup.settingsLines.begin(), setup.settingsLines.end()), custom);
    EXPECT_EQ(row(13, 20, 30), "Graphics Color........CUSTOM  ");

    settingsLineOf(11) = "LIGHTRED";
    terminal.keys = {keys::enter};
    // Called directly on the same state, so it continues from the CUSTOM lines without reloading
    // the file.
    runSettingsSelection(setup);
    EXPECT_EQ(Lines(setup.settingsLines.begin(), setup.settingsLines.end()), lines)
        << "back to the defaults, custom colours kept";

    // Values other than exactly DEFAULT or CUSTOM, including an empty line, make Enter change
    // nothing.
    for (const char* unknown : {"Default", "CUSTOM ", ""}) {
        lines[2] = unknown;
        writeSettings(lines);
        EXPECT_EQ(run(select(3) + Keys{keys::enter}), std::nullopt);
        EXPECT_EQ(Lines(setup.settingsLines.begin(), setup.settingsLines.end()), lines);
    }
}

TEST_F(SettingsScreen, EditorNameEntry) {
    // While the name is typed: the prompt over the old value, the name in white after it.
    EXPECT_EQ(run(select(4) + Keys{keys::enter} + typed("VI")), std::nullopt);
    EXPECT_EQ(row(14, 20, 49), "Text Editor...........Enter Editor Name: VI      ");
    // The prompt starts at column 42 in attribute 4. The typed "VI" at columns 61 and 62 is in 15,
    // and the rest of the field up to 67 stays in 4.
    for (int x = 42; x <= 67; ++x)
        EXPECT_EQ(attrAt(x, 14), x == 61 || x == 62 ? 15 : 4) << "column " << x;
    // Two characters typed from column 61 leave the cursor at 63, and it is shown while typing.
    EXPECT_EQ(whereX(console), 63);
    EXPECT_FALSE(cursorHidden(console));

    struct Case {
        const char* what;
        Keys entry;
        std::string name;
    } cases[] = {
        {"Enter", typed("VI") + Keys{keys::enter}, "VI"},
        {"F7", typed("JOE") + Keys{keys::f7}, "JOE"},
        {"cut to 12", typed("NOTEPADPLUSPLUS") + Keys{keys::enter}, "NOTEPADPLUSP"},
        {"Enter at once empties it", {keys::enter}, ""},
        {"F3 keeps the old name", typed("VI") + Keys{keys::f3}, "EDIT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(select(4) + Keys{keys::enter} + c.entry), std::nullopt);
        EXPECT_EQ(settingsLineOf(4), c.name);
        EXPECT_EQ(row(14, 20, 40),
                  ("Text Editor..........." + c.name).append(18 - c.name.size(), ' '));
        EXPECT_EQ(highlightedItem(), 4);
        EXPECT_FALSE(setup.saveRequested);
    }
}

TEST_F(SettingsScreen, AfterF5InTheEntryEnterNoLongerActs) {
    // F5 ends the entry and asks for a save. The later Enter on item 1 and on item 3 must leave
    // those lines alone, and the last F5 saves and quits.
    const Keys script = select(4) + Keys{keys::enter} + typed("VI") +
                        Keys{keys::f5,   keys::home, keys::enter, keys::f1, keys::enter,
                             keys::down, keys::down, keys::enter, keys::f5};
    const auto end = run(script);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exitStatus, 0);
    Lines expected = sampleSettings;
    expected[3] = "VI";
    EXPECT_EQ(savedSettings(), dosText(expected));
}

TEST_F(SettingsScreen, AfterF5InTheEntryEveryKeyRedraws) {
    EXPECT_EQ(run(select(4) + Keys{keys::enter} + typed("VI") + Keys{keys::f5, keys::up}),
              std::nullopt);
    EXPECT_TRUE(setup.saveRequested);
    // The prompt is gone: the whole screen was drawn again, with the new name.
    EXPECT_EQ(row(14, 20, 40), "Text Editor...........VI                ");
    // Up from item 4 moved the highlight to 3 on the redrawn screen.
    EXPECT_EQ(highlightedItem(), 3);
    EXPECT_TRUE(cursorHidden(console));
}

TEST_F(SettingsScreen, F1ShowsTheSettingsHelp) {
    writeHelpFile();
    // Item 2 is selected when F1 is pressed, and the help shown is the NC1 section down to its
    // 12th line.
    EXPECT_EQ(run({keys::down, keys::f1}), std::nullopt);
    EXPECT_TRUE(screenShows("Settings help 12"));
    EXPECT_FALSE(screenShows("Colours help"));
    // Exactly one pop-up window is open while help is shown.
    EXPECT_EQ(openWindowCount(setup.windows), 1);
}

TEST_F(SettingsScreen, HelpClosedWithEnterActsAsEnter) {
    EXPECT_EQ(run({keys::f1, keys::enter}), std::nullopt);
    // The Enter that closed help toggled Program Sounds from ON to OFF.
    EXPECT_EQ(settingsLineOf(1), "OFF");
    EXPECT_EQ(setup.activeScreen, 1);

    EXPECT_EQ(run({keys::home, keys::f1, keys::down}), std::nullopt);
    EXPECT_EQ(settingsLineOf(1), "ON");
    EXPECT_EQ(setup.selectedItem, 1) << "the key that closed help is no arrow any more";
    EXPECT_EQ(setup.currentKey, (KeyEvent{32, true}));
    EXPECT_EQ(highlightedItem(), 1);
    // Help is closed with no pop-up window left open.
    EXPECT_EQ(openWindowCount(setup.windows), 0);
}

// Where a click lands, from item 2: on an item's text it selects the item, and a double click
// acts as Enter there; on a key of the key line it acts as that key; anywhere else, nothing.
TEST_F(SettingsScreen, ClicksActWhereTheyLand) {
    enum class Then { nothing, help, quit, toggled };
    struct Case {
        KeyEvent click;
        int selected;
        Then then;
    };
    const Case cases[] = {
        {mouseClick(20, 13), 3, Then::nothing},
        {mouseClick(19, 13), 2, Then::nothing},  // left of the items
        {mouseClick(43, 11), 1, Then::nothing},  // the last character of "...ON"
        {mouseClick(44, 11), 2, Then::nothing},  // right of it
        {mouseClick(42, 15), 5, Then::nothing},
        {mouseClick(43, 15), 2, Then::nothing},
        {mouseClick(20, 16), 2, Then::nothing},  // below the last item
        {mouseClick(25, 13, Mouse::doubleClick), 3, Then::toggled},
        {mouseClick(4, 24), 2, Then::nothing},
        {mouseClick(5, 24), 2, Then::help},
        {mouseClick(13, 24), 2, Then::help},
        {mouseClick(14, 24), 2, Then::nothing},
        {mouseClick(30, 24), 2, Then::quit},
        {mouseClick(38, 24, Mouse::doubleClick), 2, Then::quit},
        {mouseClick(39, 24), 2, Then::nothing},
        {mouseClick(69, 24), 2, Then::quit},
        {mouseClick(70, 24), 2, Then::nothing},
        {mouseClick(5, 23), 2, Then::nothing},
    };
    for (const Case& c : cases) {
        const std::string where =
            std::to_string(c.click.column) + "," + std::to_string(c.click.row);
        writeSettings(sampleSettings);
        setup.selectedItem = 1;
        // Down first, so a click that selects nothing leaves item 2 selected.
        std::optional<ProgramEnd> end = run(Keys{keys::down, c.click});
        EXPECT_EQ(end.has_value(), c.then == Then::quit) << where;
        // A run that quit has no screen state left to check.
        if (c.then == Then::quit) continue;
        EXPECT_EQ(setup.selectedItem, c.selected) << where;
        EXPECT_EQ(screenShows("Help Screen"), c.then == Then::help) << where;
        EXPECT_EQ(settingsLineOf(3), c.then == Then::toggled ? "CUSTOM" : "DEFAULT") << where;
        // Only the selected item is highlighted.
        if (c.then != Then::help) {
            for (int k = 1; k <= 5; ++k) EXPECT_EQ(attrAt(20, 10 + k), k == c.selected ? 15 : 9);
        }
    }
}

// Clicks and wheel turns close the help window as keys other than Enter do: nothing acts after.
TEST_F(SettingsScreen, ClickClosesHelpAndActsOnNothing) {
    writeHelpFile();
    // The double click on item 3 only closes help: it neither selects item 3 nor toggles its
    // colour scheme.
    EXPECT_EQ(run(Keys{keys::f1, mouseClick(25, 13, Mouse::doubleClick)}), std::nullopt);
    EXPECT_FALSE(screenShows("Help Screen"));
    EXPECT_EQ(setup.selectedItem, 1);
    EXPECT_EQ(settingsLineOf(1), "ON");
}

// A double click acts exactly as Enter on the item clicked: the same screen, cursor and text
// attribute once the action runs (here the editor-name entry, waiting for its first key).
TEST_F(SettingsScreen, DoubleClickActsExactlyAsEnter) {
    // The same action by keys, by a click followed by a double click, and by a double click alone.
    const Keys ways[] = {select(4) + Keys{keys::enter},
                         Keys{mouseClick(25, 14), mouseClick(25, 14, Mouse::doubleClick)},
                         Keys{mouseClick(25, 14, Mouse::doubleClick)}};
    std::optional<Console> first;
    for (const Keys& way : ways) {
        // A fresh console, so each way draws the screen from the start.
        console = Console{};
        setup.selectedItem = 1;
        EXPECT_EQ(run(way), std::nullopt);
        EXPECT_EQ(row(14, 42, 18), "Enter Editor Name:");
        // Item 4's row is highlighted in 15 while the entry waits.
        EXPECT_EQ(attrAt(20, 14), 15);
        if (!first) {
            first = console;
            continue;
        }
        // The later ways are compared field by field with the console the first way left.
        EXPECT_EQ(console.colourPage, first->colourPage);
        EXPECT_EQ(console.cursorX, first->cursorX);
        EXPECT_EQ(console.cursorY, first->cursorY);
        EXPECT_EQ(console.textAttr, first->textAttr);
    }
}
