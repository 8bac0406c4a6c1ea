#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/program_signals.h"
#include "common/run_error.h"
#include "terminal/console_records.h"
#include "terminal/real_terminal.h"
#include "terminal/terminal_output.h"

namespace {

using Clock = std::chrono::steady_clock;
// At most about 30 updates a second from showWhenDue.
constexpr auto showInterval = std::chrono::milliseconds(33);
// How often a wait for a key looks at the window's size: a console whose window shrinks below
// its buffer sends no record for it.
constexpr DWORD sizeLookMilliseconds = 250;
// The console closed under the program: as a hang-up on POSIX.
constexpr int hangUp = 1;

// Keys and mouse as records, window-size records, Ctrl-C as a signal; quick-edit off (a click
// would start a selection), insert mode and line editing off, and no escape sequences for keys.
constexpr DWORD programInputMode =
    ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS;
constexpr WORD greyOnBlack = 0x07;

// The console as found: what the signal handlers give back, from whatever thread they run on.
// Everything here is set before the handlers can see it.
struct HeldConsole {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE userBuffer = INVALID_HANDLE_VALUE;
    DWORD inputMode = 0;
    DWORD outputMode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    bool ownBuffer = false;     // the program draws on a screen buffer of its own
    bool inputChanged = false;  // the input modes were set
    HANDLE wake = nullptr;      // set to end a wait for a key
};
HeldConsole held;

void giveConsoleBack() {
    if (held.ownBuffer) {
        SetConsoleActiveScreenBuffer(held.userBuffer);
    } else {
        // The shell, or a run-time error report, goes on at a line's start rather than behind
        // a busy mark.
        CONSOLE_SCREEN_BUFFER_INFO info;
        DWORD written;
        if (GetConsoleScreenBufferInfo(held.userBuffer, &info) && info.dwCursorPosition.X > 0)
            WriteConsoleW(held.userBuffer, L"\r\n", 2, &written, nullptr);
    }
    if (held.inputChanged) SetConsoleMode(held.input, held.inputMode);
    SetConsoleMode(held.userBuffer, held.outputMode);
    SetConsoleCursorInfo(held.userBuffer, &held.cursor);
}

void wakeKeyWait() {
    if (held.wake != nullptr) SetEvent(held.wake);
}

HANDLE openConsole(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

class ConsoleTerminal : public Terminal {
  public:
    ConsoleTerminal(HANDLE buffer, ScreenUse use);
    ~ConsoleTerminal() override;
    ConsoleTerminal(const ConsoleTerminal&) = delete;
    ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

    void show(const Console& console) override;
    void showWhenDue(const Console& console) override;
    KeyEvent readKey(Console& console) override;

  private:
    bool tooSmall() const {
        return use == ScreenUse::fullScreen && (columns < screenColumns || rows < screenRows);
    }
    bool readSize();
    void fitBuffer();
    void clearWindow(WORD attributes);
    void showNotice();
    void showCursor(const Console& console);
    void waitForInput();

    HANDLE buffer;
    ScreenUse use;
    WORD ownColours;  // what the user's screen is written in: grey on black on the full screen
    RecordDecoder decoder;
    std::vector<KeyEvent> keys;
    ConsoleCells shown;
    int columns = screenColumns, rows = screenRows;  // the window's size
    // On the normal screen the console is written as a teletype until the model is first
    // cleared; from then on, and on the full screen always, the screen is drawn positioned.
    bool positioned;
    bool noticeShown = false;
    std::size_t teletypeShown = 0;
    COORD cursorShown{-1, -1};
    CONSOLE_CURSOR_INFO cursorInfoShown{0, FALSE};
    Clock::time_point lastShow{};
};

ConsoleTerminal::ConsoleTerminal(HANDLE buffer, ScreenUse use)
    : buffer(buffer), use(use), positioned(use == ScreenUse::fullScreen) {
    // A control event waits until the console is taken and the handlers know how to give it
    // back.
    SignalsHeldBack heldBack;
    shown.fill(unknownCell);
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(held.userBuffer, &info);
    ownColours = use == ScreenUse::fullScreen ? greyOnBlack : info.wAttributes;
    held.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    TerminalSignalHooks hooks;
    hooks.giveBack = giveConsoleBack;
    hooks.wake = wakeKeyWait;
    // A conversion never waits for a key, so a stop signal ends it in the handler.
    hooks.waitsForKeys = use == ScreenUse::fullScreen;
    holdTerminalSignals(hooks);
    if (use == ScreenUse::fullScreen) {
        held.inputChanged = SetConsoleMode(held.input, programInputMode) != 0;
        SetConsoleActiveScreenBuffer(buffer);
        readSize();
        fitBuffer();
    } else {
        readSize();
    }
}

// Leaves the console as found. A stop signal that came while the program was not waiting for a
// key (during a save, say) stays recorded: runProgram ends the program with its exit status.
ConsoleTerminal::~ConsoleTerminal() {
    SignalsHeldBack heldBack;
    releaseTerminalSignals();
    giveConsoleBack();
    if (held.ownBuffer) CloseHandle(buffer);
    CloseHandle(held.wake);
    CloseHandle(held.input);
    CloseHandle(held.userBuffer);
    held = {};
}

// The window's size and where it stands in the buffer; true when either changed.
bool ConsoleTerminal::readSize() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(buffer, &info)) return false;
    int newColumns = info.srWindow.Right - info.srWindow.Left + 1;
    int newRows = info.srWindow.Bottom - info.srWindow.Top + 1;
    COORD origin{info.srWindow.Left, info.srWindow.Top};
    bool changed = newColumns != columns || newRows != rows || origin.X != decoder.origin.X ||
                   origin.Y != decoder.origin.Y;
    columns = newColumns;
    rows = newRows;
    // The normal screen is drawn where the window stood when it was first drawn positioned.
    if (use == ScreenUse::fullScreen || !positioned) decoder.origin = origin;
    return changed;
}

