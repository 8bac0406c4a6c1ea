// vtwcfg in a terminal: the real bytes of the keys in the dialects terminals send, the screens
// as the user sees them (characters and colours), konphig.sys afterwards, and the terminal as
// it is left on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "tests/e2e/pty_session.h"
#include "tests/support/built_programs.h"

namespace {

// The bytes of the keys in one dialect.
struct Dialect {
    const char* name;
    const char* term;
    std::string up, down, left, right, home, end, f1, f3, f5, f7;
};

// xterm in keypad transmit mode (which the program turns on); cursor keys in normal mode with
// the function keys of vt220, PuTTY and screen; the Linux console; any terminal with Esc and a
// digit for the F-keys. The keys: up, down, left, right, home, end, F1, F3, F5, F7.
// clang-format off
const Dialect xterm{"xterm", "xterm-256color",
    "\x1bOA", "\x1bOB", "\x1bOD", "\x1bOC", "\x1bOH", "\x1bOF",
    "\x1bOP", "\x1bOR", "\x1b[15~", "\x1b[18~"};
const Dialect vt220{"xterm normal mode, vt220 F-keys", "xterm-256color",
    "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1b[1~", "\x1b[4~",
    "\x1b[11~", "\x1b[13~", "\x1b[15~", "\x1b[18~"};
const Dialect linuxConsole{"linux", "linux",
    "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1b[1~", "\x1b[4~",
    "\x1b[[A", "\x1b[[C", "\x1b[[E", "\x1b[18~"};
const Dialect escDigits{"esc digit", "xterm-256color",
    "\x1bOA", "\x1bOB", "\x1bOD", "\x1bOC", "\x1bOH", "\x1bOF",
    "\x1b" "1", "\x1b" "3", "\x1b" "5", "\x1b" "7"};
// clang-format on

// A terminal that terminfo does not know is taken for an xterm.
Dialect unknownTerminal() {
    Dialect d = xterm;
    d.name = "unknown terminal";
    d.term = "no-such-terminal";
    return d;
}

const std::string enter = "\r", backspace = "\x7f";

// xterm's mouse reports (SGR 1006): a press and release of the left button, two of them at once,
// and a turn of the wheel, at a 1-based column and row.
std::string mouseReport(int button, int column, int row, char final) {
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
           std::to_string(row) + final;
}
std::string click(int column, int row) {
    return mouseReport(0, column, row, 'M') + mouseReport(0, column, row, 'm');
}
std::string doubleClick(int column, int row) {
    return click(column, row) + click(column, row);
}
std::string wheel(bool up, int column, int row) {
    return mouseReport(up ? 64 : 65, column, row, 'M');
}

std::string examples(const char* name) {
    return readExample(name);
}

// konphig.sys as lines, without their CR LF.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(text.substr(start, end - start));
    return out;
}

std::string padded(std::string_view text, std::size_t width = 80) {
    std::string line(text);
    line.resize(width, ' ');
    return line;
}

const std::string titleBar = padded("                Varnock Tickers Workbench Setup Program");
const std::string keyLine =
    padded("    F1 = Help                F3 = quit              F5 = save changes");
const char* const settingsLabels[] = {"Program Sounds........", "Graphics Mode.........",
                                      "Graphics Color........", "Text Editor...........",
                                      "Go To Custom Color Menu"};
const char* const colourLabels[] = {"Border Color..........", "First Plot Color......",
                                    "Second Plot Color.....", "Volume Plot Color....."};

// One run of vtwcfg in a scratch directory holding a copy of the example konphig.sys.
class Vtwcfg {
  public:
    explicit Vtwcfg(const Dialect& dialect = xterm) {
        dir.write("konphig.sys", examples("konphig.sys"));
        options.program = fromEnvironment("VTWCFG");
        options.directory = dir.path;
        options.term = dialect.term;
    }
    void start() { session = std::make_unique<PtySession>(options); }
    // Starts it and waits until the settings screen stands, item 1 selected.
    void startOnSettingsScreen() {
        start();
        ASSERT_TRUE(waitForItem(1)) << "no settings screen";
    }

    const EmulatedTerminal& screen() const { return session->screen(); }
    void press(const std::string& key) { session->send(key); }
    bool waitFor(const std::function<bool()>& condition) { return session->waitUntil(condition); }
    bool waitForText(int column, int row, std::string_view text) {
        return session->waitForText(column, row, text);
    }
    // Until the settings screen (5 items) or the colour screen (4 items) stands with item
    // `item` (on row 10 + item) highlighted, and no other.
    bool waitForItem(int item, int count = 5) {
        const char* firstLabel = count == 5 ? settingsLabels[0] : colourLabels[0];
        return waitFor([&] {
            for (int k = 1; k <= count; ++k)
                if ((screen().attributeAt(20, 10 + k) == 15) != (k == item)) return false;
            // The key line is the last row a whole redraw writes.
            return screen().rowText(1, 1, 80) == titleBar &&
                   screen().rowText(11, 20, 22) == firstLabel &&
                   screen().rowText(24, 1, 80) == keyLine;
        });
    }
    bool waitForItemText(int item, std::string_view text) {
        return waitForText(20, 10 + item, padded(text, 61));
    }
    bool waitForExit() { return session->waitForExit(); }
    std::vector<std::string> settings() const { return lines(dir.read("konphig.sys")); }

    // The terminal as the program found it: modes, cursor, colours and the main screen.
    void expectTerminalGivenBack() const {
        termios modes = session->terminalModes();
        EXPECT_TRUE(modes.c_lflag & ICANON);
        EXPECT_TRUE(modes.c_lflag & ECHO);
        EXPECT_TRUE(modes.c_iflag & ICRNL);
        EXPECT_TRUE(screen().cursorVisible);
        // The emulator's own cursor shape, as it answered the question at the start.
        EXPECT_EQ(screen().cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
        EXPECT_EQ(screen().mouseReporting, VTERM_PROP_MOUSE_NONE);
        EXPECT_FALSE(screen().alternateScreen);
        EXPECT_TRUE(screen().ownColoursAt(1, 1));
        EXPECT_NE(screen().rowText(1), titleBar);
    }

    ScratchDirectory dir;
    SessionOptions options;
    std::unique_ptr<PtySession> session;
};

// Every cell of the screen, to see that a window gives back what it covered.
std::vector<std::pair<char32_t, int>> cells(const EmulatedTerminal& screen) {
    std::vector<std::pair<char32_t, int>> out;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            out.emplace_back(screen.charAt(column, row), screen.attributeAt(column, row));
    return out;
}

}  // namespace

