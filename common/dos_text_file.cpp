#include "common/dos_text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "common/run_error.h"

namespace {

constexpr char ctrlZ = 26;

// The new file being written, for removeUnfinishedDosText in a signal handler.
char unfinishedName[PATH_MAX + 1];

bool refill(DosTextReader& reader) {
    if (reader.physicalEnd) return false;
    if (reader.fd < 0) {
        reader.physicalEnd = true;
        return false;
    }
    ssize_t got;
    do {
        got = ::read(reader.fd, reader.buffer.data(), reader.buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) stopWithRunError(dosErrorFromErrno(errno, diskReadError), reader.place);
    reader.pos = 0;
    reader.end = static_cast<std::size_t>(got);
    if (got == 0) reader.physicalEnd = true;
    return got > 0;
}

std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links, so that a link is written through to the file it names.
std::string followLinks(const std::string& name) {
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return path;
        link.resize(static_cast<std::size_t>(n));
        path = (link.front() == '/') ? link : directoryOf(path) + "/" + link;
    }
    return path;
}

void forgetUnfinished() {
    unfinishedName[0] = '\0';
}

void discard(DosTextWriter& writer) {
    if (writer.fd >= 0) ::close(writer.fd);
    writer.fd = -1;
    if (!writer.tempName.empty()) ::unlink(writer.tempName.c_str());
    writer.tempName.clear();
    forgetUnfinished();
}

[[noreturn]] void fail(DosTextWriter& writer, int dosError) {
    discard(writer);
    stopWithRunError(dosError, writer.place);
}

void flush(DosTextWriter& writer) {
    std::size_t done = 0;
    while (done < writer.used) {
        ssize_t n = ::write(writer.fd, writer.buffer.data() + done, writer.used - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(writer, n < 0 ? dosErrorFromErrno(errno, diskWriteError) : diskWriteError);
        done += static_cast<std::size_t>(n);
    }
    writer.used = 0;
}

unsigned defaultMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

}  // namespace

int openDosText(DosTextReader& reader, const std::string& name, std::string place) {
    reader = DosTextReader{};
    reader.place = std::move(place);
    int fd;
    do {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return dosErrorFromErrno(errno, fileNotFound);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return accessDenied;
    }
    reader.fd = fd;
    reader.buffer.resize(dosTextBufferSize);
    return 0;
}

void openDosTextBytes(DosTextReader& reader, std::string_view bytes) {
    reader = DosTextReader{};
    reader.buffer.assign(bytes.begin(), bytes.end());
    reader.end = reader.buffer.size();
}

bool endOfDosText(DosTextReader& reader) {
    if (reader.pos == reader.end && !refill(reader)) return true;
    return reader.buffer[reader.pos] == ctrlZ;
}

void readDosLineInto(DosTextReader& reader, std::size_t maxLength, std::string& line) {
    line.clear();
    for (;;) {
        if (reader.pos == reader.end && !refill(reader)) return;
        const char* start = reader.buffer.data() + reader.pos;
        const char* stop = reader.buffer.data() + reader.end;
        auto size = static_cast<std::size_t>(stop - start);
        // The line runs to the first CR or Ctrl-Z (or, in Unix text, LF); memchr finds them
        // fast, and this is the hot loop of a large conversion.
        auto* p = static_cast<const char*>(std::memchr(start, '\r', size));
        if (p == nullptr) p = stop;
        if (reader.lineEnds != DosLineEnds::crOnly) {
            auto* lf = static_cast<const char*>(
                std::memchr(start, '\n', static_cast<std::size_t>(p - start)));
            if (lf != nullptr) p = lf;
        }
        if (auto* z = static_cast<const char*>(
                std::memchr(start, ctrlZ, static_cast<std::size_t>(p - start))))
            p = z;
        std::size_t room = maxLength - std::min(maxLength, line.size());
        line.append(start, std::min(room, static_cast<std::size_t>(p - start)));
        reader.pos += static_cast<std::size_t>(p - start);
        if (p == stop) continue;
        if (*p == ctrlZ) return;  // left unread: it ends the file
        ++reader.pos;             // the CR or LF
        // The first line end tells how the file was written: a lone LF first means Unix text,
        // where every LF ends a line; otherwise a lone LF stays an ordinary character.
        if (reader.lineEnds == DosLineEnds::unknown)
            reader.lineEnds = *p == '\n' ? DosLineEnds::lfToo : DosLineEnds::crOnly;
        if (*p == '\n') return;
        if (reader.pos == reader.end) refill(reader);
        if (reader.pos < reader.end && reader.buffer[reader.pos] == '\n') ++reader.pos;
        return;
    }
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

DosTextWriter::~DosTextWriter() {
    discard(*this);
}

void createDosText(DosTextWriter& writer, const std::string& name, std::string place) {
    discard(writer);
    writer.place = std::move(place);
    writer.target = followLinks(name);
    writer.used = 0;
    writer.buffer.resize(dosTextBufferSize);

    struct stat st;
    if (::stat(writer.target.c_str(), &st) == 0) {
        // A file without any write bit is read-only, as DOS's attribute was: refused even for
        // the superuser, who could otherwise replace it.
        if (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0) fail(writer, accessDenied);
        if (::access(writer.target.c_str(), W_OK) != 0) fail(writer, accessDenied);
        writer.mode = st.st_mode & 07777;
    } else if (errno == ENOENT) {
        writer.mode = defaultMode();
    } else {
        fail(writer, dosErrorFromErrno(errno, accessDenied));
    }

    std::string temp = directoryOf(writer.target) + "/.vtw-XXXXXX";
    if (temp.size() > PATH_MAX) fail(writer, pathNotFound);
    int fd = ::mkstemp(temp.data());
    // The directory itself is missing: DOS's "path not found".
    if (fd < 0)
        fail(writer, errno == ENOENT ? pathNotFound : dosErrorFromErrno(errno, accessDenied));
    writer.fd = fd;
    writer.tempName = temp;
    std::memcpy(unfinishedName, temp.c_str(), temp.size() + 1);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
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
    if (::fchmod(writer.fd, writer.mode) != 0 || ::fsync(writer.fd) != 0)
        fail(writer, dosErrorFromErrno(errno, diskWriteError));
    int fd = writer.fd;
    writer.fd = -1;
    if (::close(fd) != 0) fail(writer, dosErrorFromErrno(errno, diskWriteError));
    if (::rename(writer.tempName.c_str(), writer.target.c_str()) != 0)
        fail(writer, dosErrorFromErrno(errno, accessDenied));
    writer.tempName.clear();
    forgetUnfinished();
}

void removeUnfinishedDosText() {
    if (unfinishedName[0] != '\0') ::unlink(unfinishedName);
}
