// Saving a file so that a failure never costs the user the file. Which way a file is saved is
// chosen when the save begins:
// - replace: a new file in the same directory takes the old one's place (and its permission
//   bits, owner, group and extended attributes) only when it is complete and on the disk. Until
//   then, and whatever fails, the old file stays exactly as it was and no new file is left.
// - in place: where a new file could not take the old one's place without changing what it is
//   (several hard links, an owner that cannot be given, a directory where no file can be made,
//   a file mounted in place), the bytes go into the file itself. The old contents are kept
//   first and written back if the writing fails; stop signals are held back meanwhile, so that
//   the file is finished or written back before the program ends.
// - as it is: a FIFO, terminal or device is written as it is, as cp does.
// A failure is the run-time error stop, named by the save's place. A file without any write
// permission bit is read-only, as under DOS, and is refused with error 5, as is a target that
// cannot be opened for writing (a socket); a loop of symbolic links, or a chain longer than the
// system follows, is error 3.
#pragma once

#include <memory>
#include <string>
#include <string_view>

// What the platform keeps of a save under way, defined by each platform's implementation.
struct FileSaveState;

// One save of one file. Destroying it abandons a save that was not finished.
struct FileSave {
    std::unique_ptr<FileSaveState> state;
    FileSave();
    FileSave(const FileSave&) = delete;
    FileSave& operator=(const FileSave&) = delete;
    ~FileSave();
};

// Begins saving the file `name`; `place` names the operation and the file for the run-time
// error report. An unfinished earlier save in `save` is abandoned first.
void beginFileSave(FileSave& save, const std::string& name, std::string place);
// Adds bytes to the file.
void writeFileSave(FileSave& save, std::string_view bytes);
// True when the save writes a regular file, replaced or in place; false for a FIFO, terminal or
// device written as it is, whose reader may wait for each piece as it is written.
bool savesRegularFile(const FileSave& save);
// Makes the file what was written, on the disk; nothing is done for a save not under way.
void finishFileSave(FileSave& save);
// Leaves the file as it was before the save began.
void abandonFileSave(FileSave& save);
