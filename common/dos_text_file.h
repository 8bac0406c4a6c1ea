// DOS text files. Reading: a line ends at CR, an LF right after it belongs to the line end, a
// lone LF is an ordinary character, Ctrl-Z ends the file, and a line longer than the text that
// receives it is cut, the rest skipped. A file whose first line end is a lone LF was written on
// this system (Unix text): there every lone LF ends a line too. Writing: CR LF after every line, no
// end-of-file mark, through a 10240-byte buffer.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/file_read.h"
#include "common/file_save.h"

constexpr std::size_t dosTextBufferSize = 10240;

// Which bytes end a line, known from the file's first line end.
enum class DosLineEnds { unknown, crOnly, lfToo };

// A file being read; it owns the open file and closes it when it is destroyed. Lines are seen
// through the 10240-byte buffer, one buffer's worth of the file after another; a large file is
// fetched from the system many buffers at a time, into one block, where each buffer in turn is
// a stretch of the block.
struct DosTextReader {
    FileHandle fd = noFile;
    std::string place;  // operation and file name, for the run-time error report
    std::unique_ptr<char[]> block;
    std::size_t blockSize = 0;
    std::size_t filled = 0;  // bytes of the block that the last fetch filled
    std::size_t pos = 0;
    std::size_t end = 0;    // the end of the buffer being read, in the block
    std::size_t ctrlZ = 0;  // the first Ctrl-Z in the buffer, or its end
    bool physicalEnd = false;
    DosLineEnds lineEnds = DosLineEnds::unknown;
    DosTextReader() = default;
    DosTextReader(const DosTextReader&) = delete;
    DosTextReader& operator=(const DosTextReader&) = delete;
    ~DosTextReader();
};

// Opens a file for reading; returns 0 or the DOS error number. A directory cannot be opened.
// Here and in createDosText the name is looked up as DOS did, blind to case (caseBlindName).
int openDosText(DosTextReader& reader, const std::string& name, std::string place);
// Reads from bytes in memory instead of a file.
void openDosTextBytes(DosTextReader& reader, std::string_view bytes);
// True at the physical end of the file or at a Ctrl-Z.
bool endOfDosText(DosTextReader& reader);
// The next line, cut to maxLength characters; the rest of the line and its end are skipped.
std::string readDosLine(DosTextReader& reader, std::size_t maxLength);
// The same as a view into the reader's buffer, valid until the next read; a line that runs over
// the buffer's end is gathered in `spill`, whose storage is reused from line to line.
std::string_view readDosLineView(DosTextReader& reader, std::size_t maxLength, std::string& spill);
// The next line as readDosLineView hands it out, into `line`; false, and no line, where
// endOfDosText is true.
bool nextDosLineView(DosTextReader& reader, std::size_t maxLength, std::string& spill,
                     std::string_view& line);
// The same into `line`, whose storage is reused from line to line.
void readDosLineInto(DosTextReader& reader, std::size_t maxLength, std::string& line);
void closeDosText(DosTextReader& reader);

// A file being written, through a buffer, by a save of the file (see file_save.h). Lines are
// put into the 10240-byte buffer, one buffer's worth after another; a regular file is handed to
// the system many buffers at a time, from one block, where each buffer in turn is a stretch.
struct DosTextWriter {
    FileSave save;
    std::unique_ptr<char[]> block;
    std::size_t blockSize = 0;
    std::size_t used = 0;  // bytes of the block filled
    std::size_t end = 0;   // the end of the buffer being filled, in the block
};

// Begins the save; every failure, here and below, is the run-time error stop named by `place`.
void createDosText(DosTextWriter& writer, const std::string& name, std::string place);
void writeDosLine(DosTextWriter& writer, std::string_view line);
// The file becomes what was written; a writer destroyed before this leaves the file as it was.
void closeDosText(DosTextWriter& writer);