TEST(VtwcfgOnTerminal, SettingsScreenAsTheUserSeesIt) {
    const Dialect unknown = unknownTerminal();
    for (const Dialect* dialect : {&xterm, &linuxConsole, &unknown}) {
        SCOPED_TRACE(dialect->name);
        Vtwcfg run(*dialect);
        run.startOnSettingsScreen();
        const EmulatedTerminal& screen = run.screen();
        EXPECT_EQ(screen.rowText(24), keyLine) << dialect->name;
        for (int column = 1; column <= 80; ++column) {
            EXPECT_EQ(screen.attributeAt(column, 1), 0x1E) << column;
            EXPECT_EQ(screen.attributeAt(column, 24), 0x1E) << column;
        }
        EXPECT_EQ(screen.rowText(4, 20, 34), "Use ↑↓. [Enter] toggles or selects");
        EXPECT_EQ(screen.attributeAt(24, 4), 3);
        const char* values[] = {"ON", "AUTO", "DEFAULT", "EDIT", ""};
        for (int k = 1; k <= 5; ++k) {
            EXPECT_EQ(screen.rowText(10 + k),
                      padded(std::string(19, ' ') + settingsLabels[k - 1] + values[k - 1]));
            EXPECT_EQ(screen.attributeAt(20, 10 + k), k == 1 ? 15 : 9);
        }
        EXPECT_EQ(screen.rowText(18, 10, 49), "You must restart the program to activate changes.");
        EXPECT_EQ(screen.attributeAt(10, 18), 15);
        EXPECT_EQ(screen.rowText(20), padded(""));
        EXPECT_EQ(screen.attributeAt(1, 20), 0x07);
        // The cursor is hidden, and stands where the program put it: after item 1.
        EXPECT_FALSE(screen.cursorVisible);
        EXPECT_EQ(screen.cursorRow(), 11);
        EXPECT_EQ(screen.cursorColumn(), 20 + 24);
        EXPECT_EQ(screen.alternateScreen, dialect != &linuxConsole);  // the console has none
        run.press(dialect->f3);
        ASSERT_TRUE(run.waitForExit());
        EXPECT_EQ(run.session->exitCode(), 0);
        run.expectTerminalGivenBack();
    }
}

TEST(VtwcfgOnTerminal, NavigationWrapsAroundInEveryDialect) {
    for (const Dialect* dialect : {&xterm, &vt220, &linuxConsole, &escDigits}) {
        SCOPED_TRACE(dialect->name);
        Vtwcfg run(*dialect);
        run.startOnSettingsScreen();
        const std::pair<const std::string*, int> steps[] = {
            {&dialect->up, 5},   {&dialect->down, 1},  {&dialect->end, 5},
            {&dialect->down, 1}, {&dialect->right, 2}, {&dialect->right, 3},
            {&dialect->left, 2}, {&dialect->home, 1},  {&dialect->left, 5},
        };
        for (auto [key, item] : steps) {
            run.press(*key);
            ASSERT_TRUE(run.waitForItem(item)) << "expected item " << item;
        }
        // F1 opens the help window (empty: there is no help file); an arrow closes it and moves
        // nothing.
        run.press(dialect->f1);
        ASSERT_TRUE(run.waitForText(10, 7, "╔═══════════════════════ Help Screen ════"));
        run.press(dialect->down);
        ASSERT_TRUE(run.waitFor([&] { return run.screen().rowText(7) == padded(""); }));
        ASSERT_TRUE(run.waitForItem(5));
        run.press(dialect->f3);
        ASSERT_TRUE(run.waitForExit());
        EXPECT_EQ(run.session->exitCode(), 0);
        EXPECT_EQ(run.dir.read("konphig.sys"), examples("konphig.sys"));
    }
}

TEST(VtwcfgOnTerminal, EnterActionsChangeTheSettingsAndF5SavesThem) {
    Vtwcfg run;
    run.startOnSettingsScreen();
    run.press(enter);
    ASSERT_TRUE(run.waitForItemText(1, "Program Sounds........OFF"));
    run.press(xterm.down);
    ASSERT_TRUE(run.waitForItem(2));
    for (const char* mode : {"CGA-HI RES", "EGA-VGA"}) {
        run.press(enter);
        ASSERT_TRUE(run.waitForItemText(2, std::string("Graphics Mode.........") + mode));
    }
    run.press(xterm.down + enter);
    ASSERT_TRUE(run.waitForItemText(3, "Graphics Color........CUSTOM"));
    EXPECT_TRUE(run.waitForItem(3));
    run.press(xterm.f5);
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.session->exitCode(), 0);
    run.expectTerminalGivenBack();
    std::vector<std::string> saved = run.settings();
    ASSERT_EQ(saved.size(), 20u);
    EXPECT_EQ(saved[0], "OFF");
    EXPECT_EQ(saved[1], "EGA-VGA");
    EXPECT_EQ(saved[2], "CUSTOM");
    // The custom colours came into force.
    EXPECT_EQ(saved[10], "WHITE");
    EXPECT_EQ(saved[14], "GREEN");
    EXPECT_EQ(saved[19], "CYAN");
    EXPECT_EQ(saved[12], "BROWN");
}

