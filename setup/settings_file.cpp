#include "setup/settings_file.h"

#include <algorithm>

#include "common/dos_text_file.h"
#include "common/run_error.h"

namespace {

const std::string loadPlace = std::string("loadSettings ") + settingsFileName;
const std::string savePlace = std::string("saveSettings ") + settingsFileName;

}  // namespace

void loadSettings(Setup& setup) {
    DosTextReader reader;
    if (int error = openDosText(reader, settingsFileName, loadPlace))
        stopWithRunError(error, loadPlace);
    int count = 0;
    // Lines after the 20th have nowhere to go and are not read.
    while (count < settingsLineCount && !endOfDosText(reader))
        readDosLineInto(reader, settingsLineLength, settingsLine(setup, ++count));
    closeDosText(reader);
    // A short file leaves the lines it lacks empty.
    for (int k = count + 1; k <= settingsLineCount; ++k) settingsLine(setup, k).clear();
}

void saveSettings(const Setup& setup) {
    DosTextWriter writer;
    createDosText(writer, settingsFileName, savePlace);
    for (const std::string& text : setup.settingsLines) writeDosLine(writer, text);
    closeDosText(writer);
}

void storeLine(Setup& setup, int k, std::string_view text) {
    settingsLine(setup, k) = text.substr(0, settingsLineLength);
}

void stepThroughCycle(std::string& value, std::span<const std::string_view> cycle) {
    auto word = std::find(cycle.begin(), cycle.end(), value);
    if (word == cycle.end()) return;
    ++word;
    value = word == cycle.end() ? cycle.front() : *word;
}
