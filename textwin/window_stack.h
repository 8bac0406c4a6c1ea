// Framed pop-up windows stacked over the text screen: each saves the cells and console state it
// covers and gives them back when it closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/console.h"

// The eight characters of a frame style: top-left, top, top-right, left, right, bottom-left,
// bottom, bottom-right.
struct FrameChars {
    uint8_t c[8];
};
extern const FrameChars singleFrame;
extern const FrameChars doubleFrame;

struct WindowState {
    WindowRect bounds;
    uint8_t cursorColumn = 1;
    uint8_t cursorRow = 1;
    uint8_t textAttr = 0x07;
};

struct ScreenWindow;  // one open window, with its title copy and saved cells

// The stack of open pop-up windows; empty at the start. It owns every open window.
struct WindowStack {
    std::unique_ptr<ScreenWindow> top;
    WindowStack();
    WindowStack(const WindowStack&) = delete;
    WindowStack& operator=(const WindowStack&) = delete;
    ~WindowStack();  // frees whatever is still open, without touching the screen
};

// Opens a framed window over (left, top)-(right, bottom), 1-based screen coordinates. A rectangle
// that is not a window of the screen, or is narrower or lower than 3 cells, opens nothing and
// leaves everything as it was. A failed memory request is the run-time error stop, 203.
void openWindow(Console& console, WindowStack& stack, uint8_t left, uint8_t top, uint8_t right,
                uint8_t bottom, std::string_view title, uint8_t titleAttr, uint8_t frameAttr);
void closeWindow(Console& console, WindowStack& stack);
// The help window's colours: black on grey text, a blue title, a yellow frame.
constexpr uint8_t helpTextAttr = 0x70;
constexpr uint8_t helpTitleAttr = 0x71;
constexpr uint8_t helpFrameAttr = 0x7E;
// Opens the help window over (10, 7)-(70, 20) with the help window's colours.
void openHelpWindow(Console& console, WindowStack& stack, std::string_view title);
void setWindowActive(Console& console, WindowStack& stack, bool active);
void drawFrame(Console& console, std::string_view title, const FrameChars& chars, uint8_t titleAttr,
               uint8_t frameAttr);
void expandOverFrame(Console& console);
void saveWindowState(const Console& console, WindowState& state);
void restoreWindowState(Console& console, const WindowState& state);
// How many windows are open.
int openWindowCount(const WindowStack& stack);