TEST(VtwcfgOnTerminal, EditorNameEntry) {
    Vtwcfg run;
    run.startOnSettingsScreen();
    run.press(xterm.up + xterm.up);
    ASSERT_TRUE(run.waitForItem(4));
    run.press(enter);
    ASSERT_TRUE(run.waitForText(42, 14, "Enter Editor Name:        "));
    const EmulatedTerminal& screen = run.screen();
    EXPECT_EQ(screen.attributeAt(42, 14), 4);
    // The cursor is visible where the prompt left it, until the first key.
    EXPECT_TRUE(run.waitFor([&] { return screen.cursorVisible && screen.cursorColumn() == 60; }));
    EXPECT_EQ(screen.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);

    // Backspace, as DEL or as ^H, rubs out; keys without meaning here change nothing.
    run.press("vix");
    ASSERT_TRUE(run.waitForText(61, 14, "vix"));
    run.press(backspace);
    ASSERT_TRUE(run.waitForText(61, 14, "vi "));
    run.press("\t\x1b" + xterm.up + xterm.f1 + "\x01" + "m\b" + "m");
    ASSERT_TRUE(run.waitForText(61, 14, "vim "));
    EXPECT_EQ(screen.attributeAt(61, 14), 15);
    EXPECT_EQ(screen.cursorColumn(), 64);
    // Twelve characters at most.
    run.press("-editor-name-too-long");
    ASSERT_TRUE(run.waitForText(61, 14, "vim-editor-n"));
    run.press(xterm.f7);  // ends the entry as Enter does
    ASSERT_TRUE(run.waitForItemText(4, "Text Editor...........vim-editor-n"));
    EXPECT_TRUE(run.waitForItem(4));

    // F3 ends an entry and keeps the name as it was.
    run.press(enter);
    ASSERT_TRUE(run.waitForText(42, 14, "Enter Editor Name:        "));
    run.press("emacs");
    ASSERT_TRUE(run.waitForText(61, 14, "emacs"));
    run.press(xterm.f3);
    ASSERT_TRUE(run.waitForItemText(4, "Text Editor...........vim-editor-n"));
    EXPECT_TRUE(run.waitForItem(4));

    // F5 ends the entry; the next F5 saves the name, after a plain Enter that no longer acts on
    // any item.
    run.press(enter);
    ASSERT_TRUE(run.waitForText(42, 14, "Enter Editor Name:        "));
    run.press("ed");
    ASSERT_TRUE(run.waitForText(61, 14, "ed"));
    run.press(xterm.f5);
    ASSERT_TRUE(run.waitForItemText(4, "Text Editor...........ed"));
    run.press(xterm.up + xterm.up + xterm.up + enter);
    ASSERT_TRUE(run.waitForItem(1));
    EXPECT_EQ(screen.rowText(11, 20, 25), "Program Sounds........ON ");
    run.press(xterm.f5);
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.session->exitCode(), 0);
    std::vector<std::string> saved = run.settings();
    ASSERT_EQ(saved.size(), 20u);
    EXPECT_EQ(saved[3], "ed");
    EXPECT_EQ(saved[0], "ON");
}

TEST(VtwcfgOnTerminal, CustomColourScreen) {
    Vtwcfg run;
    run.startOnSettingsScreen();
    run.press(xterm.end + enter);
    const char* values[] = {"WHITE", "GREEN", "CYAN", "BROWN"};
    ASSERT_TRUE(run.waitForItem(1, 4));
    const EmulatedTerminal& screen = run.screen();
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(screen.rowText(10 + k, 20, 30),
                  padded(std::string(colourLabels[k - 1]) + values[k - 1], 30));
    EXPECT_EQ(screen.rowText(15), padded(""));
    EXPECT_EQ(screen.rowText(18), padded(""));  // no restart notice here
    EXPECT_EQ(screen.rowText(24), keyLine);

    run.press(enter);
    ASSERT_TRUE(run.waitForText(20, 11, "Border Color..........BLUE "));
    run.press(xterm.up);
    ASSERT_TRUE(run.waitForItem(4, 4));
    run.press(enter + enter);
    ASSERT_TRUE(run.waitForText(20, 14, "Volume Plot Color.....MAGENTA "));
    // F3 goes back to the settings screen, item 5 still selected; nothing is saved.
    run.press(xterm.f3);
    ASSERT_TRUE(run.waitForItem(5));
    EXPECT_EQ(run.dir.read("konphig.sys"), examples("konphig.sys"));
    // Back on the colour screen, the item selected last is selected again.
    run.press(enter);
    ASSERT_TRUE(run.waitForItem(4, 4));
    run.press(xterm.f5);
    ASSERT_TRUE(run.waitForItem(5));
    run.press(xterm.f5);
    ASSERT_TRUE(run.waitForExit());
    std::vector<std::string> saved = run.settings();
    ASSERT_EQ(saved.size(), 20u);
    EXPECT_EQ(saved[5], "BLUE");
    EXPECT_EQ(saved[8], "MAGENTA");
    EXPECT_EQ(saved[10], "YELLOW");  // the colour in force is not touched
}

TEST(VtwcfgOnTerminal, HelpOnBothScreensFoundAlongPath) {
    Vtwcfg run;
    ASSERT_EQ(mkdir(run.dir.file("helpdir").c_str(), 0755), 0);
    run.dir.write("helpdir/vtwcfg.hlp", examples("vtwcfg.hlp"));
    run.options.environment = {"PATH=/nonexistent::" + run.dir.file("helpdir")};
    run.startOnSettingsScreen();
    const EmulatedTerminal& screen = run.screen();
    auto before = cells(screen);

    run.press(xterm.f1);
    ASSERT_TRUE(run.waitForText(11, 8, "THE SETTINGS SCREEN"));
    EXPECT_EQ(screen.rowText(7, 10, 61),
              "╔═══════════════════════ Help Screen ═══════════════════════╗");
    EXPECT_EQ(screen.rowText(20, 10, 61),
              "╚═══════════════════════════════════════════════════════════╝");
    EXPECT_EQ(screen.attributeAt(10, 7), 0x7E);
    EXPECT_EQ(screen.attributeAt(35, 7), 0x71);
    EXPECT_EQ(screen.attributeAt(11, 8), 0x70);
    EXPECT_EQ(screen.rowText(18, 11, 59),
              padded("Enter here closes help and acts on the highlighted item.", 59));
    EXPECT_EQ(screen.rowText(19, 11, 59), padded("", 59));
    // Closing with F1 (an extended key) gives the screen back cell for cell and acts on nothing.
    run.press(xterm.f1);
    bool givenBack = run.waitFor([&] { return cells(screen) == before; });
    auto after = cells(screen);
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i])
            ADD_FAILURE() << "cell " << i % 80 + 1 << "," << i / 80 + 1 << ": U+" << std::hex
                          << static_cast<int>(after[i].first) << " in " << after[i].second
                          << ", was U+" << static_cast<int>(before[i].first) << " in "
                          << before[i].second;
    ASSERT_TRUE(givenBack);

    // On the colour screen, its own section; a plain Enter that closes help steps the colour.
    run.press(xterm.end + enter);
    ASSERT_TRUE(run.waitForItem(1, 4));
    run.press(xterm.f1);
    ASSERT_TRUE(run.waitForText(11, 8, "THE CUSTOM COLOUR SCREEN"));
    run.press(enter);
    ASSERT_TRUE(run.waitForText(20, 11, "Border Color..........BLUE "));
    run.press(xterm.f3);
    ASSERT_TRUE(run.waitForItem(5));
    run.press(xterm.f3);
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.session->exitCode(), 0);
}

