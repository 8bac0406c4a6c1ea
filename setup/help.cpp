// The help screen: the section of vtwcfg.hlp that belongs to the screen the user came from, in
// the standard pop-up window, until a key is pressed.
#include "setup/help.h"

#include <filesystem>
#include <optional>
#include <string>

#include "common/dos_name.h"
#include "common/dos_text_file.h"
#include "common/file_read.h"
#include "common/run_error.h"
#include "common/search_path.h"
#include "setup/keys.h"
#include "textwin/window_stack.h"

namespace {

constexpr std::string_view helpTitle = " Help Screen ";
constexpr char helpFileName[] = "vtwcfg.hlp";
// Where an installation keeps the help file, relative to the program's folder.
constexpr char dataFolderBesideProgram[] = VTW_DATA_BESIDE_PROGRAM;
constexpr std::string_view settingsSectionKey = "NC1";
constexpr std::string_view colourSectionKey = "NC2";
constexpr std::size_t sectionKeyLength = 8;
constexpr int sectionLineCount = 12;
constexpr std::size_t helpLineLength = 80;
constexpr uint8_t blankCode = ' ';

// Writes the 12 lines after every key line of the file into the current window; past the end of
// the file they are empty lines.
void writeSections(Console& console, const std::string& path, std::string_view key) {
    std::string place = "showHelp " + path;
    DosTextReader reader;
    if (int error = openDosText(reader, path, place)) stopWithRunError(error, place);
    std::string line;
    while (!endOfDosText(reader)) {
        readDosLineInto(reader, helpLineLength, line);
        if (line != key) continue;
        for (int i = 0; i < sectionLineCount; ++i) {
            readDosLineInto(reader, helpLineLength, line);
            writeText(console, line);
            writeLineEnd(console);
        }
    }
    closeDosText(reader);
}

}  // namespace

// An empty entry stands for the root directory. Every path is used whole, however long: cut to
// the 79 characters that DOS held, it would name another file.
std::vector<std::string> helpFileCandidates(const char* pathVariable,
                                            std::span<const std::string> dataFolders) {
    std::vector<std::string> candidates{helpFileName};
    if (pathVariable && *pathVariable) {
        std::string_view dirs = pathVariable;
        for (;;) {
            auto separator = dirs.find(searchPathSeparator);
            candidates.push_back(pathInFolder(dirs.substr(0, separator), helpFileName));
            if (separator == std::string_view::npos) break;
            dirs.remove_prefix(separator + 1);
        }
    }
    for (const std::string& folder : dataFolders)
        candidates.push_back(pathInFolder(folder, helpFileName));
    return candidates;
}

std::vector<std::string> installedDataFolders(const std::string& programFile) {
    std::vector<std::string> folders;
    if (!programFile.empty()) {
        std::filesystem::path beside =
            std::filesystem::path(programFile).parent_path() / dataFolderBesideProgram;
        folders.push_back(beside.lexically_normal().string());
    }
    folders.push_back(VTW_DATA_FOLDER);
    return folders;
}

std::optional<std::string> findHelpFile(std::span<const std::string> candidates) {
    for (const std::string& candidate : candidates)
        if (isRegularFile(caseBlindName(candidate))) return candidate;
    return std::nullopt;
}

void showHelp(SetupState& setup) {
    openHelpWindow(setup.console, setup.windows, helpTitle);
    setup.console.textAttr = helpTextAttr;
    if (setup.activeScreen == 1)
        showHelpSection(setup, settingsSectionKey);
    else if (setup.activeScreen == 2)
        showHelpSection(setup, colourSectionKey);
    closeWindow(setup.console, setup.windows);
}

void showHelpSection(SetupState& setup, std::string_view key) {
    key = key.substr(0, sectionKeyLength);
    std::vector<std::string> candidates =
        helpFileCandidates(searchPathVariable().c_str(), setup.helpDataFolders);
    if (auto path = findHelpFile(candidates)) writeSections(setup.console, *path, key);
    readKeyEvent(setup, setup.currentKey);
    // An extended key that closed the window comes back as a blank, which no selection loop
    // acts on; its extended flag stays.
    if (setup.currentKey.extended) setup.currentKey.code = blankCode;
}
