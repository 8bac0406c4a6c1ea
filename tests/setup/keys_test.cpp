/*
 * Tests editTextField, the one-line text entry. The fixture fills row 14 with dots and sets text
 * attribute 15. It loads a key script into the scripted terminal and places the field with
 * entryColumn and entryRow. Each case then checks the returned text, which is nullopt on F3, and
 * what was echoed on the row. It also checks where entryColumn and the cursor ended, the key left
 * in currentKey, and whether F5 set saveRequested.
 */
#include "setup/keys.h"

#include "tests/setup/setup_fixture.h"

namespace {

// The row the field is placed on; prepare covers it with dots so the cells the field writes,
// blanks included, can be told apart.
constexpr int entryRow = 14;
constexpr uint8_t typedAttr = 15;

class TextEntry : public SetupTest {
  protected:
    void SetUp() override {
        SetupTest::SetUp();
        prepare();
    }
    // Something on the row, so that blanks written by the field show.
    void prepare() {
        // Writing all 80 columns from column 1 wraps the cursor to column 1 of row 15, which is
        // where the cursor checks expect it when no key moved it.
        setTextMode(console, 3);
        gotoXY(console, 1, entryRow);
        writeText(console, std::string(screenColumns, '.'));
        // Set after the dots are written, so the dots keep the mode's normal attribute while typed
        // characters take 15.
        console.textAttr = typedAttr;
        // Cases reuse one setup, so the flag F5 sets must be cleared before each.
        setup.saveRequested = false;
    }
    // With the default column 61 and maxLen 13 the field holds at most 12 characters, ending at
    // column 73. The result and the entryColumn that editTextField leaves behind are what the
    // tests check.
    std::optional<std::string> edit(const Keys& script, int column = 61, int maxLen = 13) {
        terminal.keys.assign(script.begin(), script.end());
        setup.entryColumn = static_cast<uint8_t>(column);
        setup.entryRow = entryRow;
        return editTextField(setup, maxLen);
    }
};

}  // namespace

TEST_F(TextEntry, TypingRubbingOutAndEnding) {
    struct Case {
        const char* what;
        Keys script;
        std::optional<std::string> text;
        std::string screen;  // row 14 from column 61 to 80
        int column;          // entryColumn afterwards
        KeyEvent last;
    } cases[] = {
        {"limit is maxLen - 1", typed("ABCDEFGHIJKLMNO") + Keys{keys::enter}, "ABCDEFGHIJKL",
         "ABCDEFGHIJKL........", 73, keys::enter},
        {"Enter at once", {keys::enter}, "", "....................", 61, keys::enter},
        {"Backspace at the start", Keys{keys::backspace} + typed("AB") + Keys{keys::enter}, "AB",
         "AB..................", 63, keys::enter},
        {"Backspace after three",
         typed("ABC") + Keys{keys::backspace} + typed("X") + Keys{keys::enter}, "ABX",
         "ABX.................", 64, keys::enter},
        {"rubbed out to empty", typed("AB") + Keys{keys::backspace, keys::backspace, keys::enter},
         "", "  ..................", 61, keys::enter},
        {"a blank is stored", typed(" A B") + Keys{keys::enter}, " A B", " A B................", 65,
         keys::enter},
        {"F7 ends like Enter", typed("VI") + Keys{keys::f7}, "VI", "VI..................", 63,
         keys::f7},
        {"F3 gives no text", typed("AB") + Keys{keys::f3}, std::nullopt, "AB..................", 63,
         keys::f3},
        {"F5 blanks ten", typed("EDIT") + Keys{keys::f5}, "EDIT", "EDIT          ......", 65,
         keys::f5},
    };
    // prepare runs again for each case because the previous case left typed text, a moved cursor
    // and possibly saveRequested behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        EXPECT_EQ(edit(c.script), c.text);
        EXPECT_EQ(row(entryRow, 61, 20), c.screen);
        EXPECT_EQ(row(entryRow, 1, 60), std::string(60, '.'));
        // entryColumn ends one past the last character kept: "ABC", Backspace, "X" leaves three
        // characters from 61, so 64. Rubbing out to empty brings it back to 61 but leaves two
        // blanks on the row.
        EXPECT_EQ(setup.entryColumn, c.column);
        // The cursor stays where it was until a key has a screen step.
        const bool moved = c.script.size() > 1;
        EXPECT_EQ(whereX(console), moved ? c.column : 1);
        EXPECT_EQ(whereY(console), moved ? entryRow : entryRow + 1);
        EXPECT_EQ(setup.currentKey, c.last);
        EXPECT_EQ(setup.saveRequested, c.last == keys::f5);
    }
}

