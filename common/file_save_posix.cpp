// Saving a file on a POSIX system: a new file renamed over the old one, or the file written in
// place, or written as it is; symbolic links followed; the old file's identity kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>

#include "common/file_identity_posix.h"
#include "common/file_save.h"
#include "common/program_signals.h"
#include "common/run_error.h"

namespace {

constexpr std::size_t earlyWritebackStep = std::size_t{4} << 20;
constexpr std::size_t copyBlockSize = 10240;
// Symbolic links that Linux follows in one path before it gives up (ELOOP).
constexpr int maxLinkHops = 40;

enum class Way { replace, inPlace, asItIs };

}  // namespace

struct FileSaveState {
    int fd = -1;
    std::string place;
    std::string target;  // the file written (symbolic links followed to their final target)
    Way way = Way::replace;
    std::string tempName;     // replace: the new file
    std::string oldContents;  // in place: what is written back on a failure
    std::string backupName;   // in place: the copy of the old contents beside the file
    std::optional<SignalsHeldBack> heldBack;  // in place
    std::size_t written = 0;                  // bytes written so far
    std::size_t handedToDisk = 0;  // of these, bytes whose writing to the disk was started
};

namespace {

int openWaiting(const std::string& path, int flags) {
    int fd;
    do {
        endOnRecordedStop();
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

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
    char block[copyBlockSize];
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
void writeBack(FileSaveState& s) {
    bool restored = ::lseek(s.fd, 0, SEEK_SET) == 0 && writeAll(s.fd, s.oldContents) &&
                    ::ftruncate(s.fd, static_cast<off_t>(s.oldContents.size())) == 0 &&
                    ::fsync(s.fd) == 0;
    if (restored && !s.backupName.empty()) ::unlink(s.backupName.c_str());
}

void forgetTemporaryFile(FileSaveState& s) {
    s.tempName.clear();
    setUnfinishedFile("");
}

// Leaves things as they were before the save began: a new file is removed, a file written in
// place gets its old contents back.
void discard(FileSaveState& s) {
    if (s.way == Way::inPlace && s.fd >= 0) writeBack(s);
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
    if (!s.tempName.empty()) {
        ::unlink(s.tempName.c_str());
        forgetTemporaryFile(s);
    }
    s.way = Way::replace;
    s.oldContents = std::string();
    s.backupName.clear();
    s.heldBack.reset();
}

[[noreturn]] void fail(FileSaveState& s, int dosError) {
    discard(s);
    stopWithRunError(dosError, s.place);
}

// The file that `name` names in the end, with its symbolic links followed as the system follows
// them; a link to a file not there yet names the file to make. A loop, or a chain longer than
// the system follows, is DOS's "path not found".
void findTarget(FileSaveState& s, const std::string& name) {
    struct stat st;
    if (::stat(name.c_str(), &st) != 0 && errno == ELOOP) fail(s, pathNotFound);
    std::string path = name;
    for (int hops = 0;; ++hops) {
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops == maxLinkHops) fail(s, pathNotFound);
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0) fail(s, dosErrorFromErrno(errno, pathNotFound));
        link.resize(static_cast<std::size_t>(n));
        path = (link.front() == '/') ? link : directoryOf(path) + "/" + link;
    }
    s.target = path;
}

// A new file beside the target; false where it could not take an existing target's place
// without changing what the file is (then the file is written in place).
bool createNewFile(FileSaveState& s, const struct stat* old) {
    std::string temp = directoryOf(s.target) + "/.vtw-XXXXXX";
    if (temp.size() > PATH_MAX) fail(s, pathNotFound);
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        // No new file may be made in the directory, yet the file itself may be written.
        if (old != nullptr && (errno == EACCES || errno == EPERM || errno == EROFS)) return false;
        // The directory itself is missing: DOS's "path not found".
        fail(s, errno == ENOENT ? pathNotFound : dosErrorFromErrno(errno, accessDenied));
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    s.fd = fd;
    s.tempName = temp;
    setUnfinishedFile(temp.c_str());
    if (old == nullptr) {
        if (::fchmod(fd, defaultMode()) != 0) fail(s, dosErrorFromErrno(errno, accessDenied));
        return true;
    }
    if (takeIdentity(fd, s.target, *old)) return true;
    discard(s);
    return false;
}

// A copy of the old contents beside the file, so that even a power cut in the middle of the
// writing leaves them somewhere; where the directory allows none, memory holds them alone.
void keepCopyBeside(FileSaveState& s) {
    std::string name = directoryOf(s.target) + "/." + baseNameOf(s.target) + ".old-XXXXXX";
    int fd = name.size() <= PATH_MAX ? ::mkstemp(name.data()) : -1;
    if (fd < 0) return;
    bool kept = writeAll(fd, s.oldContents) && ::fsync(fd) == 0;
    ::close(fd);
    if (!kept) {
        ::unlink(name.c_str());
        return;
    }
    s.backupName = name;
    flushDirectory(directoryOf(s.target));
}

void beginInPlace(FileSaveState& s) {
    int fd = ::open(s.target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fail(s, dosErrorFromErrno(errno, accessDenied));
    s.fd = fd;  // only closed on a failure, until the old contents are kept
    if (!readAll(fd, s.oldContents) || ::lseek(fd, 0, SEEK_SET) != 0)
        fail(s, dosErrorFromErrno(errno, diskReadError));
    s.heldBack.emplace();
    s.way = Way::inPlace;
    keepCopyBeside(s);
}

void finishInPlace(FileSaveState& s) {
    off_t length = ::lseek(s.fd, 0, SEEK_CUR);
    if (length < 0 || ::ftruncate(s.fd, length) != 0 || ::fsync(s.fd) != 0)
        fail(s, dosErrorFromErrno(errno, diskWriteError));
    // The new text is on the disk: the old contents are no longer needed.
    ::close(s.fd);
    s.fd = -1;
    if (!s.backupName.empty()) ::unlink(s.backupName.c_str());
    discard(s);
}

// The file is mounted in place (a single file bind-mounted into a container), so the complete
// new file cannot be renamed over it: its text goes into the file itself.
void copyIntoPlace(FileSaveState& s) {
    std::string text;
    int fd = ::open(s.tempName.c_str(), O_RDONLY | O_CLOEXEC);
    bool read = fd >= 0 && readAll(fd, text);
    int error = errno;
    if (fd >= 0) ::close(fd);
    if (!read) fail(s, dosErrorFromErrno(error, diskReadError));
    beginInPlace(s);
    if (!writeAll(s.fd, text)) fail(s, dosErrorFromErrno(errno, diskWriteError));
    ::unlink(s.tempName.c_str());
    forgetTemporaryFile(s);
    finishInPlace(s);
}

}  // namespace

FileSave::FileSave() : state(std::make_unique<FileSaveState>()) {}

FileSave::~FileSave() {
    discard(*state);
}

void beginFileSave(FileSave& save, const std::string& name, std::string place) {
    FileSaveState& s = *save.state;
    discard(s);
    s.place = std::move(place);
    s.written = s.handedToDisk = 0;
    endOnRecordedStop();
    findTarget(s, name);

    struct stat st;
    if (::stat(s.target.c_str(), &st) != 0) {
        if (errno != ENOENT) fail(s, dosErrorFromErrno(errno, accessDenied));
        createNewFile(s, nullptr);
        return;
    }
    // A file without any write bit is read-only, as DOS's attribute was: refused even for the
    // superuser, who could otherwise write it.
    if (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(s.target.c_str(), W_OK) != 0)
        fail(s, accessDenied);
    if (!S_ISREG(st.st_mode)) {
        // A FIFO (which waits for its reader), a terminal or a device is written as it is; a
        // socket cannot be opened.
        int fd = openWaiting(s.target, O_WRONLY);
        if (fd < 0) fail(s, dosErrorFromErrno(errno, accessDenied));
        s.way = Way::asItIs;
        s.fd = fd;
        return;
    }
    // A new file would part a hard link from the others.
    if (st.st_nlink > 1 || !createNewFile(s, &st)) beginInPlace(s);
}

void writeFileSave(FileSave& save, std::string_view bytes) {
    FileSaveState& s = *save.state;
    std::size_t size = bytes.size();
    while (!bytes.empty()) {
        ssize_t n = ::write(s.fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            endOnRecordedStop();  // a FIFO whose reader does not read
            continue;
        }
        if (n <= 0) fail(s, n < 0 ? dosErrorFromErrno(errno, diskWriteError) : diskWriteError);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    s.written += size;
#ifdef SYNC_FILE_RANGE_WRITE
    // A large file is handed to the disk as it grows, so that the flush at the end has little
    // left to wait for. Only a hint: the flush at the end still makes the file durable.
    if (s.written - s.handedToDisk >= earlyWritebackStep) {
        (void)::sync_file_range(s.fd, static_cast<off_t>(s.handedToDisk),
                                static_cast<off_t>(s.written - s.handedToDisk),
                                SYNC_FILE_RANGE_WRITE);
        s.handedToDisk = s.written;
    }
#endif
}

void finishFileSave(FileSave& save) {
    FileSaveState& s = *save.state;
    if (s.fd < 0) return;
    if (s.way == Way::inPlace) {
        finishInPlace(s);
        return;
    }
    if (s.way == Way::replace && ::fsync(s.fd) != 0)
        fail(s, dosErrorFromErrno(errno, diskWriteError));
    int fd = s.fd;
    s.fd = -1;
    if (::close(fd) != 0) fail(s, dosErrorFromErrno(errno, diskWriteError));
    if (s.way == Way::asItIs) return;
    if (::rename(s.tempName.c_str(), s.target.c_str()) != 0) {
        if (errno != EBUSY && errno != EXDEV) fail(s, dosErrorFromErrno(errno, accessDenied));
        copyIntoPlace(s);
        return;
    }
    forgetTemporaryFile(s);
    flushDirectory(directoryOf(s.target));
}

void abandonFileSave(FileSave& save) {
    discard(*save.state);
}
