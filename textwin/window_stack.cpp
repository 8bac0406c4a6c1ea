// Framed pop-up windows stacked over the text screen. Opening a window saves the cells it covers
// and the console's window, cursor and attribute; closing it gives all of them back, so that the
// screen is exactly as it was before the window opened.
#include "textwin/window_stack.h"

#include <algorithm>
#include <new>
#include <vector>

#include "common/run_error.h"
#include "textwin/screen_memory.h"

// Laid out in FramePart order; the two side entries repeat one character, and so do the top and
// bottom edges.
const FrameChars singleFrame{{0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9}};
const FrameChars doubleFrame{{0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC}};

// One entry of the stack. below owns the next lower window, so the stack is a chain owned from its
// top. savedState is the console's window, cursor and attribute before this window opened, and
// title is the copy already cut to 63 characters.
struct ScreenWindow {
    std::unique_ptr<ScreenWindow> below;
    WindowState savedState;
    std::string title;
    uint8_t titleAttr = 0;
    uint8_t frameAttr = 0;
    std::vector<uint8_t> savedCells;  // the whole rectangle, frame included
};

namespace {

// Applied both when the title is stored and when it is drawn.
constexpr std::size_t maxTitleLength = 63;

// Indexes into FrameChars::c, in the order of its eight entries.
enum FramePart {
    topLeft,
    topEdge,
    topRight,
    leftEdge,
    rightEdge,
    bottomLeft,
    bottomEdge,
    bottomRight
};

// The help window's rectangle.
constexpr uint8_t helpLeft = 10, helpTop = 7, helpRight = 70, helpBottom = 20;

// Only a rectangle that the console takes as its window and that leaves an inside can be framed.
bool framableRectangle(int left, int top, int right, int bottom) {
    // The width and height tests also refuse reversed rectangles, whose widths come out zero or
    // negative. A 3 by 3 rectangle leaves a single inside cell.
    return left >= 1 && top >= 1 && right <= screenColumns && bottom <= screenRows &&
           right - left + 1 >= 3 && bottom - top + 1 >= 3;
}

// width is the frame's full width and row 1 is the top edge, so the room excludes the two corners.
// Centring rounds down: 12 characters in width 61 start at (61 - 12) / 2 + 1 = 25, putting the
// extra blank on the right. An empty title writes nothing.
void drawTitle(Console& console, std::string_view title, int width, uint8_t titleAttr) {
    title = title.substr(0, maxTitleLength);
    auto room = static_cast<std::size_t>(std::max(width - 2, 0));
    title = title.substr(0, room);
    int column = (width - static_cast<int>(title.size())) / 2 + 1;
    writeTextAt(console, static_cast<uint8_t>(column), 1, title, titleAttr);
}

}  // namespace

WindowStack::WindowStack() = default;

WindowStack::~WindowStack() {
    // One by one, so that a deep stack does not free itself recursively.
    while (top) top = std::move(top->below);
}

// Draws on the console's current window, which must be the whole rectangle including the frame. It
// then shrinks the window by one cell on every side so that text goes inside. Calling it again
// without expandOverFrame in between would frame a smaller rectangle. The title is written after
// the top edge, over its middle cells.
void drawFrame(Console& console, std::string_view title, const FrameChars& chars, uint8_t titleAttr,
               uint8_t frameAttr) {
    WindowRect& window = console.window;
    int width = window.right - window.left + 1;
    int height = window.bottom - window.top + 1;
    auto w = static_cast<uint8_t>(width);
    auto h = static_cast<uint8_t>(height);
    auto edge = static_cast<uint8_t>(width - 2);

    writeCharRun(console, 1, 1, 1, chars.c[topLeft], frameAttr);
    writeCharRun(console, 2, 1, edge, chars.c[topEdge], frameAttr);
    writeCharRun(console, w, 1, 1, chars.c[topRight], frameAttr);
    drawTitle(console, title, width, titleAttr);
    for (int row = 2; row <= height - 1; ++row) {
        writeCharRun(console, 1, static_cast<uint8_t>(row), 1, chars.c[leftEdge], frameAttr);
        writeCharRun(console, w, static_cast<uint8_t>(row), 1, chars.c[rightEdge], frameAttr);
    }
    writeCharRun(console, 1, h, 1, chars.c[bottomLeft], frameAttr);
    writeCharRun(console, 2, h, edge, chars.c[bottomEdge], frameAttr);
    writeCharRun(console, w, h, 1, chars.c[bottomRight], frameAttr);

    ++window.left;
    ++window.top;
    --window.right;
    --window.bottom;
}

