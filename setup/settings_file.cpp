/*
 * Reads and writes konphig.sys as a fixed array of 20 settings lines through the DOS text reader
 * and writer, and edits single lines in memory. A failed open on load stops with a run-time error
 * naming the place. A save writes all 20 lines, empty ones included.
 */
#include "setup/settings_file.h"

#include <algorithm>

#include "common/dos_text_file.h"
#include "common/run_error.h"

namespace {

// Built once and passed as the place that a run-time error names.
const std::string loadPlace = std::string("loadSettings ") + settingsFileName;
const std::string savePlace = std::string("saveSettings ") + settingsFileName;

}  // namespace

SettingsLines loadSettings() {
    DosTextReader reader;
    if (int error = openDosText(reader, settingsFileName, loadPlace))
        stopWithRunError(error, loadPlace);
    // A short file leaves the lines it lacks empty; lines after the 20th have nowhere to go and
    // are not read.
    SettingsLines lines;
    for (std::string& line : lines) {
        // Checked before each read, so a short file stops early and the remaining lines stay
        // empty.
        if (endOfDosText(reader)) break;
        readDosLineInto(reader, settingsLineLength, line);
    }
    closeDosText(reader);
    return lines;
}

void saveSettings(const SettingsLines& lines) {
    DosTextWriter writer;
    createDosText(writer, settingsFileName, savePlace);
    for (const std::string& text : lines) writeDosLine(writer, text);
    closeDosText(writer);
}

void storeLine(SettingsLines& lines, int k, std::string_view text) {
    // k is 1-based: k = 3 writes index 2, and text longer than 25 characters keeps its first 25.
    lines[k - 1] = text.substr(0, settingsLineLength);
}

void stepThroughCycle(std::string& value, std::span<const std::string_view> cycle) {
    auto word = std::find(cycle.begin(), cycle.end(), value);
    if (word == cycle.end()) return;
    ++word;
    // With the colour cycle, LIGHTRED steps to YELLOW and WHITE to BLUE.
    value = word == cycle.end() ? cycle.front() : *word;
}
