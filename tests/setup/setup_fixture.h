// What the settings program's tests share: a fresh scratch working directory per test, a console
// with scripted keys, and whole runs of the program.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/run_error.h"
#include "setup/program.h"
#include "setup/setup_state.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/scripted_terminal.h"

using Keys = std::vector<KeyEvent>;
using Lines = std::vector<std::string>;

inline Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The keys that type `text`.
inline Keys typed(std::string_view text) {
    Keys out;
    for (char c : text) out.push_back(plainKey(c));
    return out;
}

// A konphig.sys as the charting program leaves it, with the default colour scheme in force.
inline const Lines sampleSettings = {
    "ON",    "AUTO", "DEFAULT",  "EDIT", "C:\\VTW\\DATA", "WHITE", "GREEN", "CYAN",
    "BROWN", "LPT1", "YELLOW",   "80",   "MAGENTA",       "25",    "BLUE",  "C:\\VTW\\CHARTS",
    "COM2",  "1200", "DD/MM/YY", "RED",
};

class SetupTest : public ::testing::Test {
  protected:
    static void writeSettings(const Lines& lines) { writeFile("konphig.sys", dosText(lines)); }
    static std::string savedSettings() { return readFile("konphig.sys"); }

    // Runs the whole program on `script`. The end of the program, or nothing when the script
    // ran out first (the screen then shows what the last key left).
    std::optional<ProgramEnd> run(const Keys& script) {
        terminal.keys.assign(script.begin(), script.end());
        try {
            runSetup(setup);
        } catch (const ProgramEnd& end) {
            return end;
        } catch (const ScriptEnded&) {
        }
        return std::nullopt;
    }

    std::string row(int r, int from = 1, int length = screenColumns) const {
        return rowText(console, r, from, length);
    }
    bool screenShows(std::string_view text) const {
        for (int r = 1; r <= screenRows; ++r)
            if (row(r).find(text) != std::string::npos) return true;
        return false;
    }
    // A help file whose section for each screen names the screen on every line.
    static void writeHelpFile() {
        Lines help;
        for (const char* key : {"NC1", "NC2"}) {
            help.push_back(key);
            for (int i = 1; i <= 12; ++i)
                help.push_back(std::string(key == std::string("NC1") ? "Settings" : "Colours") +
                               " help " + std::to_string(i));
        }
        writeFile("vtwcfg.hlp", dosText(help));
    }
    uint8_t attrAt(int column, int r) const { return cellAt(console, column - 1, r - 1).attr; }
    std::string& settingsLineOf(int k) { return settingsLine(setup, k); }

    ScratchWorkingDirectory scratch;
    std::filesystem::path dir = scratch.path;
    Console console;
    ScriptedTerminal terminal;
    SetupState setup{console, terminal};  // ::, as gtest's Test has a member named SetupState
};