// The full screen's buffer is as large as its window, so that there is nothing to scroll to,
// and blank on black beyond the PC's 80 x 25 cells.
void ConsoleTerminal::fitBuffer() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    // Setting the size sends a window-size record of its own: only where it differs.
    const COORD size{static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
    if (GetConsoleScreenBufferInfo(buffer, &info) &&
        (info.dwSize.X != size.X || info.dwSize.Y != size.Y) &&
        SetConsoleScreenBufferSize(buffer, size))
        readSize();
    SetConsoleTextAttribute(buffer, greyOnBlack);
    clearWindow(greyOnBlack);
}

void ConsoleTerminal::clearWindow(WORD attributes) {
    for (int y = 0; y < rows; ++y) {
        COORD at{decoder.origin.X, static_cast<SHORT>(decoder.origin.Y + y)};
        DWORD written;
        FillConsoleOutputCharacterW(buffer, L' ', static_cast<DWORD>(columns), at, &written);
        FillConsoleOutputAttribute(buffer, attributes, static_cast<DWORD>(columns), at, &written);
    }
    shown.fill(unknownCell);
}

void ConsoleTerminal::showNotice() {
    clearWindow(greyOnBlack);
    std::vector<std::string> lines = wrapWords(tooSmallNotice(columns, rows), columns);
    for (int y = 0; y < rows && y < static_cast<int>(lines.size()); ++y) {
        std::wstring line(lines[y].begin(), lines[y].end());
        DWORD written;
        WriteConsoleOutputCharacterW(buffer, line.data(), static_cast<DWORD>(line.size()),
                                     {decoder.origin.X, static_cast<SHORT>(decoder.origin.Y + y)},
                                     &written);
    }
    SetConsoleCursorPosition(buffer, decoder.origin);
    cursorShown = {-1, -1};
}

