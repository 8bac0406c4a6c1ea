#include "common/dos_text_file.h"

#include <algorithm>
#include <cstring>

#include "common/file_save.h"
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
    reader.buffer.clear();
    reader.pos = reader.end = reader.ctrlZ = 0;
    reader.physicalEnd = false;
    reader.lineEnds = DosLineEnds::unknown;
}

// A Ctrl-Z ends the file, so reading never passes the first one in the buffer: found once per
// fill instead of once per line.
void findCtrlZ(DosTextReader& reader) {
    auto* z = reader.end == 0
                  ? nullptr
                  : static_cast<const char*>(std::memchr(reader.buffer.data(), ctrlZ, reader.end));
    reader.ctrlZ = z != nullptr ? static_cast<std::size_t>(z - reader.buffer.data()) : reader.end;
}

bool refill(DosTextReader& reader) {
    if (reader.physicalEnd) return false;
    if (reader.fd == noFile) {
        reader.physicalEnd = true;
        return false;
    }
    int error = 0;
    long long got = readBytes(reader.fd, reader.buffer.data(), reader.buffer.size(), error);
    if (got < 0) stopWithRunError(error, reader.place);
    reader.pos = 0;
    reader.end = static_cast<std::size_t>(got);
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
    if (int error = openForReading(name, reader.fd)) return error;
    reader.buffer.resize(dosTextBufferSize);
    return 0;
}

void openDosTextBytes(DosTextReader& reader, std::string_view bytes) {
    resetReader(reader);
    reader.buffer.assign(bytes.begin(), bytes.end());
    reader.end = reader.buffer.size();
    findCtrlZ(reader);
}

bool endOfDosText(DosTextReader& reader) {
    if (reader.pos == reader.end && !refill(reader)) return true;
    return reader.buffer[reader.pos] == ctrlZ;
}

namespace {

// Where the line from `start` ends within the buffer: at its first CR or Ctrl-Z (or, in Unix
// text, LF), or at the buffer's end when the buffer ends first. memchr finds them fast; this is
// the hot loop of a large conversion.
const char* lineStop(const DosTextReader& reader, const char* start) {
    const char* z = reader.buffer.data() + reader.ctrlZ;  // a Ctrl-Z, or the buffer's end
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
    if (reader.pos < reader.end && reader.buffer[reader.pos] == '\n') ++reader.pos;
}

}  // namespace

std::string_view readDosLineView(DosTextReader& reader, std::size_t maxLength, std::string& spill) {
    if (reader.pos < reader.end) {
        // The usual case: the line and its end lie whole in the buffer (a CR needs the byte
        // after it there too), and the line is handed out where it stands.
        const char* start = reader.buffer.data() + reader.pos;
        const char* stop = reader.buffer.data() + reader.end;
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
        const char* start = reader.buffer.data() + reader.pos;
        const char* stop = reader.buffer.data() + reader.end;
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

void writeDosLine(DosTextWriter& writer, std::string_view line) {
    std::size_t need = line.size() + 2;
    if (writer.used + need > writer.buffer.size()) {
        // Whole blocks go to the disk; a line never straddles two writes more than it must.
        while (!line.empty()) {
            std::size_t room = writer.buffer.size() - writer.used;
            std::size_t take = std::min(room, line.size());
            std::memcpy(writer.buffer.data() + writer.used, line.data(), take);
            writer.used += take;
            line.remove_prefix(take);
            if (writer.used == writer.buffer.size()) flushDosText(writer);
        }
        for (char c : {'\r', '\n'}) {
            writer.buffer[writer.used++] = c;
            if (writer.used == writer.buffer.size()) flushDosText(writer);
        }
        return;
    }
    std::memcpy(writer.buffer.data() + writer.used, line.data(), line.size());
    writer.used += line.size();
    writer.buffer[writer.used++] = '\r';
    writer.buffer[writer.used++] = '\n';
    if (writer.used == writer.buffer.size()) flushDosText(writer);
}
