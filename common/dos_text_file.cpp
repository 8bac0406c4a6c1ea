#include "common/dos_text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "common/file_identity.h"
#include "common/run_error.h"

namespace {

constexpr char ctrlZ = 26;
constexpr std::size_t earlyWritebackStep = std::size_t{4} << 20;
// Symbolic links that Linux follows in one path before it gives up (ELOOP).
constexpr int maxLinkHops = 40;

// A wait that a signal interrupted (for a FIFO's other end, say): a stop signal that the program
// recorded, rather than ending at once, ends it here as it ends the wait for a key.
void endIfStopped() {
    if (int sig = takeStopSignal()) endProgram(128 + sig);
}

int openWaiting(const std::string& path, int flags) {
    int fd;
    do {
        endIfStopped();
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void closeReader(DosTextReader& reader) {
    if (reader.fd >= 0) ::close(reader.fd);
    reader.fd = -1;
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

// A large file is fetched in blocks of this many buffers: the system is asked a hundred times
// less often, and a block still fits the processor's cache.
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
    if (reader.fd < 0) {
        reader.physicalEnd = true;
        return false;
    }
    ssize_t got;
    do {
        endIfStopped();
        got = ::read(reader.fd, reader.block.get(), reader.blockSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) stopWithRunError(dosErrorFromErrno(errno, diskReadError), reader.place);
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
    int fd = openWaiting(name, O_RDONLY);
    if (fd < 0) return dosErrorFromErrno(errno, fileNotFound);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return accessDenied;
    }
    reader.fd = fd;
    // A regular file of more than one buffer is fetched a block at a time; anything else (a
    // FIFO, a terminal, a small file) a buffer at a time, as it always was. The block is only
    // written into, so it is not cleared first.
    std::size_t buffers = 1;
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        buffers = std::clamp<std::size_t>(
            (static_cast<std::size_t>(st.st_size) + dosTextBufferSize - 1) / dosTextBufferSize, 1,
            buffersPerBlock);
    reader.blockSize = buffers * dosTextBufferSize;
    reader.block = std::make_unique_for_overwrite<char[]>(reader.blockSize);
    return 0;
}

void openDosTextBytes(DosTextReader& reader, std::string_view bytes) {
    resetReader(reader);
    reader.block = std::make_unique_for_overwrite<char[]>(bytes.size());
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
// text, LF), or at the buffer's end when the buffer ends first. memchr finds them fast; this is
// the hot loop of a large conversion.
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

}  // namespace

std::string_view readDosLineView(DosTextReader& reader, std::size_t maxLength, std::string& spill) {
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
    if (reader.fd >= 0 && ::close(reader.fd) != 0) {
        reader.fd = -1;
        stopWithRunError(dosErrorFromErrno(errno, diskReadError), reader.place);
    }
    reader.fd = -1;
}

namespace {

std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool readAll(int fd, std::string& bytes) {
    bytes.clear();
    char block[dosTextBufferSize];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(block, static_cast<std::size_t>(n));
    }
}

// Flushes a directory, so that a file made or renamed in it is on the disk too. Some systems
// cannot flush a directory; the file itself is on the disk by then, so nothing is reported.
void flushDirectory(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)!::fsync(fd);
    ::close(fd);
}

unsigned defaultMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

// Gives the old contents back to a file that was being written in place. Where that fails too,
// the copy beside the file stays, so they are not lost.
void writeBack(DosTextWriter& writer) {
    bool restored = ::lseek(writer.fd, 0, SEEK_SET) == 0 &&
                    writeAll(writer.fd, writer.oldContents) &&
                    ::ftruncate(writer.fd, static_cast<off_t>(writer.oldContents.size())) == 0 &&
                    ::fsync(writer.fd) == 0;
    if (restored && !writer.backupName.empty()) ::unlink(writer.backupName.c_str());
}

void forgetTemporaryFile(DosTextWriter& writer) {
    writer.tempName.clear();
    setUnfinishedFile("");
}

// Leaves things as they were before createDosText: a new file is removed, a file written in
// place gets its old contents back.
void discard(DosTextWriter& writer) {
    if (writer.way == DosWriteWay::inPlace && writer.fd >= 0) writeBack(writer);
    if (writer.fd >= 0) ::close(writer.fd);
    writer.fd = -1;
    if (!writer.tempName.empty()) {
        ::unlink(writer.tempName.c_str());
        forgetTemporaryFile(writer);
    }
    writer.way = DosWriteWay::replace;
    writer.oldContents = std::string();
    writer.backupName.clear();
    writer.heldBack.reset();
}

[[noreturn]] void fail(DosTextWriter& writer, int dosError) {
    discard(writer);
    stopWithRunError(dosError, writer.place);
}

void flush(DosTextWriter& writer) {
    std::size_t done = 0;
    while (done < writer.used) {
        ssize_t n = ::write(writer.fd, writer.buffer.data() + done, writer.used - done);
        if (n < 0 && errno == EINTR) {
            endIfStopped();  // a FIFO whose reader does not read
            continue;
        }
        if (n <= 0) fail(writer, n < 0 ? dosErrorFromErrno(errno, diskWriteError) : diskWriteError);
        done += static_cast<std::size_t>(n);
    }
    writer.written += writer.used;
    writer.used = 0;
#ifdef SYNC_FILE_RANGE_WRITE
    // A large file is handed to the disk as it grows, so that the flush at the end has little
    // left to wait for. Only a hint: the flush at the end still makes the file durable.
    if (writer.written - writer.handedToDisk >= earlyWritebackStep) {
        (void)::sync_file_range(writer.fd, static_cast<off_t>(writer.handedToDisk),
                                static_cast<off_t>(writer.written - writer.handedToDisk),
                                SYNC_FILE_RANGE_WRITE);
        writer.handedToDisk = writer.written;
    }
#endif
}

// The file that `name` names in the end, with its symbolic links followed as the system follows
// them; a link to a file not there yet names the file to make. A loop, or a chain longer than
// the system follows, is DOS's "path not found".
void findTarget(DosTextWriter& writer, const std::string& name) {
    struct stat st;
    if (::stat(name.c_str(), &st) != 0 && errno == ELOOP) fail(writer, pathNotFound);
    std::string path = name;
    for (int hops = 0;; ++hops) {
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops == maxLinkHops) fail(writer, pathNotFound);
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0) fail(writer, dosErrorFromErrno(errno, pathNotFound));
        link.resize(static_cast<std::size_t>(n));
        path = (link.front() == '/') ? link : directoryOf(path) + "/" + link;
    }
    writer.target = path;
}