// A help file with Unix line ends, as an editor here writes it, shows its section as written.
TEST(VtwcfgOnTerminal, UnixTextHelpFile) {
    Vtwcfg run;
    std::string help = examples("vtwcfg.hlp");
    for (std::size_t at; (at = help.find("\r\n")) != std::string::npos;) help.replace(at, 2, "\n");
    run.dir.write("vtwcfg.hlp", help);
    run.startOnSettingsScreen();
    run.press(xterm.f1);
    ASSERT_TRUE(run.waitForText(11, 8, "THE SETTINGS SCREEN"));
    EXPECT_EQ(run.screen().rowText(18, 11, 59),
              padded("Enter here closes help and acts on the highlighted item.", 59));
    run.press(xterm.f3);
    run.press(xterm.f3);
    ASSERT_TRUE(run.waitForExit());
}

// Files copied from a DOS disk, in capitals: konphig.sys is read and saved under its own name
// (no second file beside it), and F1 shows VTWCFG.HLP.
TEST(VtwcfgOnTerminal, FilesNamedInCapitals) {
    Vtwcfg run;
    std::filesystem::rename(run.dir.file("konphig.sys"), run.dir.file("KONPHIG.SYS"));
    run.dir.write("VTWCFG.HLP", examples("vtwcfg.hlp"));
    run.options.environment = {"PATH=" + run.dir.file("nowhere")};
    run.startOnSettingsScreen();
    run.press(xterm.f1);
    ASSERT_TRUE(run.waitForText(11, 8, "THE SETTINGS SCREEN"));
    run.press(enter);  // closes help and toggles the sounds
    ASSERT_TRUE(run.waitForItemText(1, "Program Sounds........OFF"));
    run.press(xterm.f5);
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.session->exitCode(), 0);
    EXPECT_EQ(run.dir.names(), (std::vector<std::string>{"KONPHIG.SYS", "VTWCFG.HLP"}));
    EXPECT_EQ(lines(run.dir.read("KONPHIG.SYS")).at(0), "OFF");
}

TEST(VtwcfgOnTerminal, HelpWindowStaysEmptyWithoutAHelpFile) {
    if (std::filesystem::exists(INSTALLED_DATA_FOLDER "/vtwcfg.hlp"))
        GTEST_SKIP() << "an installed help file in " INSTALLED_DATA_FOLDER " would be shown";
    Vtwcfg run;
    run.options.environment = {"PATH=" + run.dir.file("nowhere")};
    run.startOnSettingsScreen();
    run.press(xterm.f1);
    ASSERT_TRUE(run.waitForText(10, 7, "╔═══════════════════════ Help Screen ════"));
    for (int row = 8; row <= 19; ++row) {
        EXPECT_EQ(run.screen().rowText(row, 11, 59), padded("", 59)) << row;
        EXPECT_EQ(run.screen().attributeAt(11, row), 0x70) << row;
    }
    // A plain Enter closes it and acts on the selected item.
    run.press(enter);
    ASSERT_TRUE(run.waitForItemText(1, "Program Sounds........OFF"));
    run.press(xterm.f3);
    ASSERT_TRUE(run.waitForExit());
}

TEST(VtwcfgOnTerminal, F5WithoutChangesSavesTheFileByteForByte) {
    Vtwcfg run;
    run.startOnSettingsScreen();
    run.press(xterm.f5);
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.session->exitCode(), 0);
    EXPECT_EQ(run.dir.read("konphig.sys"), examples("konphig.sys"));
    EXPECT_EQ(run.dir.names(), std::vector<std::string>{"konphig.sys"});
    run.expectTerminalGivenBack();
}

// A konphig.sys with Unix line ends, as any editor here writes it: all 20 settings are read, and
// F5 writes them back as DOS text.
TEST(VtwcfgOnTerminal, UnixTextSettingsKeepAllTwentyLines) {
    Vtwcfg run;
    std::string unixText = examples("konphig.sys");
    for (std::size_t at; (at = unixText.find("\r\n")) != std::string::npos;)
        unixText.replace(at, 2, "\n");
    run.dir.write("konphig.sys", unixText);
    run.startOnSettingsScreen();
    ASSERT_TRUE(run.waitForItemText(2, "Graphics Mode.........AUTO"));
    run.press(xterm.f5);
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.session->exitCode(), 0);
    EXPECT_EQ(run.dir.read("konphig.sys"), examples("konphig.sys"));
    EXPECT_EQ(run.settings().size(), 20u);
}

// A FIFO in konphig.sys's place waits for its writer; the first Ctrl-C ends the wait.
TEST(VtwcfgOnTerminal, CtrlCEndsTheWaitForAFifo) {
    Vtwcfg run;
    const std::string fifo = run.dir.file("konphig.sys");
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    run.start();
    // Once the program waits to read, a writer can open the FIFO; it then waits for bytes.
    int writer = -1;
    ASSERT_TRUE(run.waitFor([&] {
        writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer >= 0;
    }));
    run.press("\x03");
    bool ended = run.waitForExit();
    ::close(writer);
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.session->exitCode(), 128 + SIGINT);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    run.expectTerminalGivenBack();
}

