// Saving a DOS text file: how the text that dos_text_file.cpp lays out reaches the disk, and how
// the file it replaces is kept safe until then (file_save_posix.cpp, file_save_windows.cpp).
// createDosText and closeDosText, declared in common/dos_text_file.h, are the rest of it.
#pragma once

#include "common/dos_text_file.h"

// Writes the writer's buffered bytes to the file and empties the buffer; a failure is the
// run-time error stop, with the old file as it was.
void flushDosText(DosTextWriter& writer);