void ConsoleTerminal::show(const Console& console) {
    // A stop signal that ends the program at once waits for the screen to be written whole.
    SignalsHeldBack heldBack;
    lastShow = Clock::now();
    if (!positioned && !console.screenCleared) {
        std::string_view text = console.teletypeOutput;
        std::wstring out = teletypeText(text.substr(std::min(teletypeShown, text.size())));
        teletypeShown = text.size();
        DWORD written;
        if (!out.empty())
            WriteConsoleW(buffer, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
        return;
    }
    if (tooSmall()) {
        if (!noticeShown) showNotice();
        noticeShown = true;
        return;
    }
    noticeShown = false;
    if (!positioned) {
        positioned = true;
        readSize();
        clearWindow(ownColours);
    }
    ConsoleCells wanted;
    consoleCells(console, ownColours, wanted);
    for (RowSpan span : changedSpans(shown, wanted, columns, rows)) {
        SMALL_RECT area{static_cast<SHORT>(decoder.origin.X + span.first),
                        static_cast<SHORT>(decoder.origin.Y + span.row),
                        static_cast<SHORT>(decoder.origin.X + span.last),
                        static_cast<SHORT>(decoder.origin.Y + span.row)};
        WriteConsoleOutputW(buffer, wanted.data(), {screenColumns, screenRows},
                            {span.first, span.row}, &area);
        for (int x = span.first; x <= span.last; ++x)
            shown[span.row * screenColumns + x] = wanted[span.row * screenColumns + x];
    }
    showCursor(console);
}

// The console's cursor stands where the model's is, visible or not, so that screen readers
// follow the selected item. The conversion keeps the user's cursor size.
void ConsoleTerminal::showCursor(const Console& console) {
    COORD at{static_cast<SHORT>(decoder.origin.X + std::min<int>(console.cursorX, columns - 1)),
             static_cast<SHORT>(decoder.origin.Y + std::min<int>(console.cursorY, rows - 1))};
    if (at.X != cursorShown.X || at.Y != cursorShown.Y) SetConsoleCursorPosition(buffer, at);
    cursorShown = at;
    CONSOLE_CURSOR_INFO info = consoleCursor(console);
    if (use == ScreenUse::normalScreen) info.dwSize = held.cursor.dwSize;
    if (info.dwSize != cursorInfoShown.dwSize || info.bVisible != cursorInfoShown.bVisible)
        SetConsoleCursorInfo(buffer, &info);
    cursorInfoShown = info;
}

void ConsoleTerminal::showWhenDue(const Console& console) {
    if (Clock::now() - lastShow >= showInterval) show(console);
}

KeyEvent ConsoleTerminal::readKey(Console& console) {
    for (;;) {
        if (int stopSignal = takeStopSignal()) throw ProgramEnd{128 + stopSignal, {}};
        // A window-size record, or a window that changed without one: draw everything anew.
        if (readSize() || std::exchange(decoder.resized, false)) fitBuffer();
        show(console);
        if (tooSmall()) takeKeysUnderNotice(keys);
        if (!keys.empty()) {
            KeyEvent key = keys.front();
            keys.erase(keys.begin());
            return key;
        }
        waitForInput();
    }
}

// Waits for input records, a signal or the next look at the window's size.
void ConsoleTerminal::waitForInput() {
    HANDLE waitOn[2] = {held.input, held.wake};
    DWORD ready = WaitForMultipleObjects(2, waitOn, FALSE, sizeLookMilliseconds);
    if (ready != WAIT_OBJECT_0) return;
    INPUT_RECORD records[64];
    DWORD count = 0;
    if (!ReadConsoleInputW(held.input, records, 64, &count))
        throw ProgramEnd{128 + hangUp, {}};  // the console has gone away
    decodeRecords(decoder, std::span(records, count), keys);
}

}  // namespace

std::unique_ptr<Terminal> openRealTerminal(ScreenUse use, NoTerminalReason* why) {
    // The console the program runs in, whatever its standard handles were redirected to; none
    // for a service or a program started without one.
    HANDLE input = openConsole(L"CONIN$");
    HANDLE output = openConsole(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info;
    HeldConsole found;
    found.input = input;
    found.userBuffer = output;
    bool console =
        input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE &&
        GetConsoleMode(input, &found.inputMode) && GetConsoleMode(output, &found.outputMode) &&
        GetConsoleCursorInfo(output, &found.cursor) && GetConsoleScreenBufferInfo(output, &info);
    HANDLE buffer = output;
    if (console && use == ScreenUse::fullScreen) {
        buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           CONSOLE_TEXTMODE_BUFFER, nullptr);
        console = buffer != INVALID_HANDLE_VALUE;
        found.ownBuffer = true;
    }
    if (!console) {
        if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
        if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
        if (why != nullptr) *why = NoTerminalReason::noControllingTerminal;
        return nullptr;
    }
    held = found;
    return std::make_unique<ConsoleTerminal>(buffer, use);
}
