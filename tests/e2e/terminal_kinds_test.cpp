// Both programs on terminals of every kind: one that cannot place the cursor, a locale whose
// character set is not UTF-8, the xterm family's colours, the Linux console, and the cursor
// shape that they leave.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/pty_session.h"
#include "tests/support/built_programs.h"

namespace {

std::string examples(const char* name) {
    return readExample(name);
}

SessionOptions program(const char* name, const ScratchDirectory& dir,
                       std::vector<std::string> arguments = {}) {
    SessionOptions options;
    options.program = fromEnvironment(name);
    options.arguments = std::move(arguments);
    options.directory = dir.path;
    return options;
}

// A byte that a terminal not set for UTF-8 takes as a control code.
bool hasC1Byte(const std::string& bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b >= 0x80 && b <= 0x9F;
    });
}

std::string padded(std::string_view text, std::size_t width = 80) {
    std::string line(text);
    line.resize(width, ' ');
    return line;
}

}  // namespace

TEST(TerminalKinds, NoCursorAddressingIsNoTerminal) {
    for (const char* term : {"dumb", ""}) {
        SCOPED_TRACE(std::string("TERM=") + term);
        ScratchDirectory dir;
        dir.write("ETR97.DMP", examples("ETR97.DMP"));
        dir.write("konphig.sys", examples("konphig.sys"));
        SessionOptions captx = program("CAPTX", dir, {"ETR97.DMP", "etr"});
        captx.term = term;
        PtySession conversion(captx);
        ASSERT_TRUE(conversion.waitForExit());
        EXPECT_EQ(conversion.exitCode(), 0);
        EXPECT_EQ(conversion.output(), "");
        EXPECT_EQ(dir.read("etr.STK").substr(0, 10), "etr\r\nHILOC");

        SessionOptions vtwcfg = program("VTWCFG", dir);
        vtwcfg.term = term;
        vtwcfg.standardErrorToPipe = true;
        PtySession settings(vtwcfg);
        ASSERT_TRUE(settings.waitForExit());
        EXPECT_EQ(settings.exitCode(), 1);
        EXPECT_EQ(settings.output(), "");
        EXPECT_EQ(settings.standardError(),
                  "vtwcfg: needs a full-screen terminal that can place the cursor (check "
                  "TERM).\n");
        EXPECT_EQ(dir.read("konphig.sys"), examples("konphig.sys"));
    }
}

// LANG=C: the frames come from the terminal's line-drawing set, the arrows as ASCII, and no
// byte that such a terminal takes as a control code is sent.
TEST(TerminalKinds, LocaleWithoutUtf8) {
    for (const char* term : {"xterm-256color", "linux", "no-such-terminal"}) {
        SCOPED_TRACE(term);
        ScratchDirectory dir;
        dir.write("konphig.sys", examples("konphig.sys"));
        dir.write("vtwcfg.hlp", examples("vtwcfg.hlp"));
        SessionOptions options = program("VTWCFG", dir);
        options.locale = "C";
        options.term = term;
        PtySession session(options);
        ASSERT_TRUE(session.waitForText(20, 4, "Use ^v. [Enter] toggles or selects"));
        session.send("\x1bOP");  // F1
        ASSERT_TRUE(session.waitForText(11, 8, "THE SETTINGS SCREEN"));
        ASSERT_TRUE(session.waitUntil([&] { return session.screen().rowText(20, 69, 2) != "  "; }));
        // Without a description there is no line-drawing set: plain ASCII frames.
        bool described = std::string_view(term) != "no-such-terminal";
        EXPECT_EQ(session.screen().rowText(7, 10, 4), described ? "┌───" : "+---");
        EXPECT_EQ(session.screen().rowText(20, 70, 1), described ? "┘" : "+");
        EXPECT_EQ(session.screen().rowText(12, 10, 1), described ? "│" : "|");
        session.send("\x1bOR\x1bOR");  // F3 closes help, F3 quits
        ASSERT_TRUE(session.waitForExit());
        EXPECT_EQ(session.exitCode(), 0);
        EXPECT_FALSE(hasC1Byte(session.output()));
    }
}

