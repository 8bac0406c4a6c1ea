#include "common/dos_text_file.h"

#include <algorithm>
#include <cstring>

#include "common/dos_name.h"
#include "common/run_error.h"

namespace {

constexpr char ctrlZ = 26;

void closeReader(DosTextReader& reader) {
    if (reader.fd != noFile) closeFile(reader.fd);
    reader.fd = noFile;
}

void resetReader(DosTextReader& reader) {
    closeReader(reader);
    reader.place.clear();
    reader.block.reset();
    reader.blockSize = reader.filled = 0;
    reader.pos = reader.end = reader.ctrlZ = 0;
    reader.physicalEnd = false;
    reader.lineEnds = DosLineEnds::unknown;
}

// A large file is read, and a regular file written, in blocks of this many buffers: the system
// is asked 25 times less often, and a block still fits the processor's cache.
constexpr std::size_t buffersPerBlock = 25;

// A Ctrl-Z ends the file, so reading never passes the first one in the buffer: found once per
// fill instead of once per line.
void findCtrlZ(DosTextReader& reader) {
    const char* start = reader.block.get() + reader.pos;
    auto* z = reader.end == reader.pos
                  ? nullptr
                  : static_cast<const char*>(std::memchr(start, ctrlZ, reader.end - reader.pos));
    reader.ctrlZ = z != nullptr ? static_cast<std::size_t>(z - reader.block.get()) : reader.end;
}

// The next buffer's worth: the next stretch of the block, or a new block from the system.
bool refill(DosTextReader& reader) {
    if (reader.end < reader.filled) {
        reader.pos = reader.end;
        reader.end = std::min(reader.end + dosTextBufferSize, reader.filled);
        findCtrlZ(reader);
        return true;
    }
    if (reader.physicalEnd) return false;
    if (reader.fd == noFile) {
        reader.physicalEnd = true;
        return false;
    }
    int error = 0;
    long long got = readBytes(reader.fd, reader.block.get(), reader.blockSize, error);
    if (got < 0) stopWithRunError(error, reader.place);
    reader.pos = 0;
    reader.filled = static_cast<std::size_t>(got);
    reader.end = std::min(reader.filled, dosTextBufferSize);
    findCtrlZ(reader);
    if (got == 0) reader.physicalEnd = true;
    return got > 0;
}

}  // namespace

DosTextReader::~DosTextReader() {
    closeReader(*this);
}

int openDosText(DosTextReader& reader, const std::string& name, std::string place) {
    resetReader(reader);
    reader.place = std::move(place);
    if (int error = openForReading(caseBlindName(name), reader.fd)) return error;
    // A regular file of more than one buffer is fetched a block at a time; anything else (a
    // FIFO, a terminal, a small file) a buffer at a time, as it always was. The block is only
    // written into, so it is not cleared first.
    std::size_t buffers = 1;
    if (auto size = regularFileSize(reader.fd); size && *size > 0)
        buffers = static_cast<std::size_t>(std::clamp<std::uint64_t>(
            (*size + dosTextBufferSize - 1) / dosTextBufferSize, 1, buffersPerBlock));
    reader.blockSize = buffers * dosTextBufferSize;
    reader.block = std::unique_ptr<char[]>(new char[reader.blockSize]);
    return 0;
}

void openDosTextBytes(DosTextReader& reader, std::string_view bytes) {
    resetReader(reader);
    reader.block = std::unique_ptr<char[]>(new char[bytes.size()]);
    if (!bytes.empty()) std::memcpy(reader.block.get(), bytes.data(), bytes.size());
    reader.blockSize = reader.filled = reader.end = bytes.size();
    findCtrlZ(reader);
}

bool endOfDosText(DosTextReader& reader) {
    if (reader.pos == reader.end && !refill(reader)) return true;
    return reader.block[reader.pos] == ctrlZ;
}

namespace {

// Where the line from `start` ends within the buffer: at its first CR or Ctrl-Z (or, in Unix
// text, LF), or at the buffer's end when the buffer ends first. memchr finds them fast.
const char* lineStop(const DosTextReader& reader, const char* start) {
    const char* z = reader.block.get() + reader.ctrlZ;  // a Ctrl-Z, or the buffer's end
    auto* p =
        static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(z - start)));
    if (p == nullptr) p = z;
    if (reader.lineEnds != DosLineEnds::crOnly) {
        auto* lf =
            static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(p - start)));
        if (lf != nullptr) p = lf;
    }
    return p;
}

// Passes the line end `c` that stands at reader.pos. A Ctrl-Z is left unread: it ends the file.
void passLineEnd(DosTextReader& reader, char c) {
    if (c == ctrlZ) return;
    ++reader.pos;  // the CR or LF
    // The first line end tells how the file was written: a lone LF first means Unix text,
    // where every LF ends a line; otherwise a lone LF stays an ordinary character.
    if (reader.lineEnds == DosLineEnds::unknown)
        reader.lineEnds = c == '\n' ? DosLineEnds::lfToo : DosLineEnds::crOnly;
    if (c == '\n') return;
    if (reader.pos == reader.end) refill(reader);
    if (reader.pos < reader.end && reader.block[reader.pos] == '\n') ++reader.pos;
}