TEST(VtwcfgOnTerminal, MissingSettingsFileIsARunTimeError) {
    for (bool errorsToPipe : {false, true}) {
        Vtwcfg run;
        std::remove(run.dir.file("konphig.sys").c_str());
        run.options.standardErrorToPipe = errorsToPipe;
        run.start();
        ASSERT_TRUE(run.waitForExit());
        EXPECT_EQ(run.session->exitCode(), 2);
        const std::string report = "Runtime error 002 at loadSettings konphig.sys.";
        if (errorsToPipe) {
            EXPECT_EQ(run.session->standardError(), report + "\n");
        } else {
            // Written after the terminal was given back: on the main screen, in its own colours.
            EXPECT_EQ(run.screen().rowText(1), padded(report));
            EXPECT_TRUE(run.screen().ownColoursAt(1, 1));
        }
        termios modes = run.session->terminalModes();
        EXPECT_TRUE(modes.c_lflag & ICANON);
        EXPECT_TRUE(modes.c_lflag & ECHO);
        EXPECT_TRUE(run.screen().cursorVisible);
        EXPECT_FALSE(run.screen().alternateScreen);
    }
}

TEST(VtwcfgOnTerminal, StopSignalsEndWithoutSaving) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        Vtwcfg run;
        run.startOnSettingsScreen();
        run.press(enter);
        ASSERT_TRUE(run.waitForItemText(1, "Program Sounds........OFF"));
        if (sig == SIGINT)
            run.press("\x03");  // Ctrl-C
        else
            run.session->signal(sig);
        ASSERT_TRUE(run.waitForExit());
        EXPECT_EQ(run.session->exitCode(), 128 + sig);
        EXPECT_EQ(run.dir.read("konphig.sys"), examples("konphig.sys"));
        run.expectTerminalGivenBack();
    }
}

// A crash (here a signal that stands for one; Ctrl-Backslash too) gives the terminal back before
// the program dies of it.
TEST(VtwcfgOnTerminal, CrashGivesTheTerminalBackFirst) {
    for (int sig : {SIGSEGV, SIGABRT, SIGQUIT}) {
        SCOPED_TRACE(sig);
        Vtwcfg run;
        run.startOnSettingsScreen();
        if (sig == SIGQUIT)
            run.press("\x1c");  // Ctrl-Backslash
        else
            run.session->signal(sig);
        ASSERT_TRUE(run.waitForExit());
        // It dies of the signal; in a sanitizer build the sanitizer's report ends it instead.
        int code = run.session->exitCode();
        EXPECT_TRUE(code == -sig || code == 1) << code;
        EXPECT_EQ(run.dir.read("konphig.sys"), examples("konphig.sys"));
        run.expectTerminalGivenBack();
    }
}

// The notice names the terminal's size and the size needed, and says how to leave. Once the
// terminal is large enough, the cells beyond 80 x 25 are blank on black, not in the terminal's
// own colours.
TEST(VtwcfgOnTerminal, SmallTerminalShowsANoticeUntilResized) {
    Vtwcfg run;
    run.options.columns = 40;
    run.options.rows = 20;
    run.start();
    ASSERT_TRUE(run.waitForText(1, 1, padded("The terminal is 40x20; vtwcfg needs at", 40)));
    EXPECT_EQ(run.screen().rowText(2), "least 80x25. Make it larger, or press F3");
    EXPECT_EQ(run.screen().rowText(3), padded("or Ctrl-C to quit without saving.", 40));
    EXPECT_EQ(run.screen().rowText(4), padded("", 40));
    // Still one row short.
    run.session->resize(80, 24);
    ASSERT_TRUE(run.waitForText(
        1, 1,
        padded("The terminal is 80x24; vtwcfg needs at least 80x25. Make it larger, or press F3")));
    EXPECT_EQ(run.screen().rowText(2), padded("or Ctrl-C to quit without saving."));
    run.session->resize(100, 30);
    ASSERT_TRUE(run.waitForItem(1));
    EXPECT_EQ(run.screen().rowText(11, 20, 25), "Program Sounds........ON ");
    for (int row = 1; row <= 30; ++row)
        for (int column = row <= 25 ? 81 : 1; column <= 100; ++column) {
            ASSERT_EQ(run.screen().charAt(column, row), U' ') << column << "," << row;
            ASSERT_EQ(run.screen().attributeAt(column, row), 0x07) << column << "," << row;
            ASSERT_FALSE(run.screen().ownColoursAt(column, row)) << column << "," << row;
        }
    run.press(xterm.f3);
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.session->exitCode(), 0);
}

// F3 on the notice quits without saving, with status 0, as on the settings screen; other keys
// typed there are dropped.
TEST(VtwcfgOnTerminal, F3LeavesTheSmallTerminalNoticeWithoutSaving) {
    for (const Dialect* dialect : {&xterm, &escDigits, &linuxConsole}) {
        SCOPED_TRACE(dialect->name);
        Vtwcfg run(*dialect);
        run.options.columns = 60;
        run.options.rows = 20;
        run.start();
        ASSERT_TRUE(run.waitForText(1, 2, "larger, or press F3 or Ctrl-C to quit without saving."));
        run.press(enter + dialect->f5 + dialect->f3);
        ASSERT_TRUE(run.waitForExit());
        EXPECT_EQ(run.session->exitCode(), 0);
        EXPECT_EQ(run.dir.read("konphig.sys"), examples("konphig.sys"));
        run.expectTerminalGivenBack();
    }
}

// Ctrl-Z under a shell with job control: the terminal is given back while the program is
// stopped, and `fg` brings its screen back as it was.
TEST(VtwcfgOnTerminal, CtrlZSuspendsAndFgResumes) {
    Vtwcfg run;
    run.options.program = "/bin/bash";
    run.options.arguments = {"--norc", "--noprofile", "-c",
                             "set -m; \"$0\"; echo STOPPED; read line; fg",
                             fromEnvironment("VTWCFG")};
    run.startOnSettingsScreen();
    run.press(xterm.down);
    ASSERT_TRUE(run.waitForItem(2));
    auto before = cells(run.screen());
    run.press("\x1a");  // Ctrl-Z
    ASSERT_TRUE(
        run.waitFor([&] { return run.session->output().find("STOPPED") != std::string::npos; }));
    run.expectTerminalGivenBack();
    run.press("\r");
    ASSERT_TRUE(run.waitFor([&] { return cells(run.screen()) == before; }));
    EXPECT_TRUE(run.screen().alternateScreen);
    EXPECT_NE(run.screen().mouseReporting, VTERM_PROP_MOUSE_NONE);
    run.press(xterm.down);
    ASSERT_TRUE(run.waitForItem(3));
    run.press(xterm.f3);
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.session->exitCode(), 0);
}

