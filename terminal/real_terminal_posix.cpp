#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/run_error.h"
#include "terminal/key_decoder.h"
#include "terminal/real_terminal.h"
#include "terminal/terminal_output.h"
#include "terminal/terminal_signals.h"
#include "terminal/terminfo.h"

namespace {

using Clock = std::chrono::steady_clock;
// At most about 30 updates a second from showWhenDue.
constexpr auto showInterval = std::chrono::milliseconds(33);

// How long the terminal may take to say where its cursor went; one that does not answer by then
// is taken to draw box drawing characters one column wide. The cursor style question asked
// just before needs no wait of its own: its answer, where one comes, comes first.
constexpr auto cursorReportWait = std::chrono::milliseconds(300);
// A character of the help window's frame: two columns wide where the terminal takes East Asian
// "ambiguous" characters as wide.
constexpr uint8_t frameGlyph = 0xC9;

long long millisecondsNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

// No echo, no line editing, bytes as typed (Ctrl-S, CR and Ctrl-V too); Ctrl-C and Ctrl-Z
// still send their signals.
termios programModes(const termios& original) {
    termios modes = original;
    modes.c_lflag &= ~(ECHO | ICANON | IEXTEN);
    modes.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

class TtyTerminal : public Terminal {
  public:
    TtyTerminal(int fd, ScreenUse use, const termios& original);
    ~TtyTerminal() override;
    TtyTerminal(const TtyTerminal&) = delete;
    TtyTerminal& operator=(const TtyTerminal&) = delete;

    void show(const Console& console) override;
    void showWhenDue(const Console& console) override;
    KeyEvent readKey(Console& console) override;

  private:
    bool tooSmall() const {
        return use == ScreenUse::fullScreen &&
               (shadow.columns < screenColumns || shadow.rows < screenRows);
    }
    void readSize();
    void noteSignals();
    void send(const std::string& bytes);
    void waitForBytes();
    bool readBytes();
    bool drawsFrameWide();
    void takeCursorStyle();
    std::string giveBackBytes() const;

    int fd;
    ScreenUse use;
    TerminalCodes codes;
    TerminalShadow shadow;
    KeyDecoder decoder;
    ClickHistory clicks;
    std::vector<KeyEvent> keys;
    // On the normal screen the terminal is written as a teletype until the console is first
    // cleared; from then on, and on the full screen always, the screen is drawn positioned.
    bool positioned;
    bool redrawWhole = true;
    bool noticeShown = false;
    Clock::time_point lastShow{};
};

// Comes with the terminal's description loaded, where it has one.
TtyTerminal::TtyTerminal(int fd, ScreenUse use, const termios& original)
    : fd(fd), use(use), positioned(use == ScreenUse::fullScreen) {
    codes = terminalCodes(std::getenv("TERM"), use == ScreenUse::normalScreen);
    if (terminfoLoaded()) addTerminfoKeys(decoder);
    TerminalHold hold;
    hold.fd = fd;
    hold.original = original;
    hold.program = programModes(original);
    hold.takeBytes = use == ScreenUse::fullScreen ? codes.enterFullScreen : "";
    hold.giveBackBytes = giveBackBytes();
    // A conversion never waits for a key, so a stop signal ends it in the handler.
    hold.waitsForKeys = use == ScreenUse::fullScreen;
    holdTerminal(hold);
    tcsetattr(fd, TCSANOW, &hold.program);
    readSize();
    send(hold.takeBytes);
    bool utf8 = localeIsUtf8();
    if (!utf8) {
        useGlyphSet(codes, GlyphSet::lineDrawing);
        send(codes.lineDrawingOn);
    }
    // Only the full screen asks the terminal anything: the cursor style, and how wide it draws a
    // frame (where the frame is more than an ASCII stand-in).
    if (use != ScreenUse::fullScreen || !drawsFrameWide()) return;
    if (utf8) {
        useGlyphSet(codes, GlyphSet::lineDrawing);
        send(codes.lineDrawingOn);
        // Some terminals draw their line-drawing set as wide as the Unicode frame (GNU screen
        // with cjkwidth on).
        if (!drawsFrameWide()) return;
    }
    useGlyphSet(codes, GlyphSet::ascii);
}

// Draws one frame character at the top-left corner and asks the terminal where its cursor went,
// as long-lived editors do to learn how wide it draws such characters; the first time, asks its
// cursor style just before. Keys typed meanwhile are kept; the answers are never taken for keys,
// even when they come late.
bool TtyTerminal::drawsFrameWide() {
    decoder.reportedColumn = 0;
    std::string question;
    if (!codes.cursorStyleRequest.empty()) {
        question = codes.cursorStyleRequest;
        codes.cursorStyleRequest.clear();
        decoder.awaitingCursorStyle = true;
    }
    bool drawn = codes.glyphs[frameGlyph].size() > 1;
    if (drawn) question += codes.moveTo[0] + codes.glyphs[frameGlyph];
    if (question.empty()) return false;
    send(question + "\x1b[6n");
    decoder.awaitingCursorReport = true;
    auto deadline = Clock::now() + cursorReportWait;
    while (decoder.awaitingCursorReport && Clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd waitOn{fd, POLLIN, 0};
        if (poll(&waitOn, 1, static_cast<int>(left.count()) + 1) > 0 && !readBytes()) break;
    }
    redrawWhole = true;
    return drawn && decoder.reportedColumn > 2;
}

// Once the terminal has said which cursor style is in force, the cursor is shown as the PC's
// underline, and that style is what every way out gives back.
void TtyTerminal::takeCursorStyle() {
    if (decoder.reportedCursorStyle.empty() || !codes.underlineCursor.empty()) return;
    useAnsweredCursorStyle(codes, decoder.reportedCursorStyle);
    setGiveBackBytes(giveBackBytes());
    shadow.cursorVisible = -1;
}

// Leaves the terminal as found. A stop signal that came while the program was not waiting for a
// key (during a save, say) stays recorded: runProgram ends the program with its exit status.
TtyTerminal::~TtyTerminal() {
    SignalsHeldBack heldBack;
    giveTerminalBack();
    releaseTerminal();
    unloadTerminfo();
    ::close(fd);
}

std::string TtyTerminal::giveBackBytes() const {
    if (!positioned) return {};
    std::string bytes = codes.resetColours;
    // The full screen is cleared, the cursor at the top-left, before the main screen comes back,
    // as setting text mode 3 did: where the terminal has no alternate screen or ignores it (the
    // Linux console, GNU screen without altscreen), the prompt then comes on a clear screen.
    if (use == ScreenUse::fullScreen) bytes += codes.clearScreen;
    bytes += codes.normalCursor + codes.userCursorShape;
    if (use == ScreenUse::fullScreen) bytes += codes.leaveFullScreen;
    // On the normal screen the shell, or a run-time error report, goes on at a line's start
    // rather than behind a busy mark.
    if (use == ScreenUse::normalScreen && shadow.column > 0) bytes += "\r\n";
    return bytes;
}

void TtyTerminal::readSize() {
    winsize size{};
    bool known = ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    shadow.columns = known ? size.ws_col : screenColumns;
    shadow.rows = known ? size.ws_row : screenRows;
}

void TtyTerminal::noteSignals() {
    // After Ctrl-Z and `fg`, or a resize, what the terminal shows is not known.
    if (takeResumed()) redrawWhole = true;
    if (takeResized()) {
        readSize();
        redrawWhole = true;
        noticeShown = false;
    }
}

void TtyTerminal::send(const std::string& bytes) {
    if (bytes.empty()) return;
    SignalsHeldBack heldBack;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            return;  // the terminal is gone; reading from it will tell
    }
}

void TtyTerminal::show(const Console& console) {
    noteSignals();
    std::string out;
    if (!positioned && !console.screenCleared) {
        presentTeletype(codes, shadow, console, out);
    } else if (tooSmall()) {
        if (!noticeShown)
            presentNotice(codes, shadow, tooSmallNotice(shadow.columns, shadow.rows), out);
        noticeShown = true;
        redrawWhole = true;
    } else {
        if (!positioned) {
            positioned = true;
            setGiveBackBytes(giveBackBytes());
        }
        if (redrawWhole && use == ScreenUse::fullScreen)
            clearFullScreen(codes, shadow, out);
        else if (redrawWhole)
            clearTerminal(codes, shadow, out);
        redrawWhole = false;
        presentScreen(codes, shadow, console, out);
    }
    send(out);
    lastShow = Clock::now();
}

void TtyTerminal::showWhenDue(const Console& console) {
    if (Clock::now() - lastShow >= showInterval) show(console);
}

KeyEvent TtyTerminal::readKey(Console& console) {
    for (;;) {
        if (int stopSignal = takeStopSignal()) throw ProgramEnd{128 + stopSignal, {}};
        show(console);
        if (tooSmall()) takeKeysUnderNotice(keys);
        if (!keys.empty()) {
            KeyEvent key = keys.front();
            keys.erase(keys.begin());
            return key;
        }
        waitForBytes();
    }
}

// Waits for key bytes or a signal; a lone Esc becomes the Esc key after a short pause.
void TtyTerminal::waitForBytes() {
    pollfd waitOn[2] = {{fd, POLLIN, 0}, {wakeupDescriptor(), POLLIN, 0}};
    int timeout = decoder.pending.empty() ? -1 : escapeWaitMilliseconds;
    int ready = poll(waitOn, waitOn[1].fd >= 0 ? 2 : 1, timeout);
    if (ready == 0) flushPendingKeys(decoder, keys);
    if (ready <= 0) return;  // a pause, or a signal: the caller looks again
    if (waitOn[1].revents != 0) drainWakeups();
    if (waitOn[0].revents != 0 && !readBytes())
        throw ProgramEnd{128 + SIGHUP, {}};  // the terminal has gone away: as if hung up
}

// Decodes what the terminal sent; false when it has gone away.
bool TtyTerminal::readBytes() {
    char bytes[256];
    ssize_t n = ::read(fd, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return false;
    if (n < 0) return true;
    std::size_t before = keys.size();
    decodeKeys(decoder, std::string_view(bytes, static_cast<std::size_t>(n)), keys);
    takeCursorStyle();
    long long now = millisecondsNow();
    for (std::size_t i = before; i < keys.size(); ++i) markDoubleClick(clicks, keys[i], now);
    return true;
}

}  // namespace

std::unique_ptr<Terminal> openRealTerminal(ScreenUse use, NoTerminalReason* why) {
    auto none = [why](NoTerminalReason reason) {
        if (why != nullptr) *why = reason;
        return nullptr;
    };
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return none(NoTerminalReason::noControllingTerminal);
    termios original;
    if (tcgetattr(fd, &original) != 0) {
        ::close(fd);
        return none(NoTerminalReason::noControllingTerminal);
    }
    // A conversion started in the background must neither stop for the terminal (setting its
    // modes would) nor write over the screen of the program in the foreground: it runs as
    // without a terminal.
    if (use == ScreenUse::normalScreen && tcgetpgrp(fd) != getpgrp()) {
        ::close(fd);
        return none(NoTerminalReason::inBackground);
    }
    // A terminal that cannot place the cursor (an editor's shell buffer, TERM=dumb or unset)
    // counts as none.
    const char* term = std::getenv("TERM");
    bool named = term != nullptr && *term != '\0';
    if (named) loadTerminfo(fd);
    if (!named || !describedTerminalPlacesCursor()) {
        unloadTerminfo();
        ::close(fd);
        return none(NoTerminalReason::cannotPlaceCursor);
    }
    return std::make_unique<TtyTerminal>(fd, use, original);
}