// In DOS text, once known, a line that lies whole in the buffer before any Ctrl-Z (a CR needs
// the byte after it there too), handed out where it stands: the hot loop of a large conversion,
// with one search, for the CR.
bool dosLineInBuffer(DosTextReader& reader, std::size_t maxLength, std::string_view& line) {
    if (reader.lineEnds != DosLineEnds::crOnly || reader.pos >= reader.ctrlZ) return false;
    const char* start = reader.block.get() + reader.pos;
    auto* cr = static_cast<const char*>(std::memchr(start, '\r', reader.ctrlZ - reader.pos));
    if (cr == nullptr || cr + 1 == reader.block.get() + reader.end) return false;
    auto length = static_cast<std::size_t>(cr - start);
    reader.pos += length + (cr[1] == '\n' ? 2 : 1);
    line = {start, std::min(maxLength, length)};
    return true;
}

}  // namespace

bool nextDosLineView(DosTextReader& reader, std::size_t maxLength, std::string& spill,
                     std::string_view& line) {
    if (dosLineInBuffer(reader, maxLength, line)) return true;
    if (endOfDosText(reader)) return false;
    line = readDosLineView(reader, maxLength, spill);
    return true;
}

std::string_view readDosLineView(DosTextReader& reader, std::size_t maxLength, std::string& spill) {
    std::string_view line;
    if (dosLineInBuffer(reader, maxLength, line)) return line;
    if (reader.pos < reader.end) {
        // The usual case: the line and its end lie whole in the buffer (a CR needs the byte
        // after it there too), and the line is handed out where it stands.
        const char* start = reader.block.get() + reader.pos;
        const char* stop = reader.block.get() + reader.end;
        const char* p = lineStop(reader, start);
        if (p < stop && (*p != '\r' || p + 1 < stop)) {
            auto length = static_cast<std::size_t>(p - start);
            reader.pos += length;
            passLineEnd(reader, *p);
            return {start, std::min(maxLength, length)};
        }
    }
    // The line runs over the end of the buffer: gathered in `spill` over refills.
    spill.clear();
    for (;;) {
        if (reader.pos == reader.end && !refill(reader)) return spill;
        const char* start = reader.block.get() + reader.pos;
        const char* stop = reader.block.get() + reader.end;
        const char* p = lineStop(reader, start);
        std::size_t room = maxLength - std::min(maxLength, spill.size());
        spill.append(start, std::min(room, static_cast<std::size_t>(p - start)));
        reader.pos += static_cast<std::size_t>(p - start);
        if (p == stop) continue;
        passLineEnd(reader, *p);
        return spill;
    }
}

void readDosLineInto(DosTextReader& reader, std::size_t maxLength, std::string& line) {
    std::string_view text = readDosLineView(reader, maxLength, line);
    if (text.data() != line.data()) line.assign(text);
}

std::string readDosLine(DosTextReader& reader, std::size_t maxLength) {
    std::string line;
    readDosLineInto(reader, maxLength, line);
    return line;
}

void closeDosText(DosTextReader& reader) {
    if (reader.fd == noFile) return;
    int error = closeFile(reader.fd);
    reader.fd = noFile;
    if (error != 0) stopWithRunError(error, reader.place);
}

namespace {

// The buffer is full: the next stretch of the block becomes the buffer, or the block goes to
// the file.
void passBufferEnd(DosTextWriter& writer) {
    if (writer.end < writer.blockSize) {
        writer.end += dosTextBufferSize;
        return;
    }
    writeFileSave(writer.save, {writer.block.get(), writer.used});
    writer.used = 0;
    writer.end = dosTextBufferSize;
}

}  // namespace

void createDosText(DosTextWriter& writer, const std::string& name, std::string place) {
    writer.used = 0;
    writer.end = dosTextBufferSize;
    beginFileSave(writer.save, caseBlindName(name), std::move(place));
    std::size_t blockSize =
        savesRegularFile(writer.save) ? buffersPerBlock * dosTextBufferSize : dosTextBufferSize;
    if (writer.blockSize != blockSize) {
        // Only written into, so not cleared first.
        writer.block = std::unique_ptr<char[]>(new char[blockSize]);
        writer.blockSize = blockSize;
    }
}

void writeDosLine(DosTextWriter& writer, std::string_view line) {
    char* buffer = writer.block.get();
    std::size_t need = line.size() + 2;
    if (writer.used + need > writer.end) {
        // Whole buffers go on; a line never straddles two of them more than it must.
        while (!line.empty()) {
            std::size_t room = writer.end - writer.used;
            std::size_t take = std::min(room, line.size());
            std::memcpy(buffer + writer.used, line.data(), take);
            writer.used += take;
            line.remove_prefix(take);
            if (writer.used == writer.end) passBufferEnd(writer);
        }
        for (char c : {'\r', '\n'}) {
            buffer[writer.used++] = c;
            if (writer.used == writer.end) passBufferEnd(writer);
        }
        return;
    }
    std::memcpy(buffer + writer.used, line.data(), line.size());
    writer.used += line.size();
    buffer[writer.used++] = '\r';
    buffer[writer.used++] = '\n';
    if (writer.used == writer.end) passBufferEnd(writer);
}

void closeDosText(DosTextWriter& writer) {
    if (writer.used != 0) writeFileSave(writer.save, {writer.block.get(), writer.used});
    writer.used = 0;
    writer.end = dosTextBufferSize;
    finishFileSave(writer.save);
}
