// Saving a DOS text file on POSIX: a new file renamed over the old one, or the old file written
// in place, as common/dos_text_file.h describes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "common/dos_text_file.h"
#include "common/file_identity.h"
#include "common/file_save.h"
#include "common/run_error.h"

namespace {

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

}  // namespace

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

}  // namespace

void flushDosText(DosTextWriter& writer) {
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

namespace {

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

void closeDosText(DosTextWriter& writer) {
    if (writer.fd < 0) return;
    flushDosText(writer);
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