TEST(VtwcfgOnTerminal, CtrlCLeavesTheSmallTerminalNoticeWithoutSaving) {
    Vtwcfg run;
    run.options.columns = 60;
    run.options.rows = 20;
    run.start();
    ASSERT_TRUE(run.waitForText(1, 2, "larger, or press F3 or Ctrl-C to quit without saving."));
    run.press("\x03");
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.session->exitCode(), 128 + SIGINT);
    EXPECT_EQ(run.dir.read("konphig.sys"), examples("konphig.sys"));
    run.expectTerminalGivenBack();
}

TEST(VtwcfgOnTerminal, MouseSelectsAndActs) {
    Vtwcfg run;
    run.dir.write("vtwcfg.hlp", examples("vtwcfg.hlp"));
    run.startOnSettingsScreen();
    const EmulatedTerminal& screen = run.screen();
    EXPECT_NE(screen.mouseReporting, VTERM_PROP_MOUSE_NONE);
    // A click on an item selects it; the wheel moves the selection; beside an item's text a
    // click does nothing.
    run.press(click(30, 13));
    ASSERT_TRUE(run.waitForItem(3));
    run.press(wheel(false, 30, 13));
    ASSERT_TRUE(run.waitForItem(4));
    run.press(wheel(true, 1, 1) + wheel(true, 1, 1) + click(70, 11) + click(19, 11));
    ASSERT_TRUE(run.waitForItem(2));
    // A double click acts as Enter on the item.
    run.press(doubleClick(22, 11));
    ASSERT_TRUE(run.waitForItemText(1, "Program Sounds........OFF"));
    ASSERT_TRUE(run.waitForItem(1));
    // "F1 = Help" opens help; any click closes it and acts on nothing.
    run.press(click(9, 24));
    ASSERT_TRUE(run.waitForText(11, 8, "THE SETTINGS SCREEN"));
    run.press(click(20, 11));
    ASSERT_TRUE(run.waitFor([&] { return screen.rowText(7) == padded(""); }));
    ASSERT_TRUE(run.waitForItem(1));
    EXPECT_EQ(screen.rowText(11, 20, 26), "Program Sounds........OFF ");
    // Clicks are ignored in the editor-name entry.
    run.press(doubleClick(20, 14));
    ASSERT_TRUE(run.waitForText(42, 14, "Enter Editor Name:        "));
    run.press(click(20, 11) + "vi" + doubleClick(20, 12) + click(5, 24) + "m" + enter);
    ASSERT_TRUE(run.waitForItemText(4, "Text Editor...........vim"));
    // On the colour screen: "F3 = quit" leads back.
    run.press(doubleClick(25, 15));
    ASSERT_TRUE(run.waitForItem(1, 4));
    run.press(doubleClick(21, 12));
    ASSERT_TRUE(run.waitForText(20, 12, "First Plot Color......CYAN "));
    run.press(click(31, 24));
    ASSERT_TRUE(run.waitForItem(5));
    // "F5 = save changes" saves and quits.
    run.press(click(60, 24));
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.session->exitCode(), 0);
    run.expectTerminalGivenBack();
    std::vector<std::string> saved = run.settings();
    ASSERT_EQ(saved.size(), 20u);
    EXPECT_EQ(saved[0], "OFF");
    EXPECT_EQ(saved[3], "vim");
    EXPECT_EQ(saved[6], "CYAN");
}