// Undoes drawFrame's shrink, giving back the whole rectangle before a redraw or a restore.
void expandOverFrame(Console& console) {
    WindowRect& window = console.window;
    --window.left;
    --window.top;
    ++window.right;
    ++window.bottom;
}

void saveWindowState(const Console& console, WindowState& state) {
    state.bounds = console.window;
    state.cursorColumn = static_cast<uint8_t>(whereX(console));
    state.cursorRow = static_cast<uint8_t>(whereY(console));
    state.textAttr = console.textAttr;
}

// The saved bounds are set before the cursor, whose position was read under those same bounds.
void restoreWindowState(Console& console, const WindowState& state) {
    setWindow(console, state.bounds);
    gotoXY(console, state.cursorColumn, state.cursorRow);
    console.textAttr = state.textAttr;
}

// Redraws the top window's frame in place: double with its title attribute when active, single
// with the title in the frame attribute when not. The console window must be that window's inside.
// Does nothing on an empty stack.
void setWindowActive(Console& console, WindowStack& stack, bool active) {
    if (!stack.top) return;
    const ScreenWindow& window = *stack.top;
    expandOverFrame(console);
    if (active)
        drawFrame(console, window.title, doubleFrame, window.titleAttr, window.frameAttr);
    else
        drawFrame(console, window.title, singleFrame, window.frameAttr, window.frameAttr);
}

void openWindow(Console& console, WindowStack& stack, uint8_t left, uint8_t top, uint8_t right,
                uint8_t bottom, std::string_view title, uint8_t titleAttr, uint8_t frameAttr) {
    // Refused before anything is drawn, so the window below stays active.
    if (!framableRectangle(left, top, right, bottom)) return;
    title = title.substr(0, maxTitleLength);
    // The lower window turns inactive before any memory request, so a failed request leaves it
    // drawn single.
    setWindowActive(console, stack, false);
    std::unique_ptr<ScreenWindow> window;
    // Three memory requests can fail here: the record, the title copy and the cell buffer.
    // setWindow comes before the resize so that windowCellsSize measures the new rectangle, frame
    // included.
    try {
        window = std::make_unique<ScreenWindow>();
        saveWindowState(console, window->savedState);
        window->title.assign(title);
        window->titleAttr = titleAttr;
        window->frameAttr = frameAttr;
        setWindow(console, left, top, right, bottom);
        window->savedCells.resize(windowCellsSize(console));
    } catch (const std::bad_alloc&) {
        // The record built so far is owned by window and is not on the stack, so the stack keeps
        // its count.
        stopWithRunError(heapOverflow, "openWindow");
    }
    // The cells are saved before the frame is drawn, so closing also brings back what lay under
    // the frame.
    saveWindowCells(console, window->savedCells.data());
    drawFrame(console, window->title, doubleFrame, titleAttr, frameAttr);
    window->below = std::move(stack.top);
    stack.top = std::move(window);
}

void closeWindow(Console& console, WindowStack& stack) {
    if (!stack.top) return;
    // Expanding to the whole rectangle lets the size check and the restore cover the frame.
    // Restoring the saved state then puts the console back on the lower window's inside, which
    // setWindowActive redraws double.
    expandOverFrame(console);
    std::unique_ptr<ScreenWindow> window = std::move(stack.top);
    // A caller that changed the window while it was open must not make this read past the
    // saved cells; the cells are then left as they are.
    if (windowCellsSize(console) == window->savedCells.size())
        restoreWindowCells(console, window->savedCells.data());
    restoreWindowState(console, window->savedState);
    stack.top = std::move(window->below);
    // Freed before the lower window is redrawn.
    window.reset();
    setWindowActive(console, stack, true);
}

// The help rectangle is framable, so the clear acts on the new window's inside.
void openHelpWindow(Console& console, WindowStack& stack, std::string_view title) {
    openWindow(console, stack, helpLeft, helpTop, helpRight, helpBottom, title, helpTitleAttr,
               helpFrameAttr);
    console.textAttr = helpTextAttr;
    clearWindow(console);
}

// Walks the below links from the top.
int openWindowCount(const WindowStack& stack) {
    int count = 0;
    for (const ScreenWindow* window = stack.top.get(); window; window = window->below.get())
        ++count;
    return count;
}