TEST_F(TextEntry, EchoesInTheAttributeInForce) {
    edit(typed("AB") + Keys{keys::enter});
    EXPECT_EQ(attrAt(61, entryRow), typedAttr);
    EXPECT_EQ(attrAt(62, entryRow), typedAttr);
}

TEST_F(TextEntry, KeysWithoutMeaningChangeNothing) {
    const Console before = console;
    const Keys ignored = {keys::esc,
                          keys::tab,
                          keys::shiftTab,
                          keys::up,
                          keys::down,
                          keys::left,
                          keys::right,
                          keys::f1,
                          keys::f2,
                          keys::home,
                          plainKey('\x01'),
                          KeyEvent{127, false},
                          KeyEvent{200, false},
                          keys::backspace};
    // F3 ends the entry only after every ignored key has been read, so none of them may have
    // changed the page, the cursor or entryColumn. That includes Backspace at the start, where
    // there is nothing to rub out.
    EXPECT_EQ(edit(ignored + Keys{keys::f3}), std::nullopt);
    EXPECT_EQ(console.colourPage, before.colourPage);
    EXPECT_EQ(console.cursorX, before.cursorX);
    EXPECT_EQ(console.cursorY, before.cursorY);
    EXPECT_EQ(setup.entryColumn, 61);
    EXPECT_FALSE(setup.saveRequested);
}

TEST_F(TextEntry, PilesUpAtColumn78) {
    // Room for 12 characters from column 70: the 9th to 12th are all written at column 78.
    EXPECT_EQ(edit(typed("ABCDEFGHIJKL") + Keys{keys::enter}, 70), "ABCDEFGHIJKL");
    // Columns 70 to 77 hold A to H; I, J, K and L each overwrite column 78, so L shows there and
    // columns 79 and 80 keep their dots.
    EXPECT_EQ(row(entryRow, 70, 11), "ABCDEFGHL..");
    EXPECT_EQ(setup.entryColumn, 78);
    EXPECT_EQ(whereX(console), 78);
}

// Pasted characters go in as typed, up to the limit; a pasted control code (a line end, say),
// which the key decoder never delivers, would still not act. Only the entry takes a paste: the
// other key readers pass it over.
TEST_F(TextEntry, PasteGoesInAsTyped) {
    Keys pasted;
    for (char c : std::string("vi m-editor-name")) pasted.push_back(pastedKey(c));
    const Keys controls = {pastedKey(charCode::enter), pastedKey(charCode::backspace),
                           pastedKey(charCode::esc)};
    // The 16 pasted characters are cut to the 12-character limit. The pasted Enter, Backspace and
    // Esc before and after them neither end the entry nor rub anything out; only the final real
    // Enter ends it.
    EXPECT_EQ(edit(controls + pasted + controls + Keys{keys::enter}), "vi m-editor-");
    EXPECT_EQ(row(entryRow, 61, 14), "vi m-editor-..");
    EXPECT_EQ(setup.entryColumn, 73);

    // readKeyEvent skips both the pasted 'x' and the pasted line end and returns the F3 after
    // them.
    terminal.keys = {pastedKey('x'), pastedKey(charCode::enter), keys::f3};
    readKeyEvent(setup, setup.currentKey);
    EXPECT_EQ(setup.currentKey, keys::f3);
}