TEST(TerminalKinds, CaptxInALocaleWithoutUtf8) {
    ScratchDirectory dir;
    SessionOptions options = program("CAPTX", dir, {"caf\xc3\xa9\x7f.dmp", "x"});
    options.locale = "C";
    PtySession session(options);
    ASSERT_TRUE(session.waitForExit());
    EXPECT_FALSE(hasC1Byte(session.output()));
    // Each byte of the name is one character of code page 437: a frame piece from the
    // line-drawing set, the others as their ASCII stand-ins.
    EXPECT_EQ(session.screen().rowText(5, 10, 22), "Converting caf├-^.dmp ");
}

// TERM=xterm claims 8 colours, yet xterm shows bright ones: no bold stands in for them. The
// Linux console keeps its bold for bright.
TEST(TerminalKinds, BrightColours) {
    struct Case {
        const char* term;
        bool bold;
    };
    for (Case c : {Case{"xterm", false}, Case{"xterm-256color", false}, Case{"linux", true}}) {
        SCOPED_TRACE(c.term);
        ScratchDirectory dir;
        dir.write("konphig.sys", examples("konphig.sys"));
        SessionOptions options = program("VTWCFG", dir);
        options.term = c.term;
        PtySession session(options);
        ASSERT_TRUE(session.waitForText(5, 24, "F1 = Help"));
        EXPECT_EQ(session.screen().attributeAt(17, 1), 0x1E);
        EXPECT_EQ(session.screen().boldAt(17, 1), c.bold);
        EXPECT_EQ(session.screen().attributeAt(20, 11), 0x0F);
        session.send(
            "\x1b"
            "3");  // F3
        ASSERT_TRUE(session.waitForExit());
    }
}

// CAPTX never sets a cursor shape nor asks for one. vtwcfg asks for the cursor style, except
// inside GNU screen (which would show the question's text) and on the Linux console; the
// emulator answers, and its own style is what the terminal has afterwards (set again on the
// way out, as answered).
TEST(TerminalKinds, CursorStyleQuestionAndShape) {
    struct Case {
        const char* term;
        bool asked;
    };
    for (Case c : {Case{"xterm", true}, Case{"xterm-256color", true}, Case{"tmux-256color", true},
                   Case{"screen", false}, Case{"linux", false}}) {
        SCOPED_TRACE(c.term);
        ScratchDirectory dir;
        dir.write("ETR97.DMP", examples("ETR97.DMP"));
        dir.write("konphig.sys", examples("konphig.sys"));
        SessionOptions captx = program("CAPTX", dir, {"ETR97.DMP", "etr"});
        captx.term = c.term;
        SessionOptions vtwcfg = program("VTWCFG", dir);
        vtwcfg.term = c.term;
        for (const SessionOptions* options : {&captx, &vtwcfg}) {
            PtySession session(*options);
            session.send(
                "\x1b"
                "3");  // F3, for vtwcfg
            ASSERT_TRUE(session.waitForExit());
            const std::string& out = session.output();
            bool asked = options == &vtwcfg && c.asked;
            EXPECT_EQ(out.find("\x1bP$q q\x1b\\") != std::string::npos, asked);
            EXPECT_EQ(setsCursorShape(out), asked);
            EXPECT_EQ(session.screen().cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
        }
    }
}

TEST(TerminalKinds, NoMouseReportingOnTheLinuxConsole) {
    ScratchDirectory dir;
    dir.write("konphig.sys", examples("konphig.sys"));
    SessionOptions options = program("VTWCFG", dir);
    options.term = "linux";
    PtySession session(options);
    ASSERT_TRUE(session.waitForText(5, 24, "F1 = Help"));
    EXPECT_EQ(session.screen().mouseReporting, VTERM_PROP_MOUSE_NONE);
    EXPECT_EQ(session.output().find("\x1b[?1000h"), std::string::npos);
    session.send("\x1b[[C");  // F3
    ASSERT_TRUE(session.waitForExit());
    EXPECT_EQ(padded(""), session.screen().rowText(1));
}