// The answers to the cursor position requests at start: where the frame character took two
// columns, frames come from the line-drawing set and the arrows as ASCII, and where that set is
// drawn wide too, the frames as ASCII; an answer that does not come is taken as narrow, and one
// that comes late is no key.
TEST(VtwcfgOnTerminal, WideFramesFallBack) {
    struct Case {
        const char* name;
        std::vector<std::string> answers;  // to the first request, and to a second
        bool late;
        const char* hint;
        const char* frame;  // columns 10 to 12 and 70 of row 7
    };
    const std::string wide = "\x1b[1;3R", narrow = "\x1b[1;2R";
    const Case cases[] = {
        {"wide, then narrow", {wide, narrow}, false, "Use ^v.", "┌──┐"},
        {"wide twice", {wide, wide}, false, "Use ^v.", "+--+"},
        {"narrow", {narrow}, false, "Use ↑↓.", "╔══╗"},
        {"no answer, then a late one", {wide}, true, "Use ↑↓.", "╔══╗"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vtwcfg run;
        run.options.answerQueries = false;
        run.start();
        // Typed before the first answer: kept.
        run.press(xterm.down);
        for (std::size_t i = 0; i < c.answers.size() && !c.late; ++i) {
            ASSERT_TRUE(run.session->waitUntil([&] {
                const std::string& out = run.session->output();
                std::size_t requests = 0;
                for (auto at = out.find("\x1b[6n"); at != std::string::npos;
                     at = out.find("\x1b[6n", at + 1))
                    ++requests;
                return requests > i;
            }));
            run.press(c.answers[i]);
        }
        ASSERT_TRUE(run.waitForItem(2));
        run.press(c.late ? c.answers[0] + xterm.f1 : xterm.f1);
        ASSERT_TRUE(run.waitFor([&] { return run.screen().rowText(20, 70, 1) != " "; }));
        EXPECT_EQ(run.screen().rowText(7, 10, 3) + run.screen().rowText(7, 70, 1), c.frame);
        EXPECT_EQ(run.screen().rowText(4, 20, 7), c.hint);
        // The help window took the F1, not an answer: an arrow closes it and moves nothing.
        run.press(xterm.down);
        ASSERT_TRUE(run.waitFor([&] { return run.screen().rowText(7) == padded(""); }));
        ASSERT_TRUE(run.waitForItem(2));
        run.press(xterm.f3);
        ASSERT_TRUE(run.waitForExit());
        EXPECT_EQ(run.session->exitCode(), 0);
    }
}

namespace {

std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// vtwcfg started by a shell that first sets the user's cursor: a steady bar.
void startWithUsersCursor(Vtwcfg& run) {
    run.options.program = "/bin/sh";
    run.options.arguments = {"-c", "printf '\\033[6 q'; exec \"$0\"", fromEnvironment("VTWCFG")};
    run.start();
}

bool usersCursor(const EmulatedTerminal& screen) {
    return screen.cursorShape == VTERM_PROP_CURSORSHAPE_BAR_LEFT && !screen.cursorBlinking;
}

}  // namespace

// The cursor style is asked just before the cursor position at the start. A terminal that
// answers gets the PC's blinking underline while the program runs, and the style it answered
// back on every way out.
TEST(VtwcfgOnTerminal, AnsweredCursorStyleIsGivenBackOnEveryWayOut) {
    enum class Way { f3, f5, ctrlC, sigterm, sighup, crash, errorStop };
    const std::pair<Way, const char*> ways[] = {
        {Way::f3, "F3"},
        {Way::f5, "F5"},
        {Way::ctrlC, "Ctrl-C"},
        {Way::sigterm, "SIGTERM"},
        {Way::sighup, "SIGHUP"},
        {Way::crash, "crash"},
        {Way::errorStop, "run-time error"},
    };
    for (auto [way, name] : ways) {
        SCOPED_TRACE(name);
        Vtwcfg run;
        startWithUsersCursor(run);
        ASSERT_TRUE(run.waitForItem(1));
        const std::string& out = run.session->output();
        std::size_t question = out.find("\x1bP$q q\x1b\\");
        ASSERT_NE(question, std::string::npos);
        EXPECT_LT(question, out.find("\x1b[6n"));
        EXPECT_EQ(count(out, "\x1bP$q"), 1u);
        // The editor-name entry shows the cursor: the PC's underline.
        run.press(xterm.up + xterm.up + enter);
        ASSERT_TRUE(run.waitFor([&] {
            return run.screen().cursorVisible &&
                   run.screen().cursorShape == VTERM_PROP_CURSORSHAPE_UNDERLINE &&
                   run.screen().cursorBlinking;
        }));
        run.press(xterm.f3);
        ASSERT_TRUE(run.waitForItem(4));
        int status = 0;
        switch (way) {
            case Way::f3:
                run.press(xterm.f3);
                break;
            case Way::f5:
                run.press(xterm.f5);
                break;
            case Way::ctrlC:
                run.press("\x03");
                status = 128 + SIGINT;
                break;
            case Way::sigterm:
                run.session->signal(SIGTERM);
                status = 128 + SIGTERM;
                break;
            case Way::sighup:
                run.session->signal(SIGHUP);
                status = 128 + SIGHUP;
                break;
            case Way::crash:
                run.session->signal(SIGSEGV);
                status = -SIGSEGV;
                break;
            case Way::errorStop:
                // konphig.sys has become a directory: the save fails with error 5.
                std::filesystem::remove(run.dir.file("konphig.sys"));
                std::filesystem::create_directory(run.dir.file("konphig.sys"));
                run.press(xterm.f5);
                status = 5;
                break;
        }
        ASSERT_TRUE(run.waitForExit());
        // A sanitizer's report ends a crash with status 1 instead.
        if (way != Way::crash || run.session->exitCode() != 1) {
            EXPECT_EQ(run.session->exitCode(), status);
        }
        EXPECT_TRUE(usersCursor(run.screen()));
        EXPECT_TRUE(run.screen().cursorVisible);
    }
}

// Ctrl-Z gives the answered style back while the program is stopped; `fg` brings the underline
// back with the screen.
TEST(VtwcfgOnTerminal, AnsweredCursorStyleIsGivenBackOnCtrlZ) {
    Vtwcfg run;
    run.options.program = "/bin/bash";
    run.options.arguments = {"--norc", "--noprofile", "-c",
                             "printf '\\033[6 q'; set -m; \"$0\"; echo STOPPED; read line; fg",
                             fromEnvironment("VTWCFG")};
    run.startOnSettingsScreen();
    run.press(xterm.up + xterm.up + enter);
    ASSERT_TRUE(run.waitForText(42, 14, "Enter Editor Name:        "));
    ASSERT_TRUE(
        run.waitFor([&] { return run.screen().cursorShape == VTERM_PROP_CURSORSHAPE_UNDERLINE; }));
    run.press("\x1a");
    ASSERT_TRUE(
        run.waitFor([&] { return run.session->output().find("STOPPED") != std::string::npos; }));
    EXPECT_TRUE(usersCursor(run.screen()));
    run.press("\r");
    ASSERT_TRUE(run.waitForText(42, 14, "Enter Editor Name:        "));
    ASSERT_TRUE(run.waitFor([&] {
        return run.screen().cursorVisible &&
               run.screen().cursorShape == VTERM_PROP_CURSORSHAPE_UNDERLINE;
    }));
    run.press(enter + xterm.f3);
    ASSERT_TRUE(run.waitForExit());
    EXPECT_TRUE(usersCursor(run.screen()));
}

// A terminal that does not answer the style question (it answers the cursor position, as every
// terminal does): no shape is ever set, and the start waits no longer than for that answer.
TEST(VtwcfgOnTerminal, UnansweredCursorStyleSetsNoShape) {
    Vtwcfg run;
    run.options.answerQueries = false;
    startWithUsersCursor(run);
    ASSERT_TRUE(run.session->waitUntil(
        [&] { return run.session->output().find("\x1b[6n") != std::string::npos; }));
    run.press("\x1b[1;2R");
    ASSERT_TRUE(run.waitForItem(1));
    run.press(xterm.up + xterm.up + enter);
    ASSERT_TRUE(run.waitFor([&] { return run.screen().cursorVisible; }));
    EXPECT_TRUE(usersCursor(run.screen()));
    run.press("vi" + enter + xterm.f3);
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.session->exitCode(), 0);
    EXPECT_TRUE(usersCursor(run.screen()));
    // Past the shell's own setting of the user's cursor.
    EXPECT_FALSE(setsCursorShape(run.session->output().substr(std::string("\x1b[6 q").size())));
}