// A new file beside the target; false where it could not take an existing target's place
// without changing what the file is (then the file is written in place).
bool createNewFile(DosTextWriter& writer, const struct stat* old) {
    std::string temp = directoryOf(writer.target) + "/.vtw-XXXXXX";
    if (temp.size() > PATH_MAX) fail(writer, pathNotFound);
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        // No new file may be made in the directory, yet the file itself may be written.
        if (old != nullptr && (errno == EACCES || errno == EPERM || errno == EROFS)) return false;
        // The directory itself is missing: DOS's "path not found".
        fail(writer, errno == ENOENT ? pathNotFound : dosErrorFromErrno(errno, accessDenied));
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    writer.fd = fd;
    writer.tempName = temp;
    setUnfinishedFile(temp.c_str());
    if (old == nullptr) {
        if (::fchmod(fd, defaultMode()) != 0) fail(writer, dosErrorFromErrno(errno, accessDenied));
        return true;
    }
    if (takeIdentity(fd, writer.target, *old)) return true;
    discard(writer);
    return false;
}

// A copy of the old contents beside the file, so that even a power cut in the middle of the
// writing leaves them somewhere; where the directory allows none, memory holds them alone.
void keepCopyBeside(DosTextWriter& writer) {
    std::string name =
        directoryOf(writer.target) + "/." + baseNameOf(writer.target) + ".old-XXXXXX";
    int fd = name.size() <= PATH_MAX ? ::mkstemp(name.data()) : -1;
    if (fd < 0) return;
    bool kept = writeAll(fd, writer.oldContents) && ::fsync(fd) == 0;
    ::close(fd);
    if (!kept) {
        ::unlink(name.c_str());
        return;
    }
    writer.backupName = name;
    flushDirectory(directoryOf(writer.target));
}

