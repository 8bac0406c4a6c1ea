// konphig.sys, the charting program's settings: 20 DOS text lines of at most 25 characters, held
// in memory as the settings lines while the program runs, and what the lines mean.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

constexpr int settingsLineCount = 20;
constexpr std::size_t settingsLineLength = 25;

// Lines 1 to 20 of konphig.sys, each at most 25 characters; line k is at index k - 1.
using SettingsLines = std::array<std::string, settingsLineCount>;

// The lines that the program interprets; every other line is carried through as read.
namespace line {
constexpr int sounds = 1;
constexpr int graphicsMode = 2;
constexpr int colourScheme = 3;
constexpr int editorName = 4;
constexpr int customBorder = 6;  // 6 to 9: the custom colours
constexpr int customFirstPlot = 7;
constexpr int customSecondPlot = 8;
constexpr int customVolumePlot = 9;
constexpr int borderInForce = 11;
constexpr int volumePlotInForce = 13;
constexpr int firstPlotInForce = 15;
constexpr int secondPlotInForce = 20;
}  // namespace line

constexpr const char* settingsFileName = "konphig.sys";

// Reads the settings lines from konphig.sys in the current directory. A failure to open or read
// it is the run-time error stop.
SettingsLines loadSettings();
// Replaces konphig.sys with the 20 settings lines; a failure is the run-time error stop, and the
// old file then stays as it was.
void saveSettings(const SettingsLines& lines);

// Stores `text` into settings line k, cut to the 25 characters that a line holds.
void storeLine(SettingsLines& lines, int k, std::string_view text);
// Steps `value` to the word after it in `cycle` (the last word is followed by the first); a value
// that is none of the words stays as it is.
void stepThroughCycle(std::string& value, std::span<const std::string_view> cycle);