// On a terminal that ignores the alternate screen (GNU screen without altscreen, the Linux
// console), every way out, Ctrl-Z too, leaves a clear screen with the cursor at the top-left,
// never the settings screen with the prompt in its middle.
TEST(VtwcfgOnTerminal, LeavesAClearScreenWithoutAnAlternateScreen) {
    const std::pair<std::string, const char*> ways[] = {
        {xterm.f3, "F3"}, {xterm.f5, "F5"}, {"\x03", "Ctrl-C"}, {"\x1a", "Ctrl-Z"}};
    for (const auto& [key, name] : ways) {
        SCOPED_TRACE(name);
        Vtwcfg run;
        run.options.alternateScreen = false;
        bool suspend = key == "\x1a";
        if (suspend) {
            run.options.program = "/bin/bash";
            run.options.arguments = {"--norc", "--noprofile", "-c",
                                     "set -m; \"$0\"; read line; fg; echo ENDED",
                                     fromEnvironment("VTWCFG")};
        }
        run.startOnSettingsScreen();
        run.press(xterm.down);
        ASSERT_TRUE(run.waitForItem(2));
        run.press(key);
        if (suspend) {
            // The shell's report of the stopped job comes at the top of a clear screen, after
            // the line end it writes first.
            ASSERT_TRUE(run.waitFor(
                [&] { return run.screen().rowText(2).find("Stopped") != std::string::npos; }));
        } else {
            ASSERT_TRUE(run.waitForExit());
        }
        for (int row = 1; row <= 25; ++row) {
            if (row != 2 || !suspend) {
                EXPECT_EQ(run.screen().rowText(row), padded("")) << row;
            }
        }
        EXPECT_TRUE(run.screen().ownColoursAt(1, 12));
        if (!suspend) continue;
        // `fg` draws the screen again as it was.
        run.press("\r");
        ASSERT_TRUE(run.waitForItem(2));
        run.press(xterm.f3);
        // Only the shell's last word stands on the screen: where the terminal's leaving of the
        // alternate screen put the cursor back.
        auto ended = [&] {
            int rows = 0;
            for (int row = 1; row <= 25; ++row)
                if (run.screen().rowText(row) != padded("")) {
                    if (run.screen().rowText(row) != padded("ENDED")) return false;
                    ++rows;
                }
            return rows == 1;
        };
        EXPECT_TRUE(run.waitFor(ended));
    }
}

// A double click acts exactly as Enter, the highlight included: the same screen, cell for cell.
TEST(VtwcfgOnTerminal, DoubleClickActsExactlyAsEnter) {
    std::vector<std::pair<char32_t, int>> screens[2];
    int cursor[2][2];
    for (int i = 0; i < 2; ++i) {
        Vtwcfg run;
        run.startOnSettingsScreen();
        run.press(i == 0 ? xterm.up + xterm.up + enter : doubleClick(25, 14));
        ASSERT_TRUE(run.waitForText(42, 14, "Enter Editor Name:        "));
        ASSERT_TRUE(run.waitFor([&] { return run.screen().cursorVisible; }));
        EXPECT_EQ(run.screen().attributeAt(20, 14), 15);
        screens[i] = cells(run.screen());
        cursor[i][0] = run.screen().cursorColumn();
        cursor[i][1] = run.screen().cursorRow();
        run.press(enter + xterm.f3);
        ASSERT_TRUE(run.waitForExit());
    }
    EXPECT_EQ(screens[0], screens[1]);
    EXPECT_EQ(cursor[0][0], cursor[1][0]);
    EXPECT_EQ(cursor[0][1], cursor[1][1]);
}

// Bracketed paste is on while the program runs: a paste goes into the editor-name entry as typed,
// its line ends dropped, up to the field's limit; anywhere else it is ignored.
TEST(VtwcfgOnTerminal, PasteGoesOnlyIntoTheEditorNameEntry) {
    auto paste = [](std::string_view text) {
        return "\x1b[200~" + std::string(text) + "\x1b[201~";
    };
    Vtwcfg run;
    run.startOnSettingsScreen();
    const std::string& out = run.session->output();
    EXPECT_NE(out.find("\x1b[?2004h"), std::string::npos);
    // On the settings screen: no Enter acts, no F-key, nothing.
    run.press(paste("\r\n" + xterm.f3 + "x\r") + xterm.down);
    ASSERT_TRUE(run.waitForItem(2));
    EXPECT_EQ(run.screen().rowText(11, 20, 25), "Program Sounds........ON ");
    run.press(xterm.down + xterm.down + enter);
    ASSERT_TRUE(run.waitForText(42, 14, "Enter Editor Name:        "));
    run.press(paste("joe\nxyz\n"));
    ASSERT_TRUE(run.waitForText(61, 14, "joexyz "));
    EXPECT_TRUE(run.waitFor([&] { return run.screen().cursorColumn() == 67; }));
    run.press(paste("\t0123456789\r\n"));
    ASSERT_TRUE(run.waitForText(61, 14, "joexyz012345 "));
    run.press(enter);
    ASSERT_TRUE(run.waitForItemText(4, "Text Editor...........joexyz012345"));
    // The help window is not closed by a paste.
    run.press(xterm.f1);
    ASSERT_TRUE(run.waitForText(10, 7, "╔═══════════════════════ Help Screen ════"));
    run.press(paste("a\r") + xterm.down);
    ASSERT_TRUE(run.waitFor([&] { return run.screen().rowText(7) == padded(""); }));
    ASSERT_TRUE(run.waitForItem(4));  // the Down closed it, and moved nothing
    run.press(xterm.f5);
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.session->exitCode(), 0);
    EXPECT_EQ(run.settings()[3], "joexyz012345");
    EXPECT_GT(out.rfind("\x1b[?2004l"), out.rfind("\x1b[?2004h"));
}