void beginInPlace(DosTextWriter& writer) {
    int fd = ::open(writer.target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fail(writer, dosErrorFromErrno(errno, accessDenied));
    writer.fd = fd;  // only closed on a failure, until the old contents are kept
    if (!readAll(fd, writer.oldContents) || ::lseek(fd, 0, SEEK_SET) != 0)
        fail(writer, dosErrorFromErrno(errno, diskReadError));
    writer.heldBack.emplace();
    writer.way = DosWriteWay::inPlace;
    keepCopyBeside(writer);
}

void finishInPlace(DosTextWriter& writer) {
    off_t length = ::lseek(writer.fd, 0, SEEK_CUR);
    if (length < 0 || ::ftruncate(writer.fd, length) != 0 || ::fsync(writer.fd) != 0)
        fail(writer, dosErrorFromErrno(errno, diskWriteError));
    // The new text is on the disk: the old contents are no longer needed.
    ::close(writer.fd);
    writer.fd = -1;
    if (!writer.backupName.empty()) ::unlink(writer.backupName.c_str());
    discard(writer);
}

// The file is mounted in place (a single file bind-mounted into a container), so the complete
// new file cannot be renamed over it: its text goes into the file itself.
void copyIntoPlace(DosTextWriter& writer) {
    std::string text;
    int fd = ::open(writer.tempName.c_str(), O_RDONLY | O_CLOEXEC);
    bool read = fd >= 0 && readAll(fd, text);
    int error = errno;
    if (fd >= 0) ::close(fd);
    if (!read) fail(writer, dosErrorFromErrno(error, diskReadError));
    beginInPlace(writer);
    if (!writeAll(writer.fd, text)) fail(writer, dosErrorFromErrno(errno, diskWriteError));
    ::unlink(writer.tempName.c_str());
    forgetTemporaryFile(writer);
    finishInPlace(writer);
}

}  // namespace

DosTextWriter::~DosTextWriter() {
    discard(*this);
}

void createDosText(DosTextWriter& writer, const std::string& name, std::string place) {
    discard(writer);
    writer.place = std::move(place);
    writer.used = 0;
    writer.written = writer.handedToDisk = 0;
    writer.buffer.resize(dosTextBufferSize);
    endIfStopped();
    findTarget(writer, name);

    struct stat st;
    if (::stat(writer.target.c_str(), &st) != 0) {
        if (errno != ENOENT) fail(writer, dosErrorFromErrno(errno, accessDenied));
        createNewFile(writer, nullptr);
        return;
    }
    // A file without any write bit is read-only, as DOS's attribute was: refused even for the
    // superuser, who could otherwise write it.
    if (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0 ||
        ::access(writer.target.c_str(), W_OK) != 0)
        fail(writer, accessDenied);
    if (!S_ISREG(st.st_mode)) {
        // A FIFO (which waits for its reader), a terminal or a device is written as it is; a
        // socket cannot be opened.
        int fd = openWaiting(writer.target, O_WRONLY);
        if (fd < 0) fail(writer, dosErrorFromErrno(errno, accessDenied));
        writer.way = DosWriteWay::asItIs;
        writer.fd = fd;
        return;
    }
    // A new file would part a hard link from the others.
    if (st.st_nlink > 1 || !createNewFile(writer, &st)) beginInPlace(writer);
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
            if (writer.used == writer.buffer.size()) flush(writer);
        }
        for (char c : {'\r', '\n'}) {
            writer.buffer[writer.used++] = c;
            if (writer.used == writer.buffer.size()) flush(writer);
        }
        return;
    }
    std::memcpy(writer.buffer.data() + writer.used, line.data(), line.size());
    writer.used += line.size();
    writer.buffer[writer.used++] = '\r';
    writer.buffer[writer.used++] = '\n';
    if (writer.used == writer.buffer.size()) flush(writer);
}

void closeDosText(DosTextWriter& writer) {
    if (writer.fd < 0) return;
    flush(writer);
    if (writer.way == DosWriteWay::inPlace) {
        finishInPlace(writer);
        return;
    }
    if (writer.way == DosWriteWay::replace && ::fsync(writer.fd) != 0)
        fail(writer, dosErrorFromErrno(errno, diskWriteError));
    int fd = writer.fd;
    writer.fd = -1;
    if (::close(fd) != 0) fail(writer, dosErrorFromErrno(errno, diskWriteError));
    if (writer.way == DosWriteWay::asItIs) return;
    if (::rename(writer.tempName.c_str(), writer.target.c_str()) != 0) {
        if (errno != EBUSY && errno != EXDEV) fail(writer, dosErrorFromErrno(errno, accessDenied));
        copyIntoPlace(writer);
        return;
    }
    forgetTemporaryFile(writer);
    flushDirectory(directoryOf(writer.target));
}
