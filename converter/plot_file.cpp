#include "converter/plot_file.h"

#include <filesystem>
#include <string>

#include "common/command_tail.h"
#include "common/dos_name.h"
#include "common/dos_text_file.h"

namespace {

constexpr std::string_view plotType = "HILOCLOS";

}  // namespace

void writePlotFile(const ConverterState& state, std::string_view name) {
    std::string fileName = dosFileName(name);
    DosTextWriter writer;
    createDosText(writer, fileName, "writePlotFile " + fileName);
    writeDosLine(writer, state.targetParameter);
    writeDosLine(writer, plotType);
    for (int i = 0; i < 3; ++i) writeDosLine(writer, " ");
    // After the date ordering, rows of one day are copies of one row: its text is made once.
    char text[quoteRowMax];
    std::size_t length = 0;
    const StoredRow* previous = nullptr;
    for (const StoredRow& row : state.table.rows) {
        if (previous == nullptr || !(row == *previous))
            length = writeRowText(state.table, row, text);
        previous = &row;
        writeDosLine(writer, {text, length});
    }
    closeDosText(writer);
}

bool plotFileExists(std::string_view name) {
    std::error_code error;
    auto type = std::filesystem::symlink_status(caseBlindName(dosFileName(name)), error).type();
    // A name that cannot be looked at is left to the save, which reports it.
    return type != std::filesystem::file_type::not_found &&
           type != std::filesystem::file_type::none;
}
