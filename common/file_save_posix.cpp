// Saving a file on a POSIX system: a new file renamed over the old one, or the file written in
// place, or written as it is; symbolic links followed as the system would follow them for this
// user with its protections on; the old file's identity kept.
//
// Whatever decides how and with what a file is saved is read from the opened file and its
// opened folder, never again from a name, so that another user who renames, links or swaps
// names while a save runs cannot turn it against another file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>

#include "common/file_identity_posix.h"
#include "common/file_save.h"
#include "common/program_signals.h"
#include "common/run_error.h"
#include "common/save_features.h"
#if HAVE_PROC_FS
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace {

constexpr std::size_t earlyWritebackStep = std::size_t{4} << 20;
constexpr std::size_t copyBlockSize = 10240;
// Symbolic links that Linux follows in one path before it gives up (ELOOP).
constexpr int maxLinkHops = 40;
constexpr int nameTries = 100;
constexpr int maxLookAgain = 1000;

enum class Way { replace, inPlace, asItIs };

}  // namespace

struct FileSaveState {
    std::string place;
    int folder = -1;   // the folder that holds the file, held for the new name and the flush
    std::string name;  // the file's name in it
    bool exists = false;
    int oldFd = -1;  // replace: the old file, open; it gives the new one its identity
    struct stat old {};
    bool oldReadable = false;
    int fd = -1;  // replace: the new file; in place and as it is: the file itself
    Way way = Way::replace;
    bool unnamed = false;     // replace: the new file has no name yet
    std::string tempName;     // a new file's temporary name in the folder
    std::string oldContents;  // in place: what is written back on a failure
    std::string backupName;   // in place: the copy of the old contents beside the file
    std::optional<SignalsHeldBack> heldBack;  // in place, and while names change
    std::size_t written = 0;                  // bytes written so far
    std::size_t handedToDisk = 0;  // of these, bytes whose writing to the disk was started
};

namespace {

// ---- The system's own calls, each with the plain POSIX way where the system lacks it.

// A file with no name in `folder`, named only once complete; -1 where the system cannot.
int createUnnamed(int folder) {
#if HAVE_O_TMPFILE && HAVE_PROC_FS
    return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
    (void)folder;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// Gives the unnamed file open on `fd` the name `name` in `folder`; fails where the name is
// taken.
bool nameUnnamed(int fd, int folder, const std::string& name) {
#if HAVE_O_TMPFILE && HAVE_PROC_FS
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, path, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
#else
    (void)fd, (void)folder, (void)name;
    errno = EOPNOTSUPP;
    return false;
#endif
}

// Swaps two names in `folder` in one step; false with EOPNOTSUPP where the system cannot.
bool exchangeNames(int folder, const std::string& a, const std::string& b) {
#if HAVE_RENAMEAT2
    if (::renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) errno = EOPNOTSUPP;
    return false;
#else
    (void)folder, (void)a, (void)b;
    errno = EOPNOTSUPP;
    return false;
#endif
}

// Starts writing a written range to the disk, so that the flush at the end has little left to
// wait for. Only a hint: where the system has no such call, the flush does it all.
void handToDisk(int fd, std::size_t from, std::size_t length) {
#if HAVE_SYNC_FILE_RANGE
    (void)::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(length),
                            SYNC_FILE_RANGE_WRITE);
#else
    (void)fd, (void)from, (void)length;
#endif
}

// Locks the whole file against a save by another process, waiting for one under way. An open
// file description lock where the system has one (it holds across the threads of a process
// and is not lost when another descriptor of the file closes), flock otherwise.
int lockFile(int fd) {
#if HAVE_OFD_LOCKS
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLKW, &lock);
#else
    return ::flock(fd, LOCK_EX);
#endif
}

// A folder whose links the system resolves itself (/proc/self/fd): they are not paths.
bool linksResolvedBySystem(int folder) {
#if HAVE_PROC_FS
    struct statfs fs;
    return ::fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
#else
    (void)folder;
    return false;
#endif
}

// A folder opened to work in: for reading where allowed (then it can be flushed), otherwise
// only for finding names in it where the system allows that.
int openFolder(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#if HAVE_O_PATH
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#elif defined(O_SEARCH)
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_SEARCH | O_DIRECTORY | O_CLOEXEC);
#endif
    return fd;
}

// ---- Small helpers.

std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string randomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::random_device source;
    std::string suffix(6, 'X');
    for (char& c : suffix) c = letters[source() % (sizeof letters - 1)];
    return suffix;
}

int retryOnSignal(const std::function<int()>& call) {
    int result;
    do {
        endOnRecordedStop();
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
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

// Reads from the start of the file, at most `limit` bytes: what it held when it was looked at,
// however it grows meanwhile.
bool readUpTo(int fd, std::size_t limit, std::string& bytes) {
    bytes.clear();
    char block[copyBlockSize];
    while (bytes.size() < limit) {
        ssize_t n = ::pread(fd, block, std::min(sizeof block, limit - bytes.size()),
                            static_cast<off_t>(bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A sticky folder that everyone may write in (such as /tmp), where the system protects its
// users from each other's links, files and FIFOs.
bool sharedFolder(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// In a shared folder, a link, file or FIFO owned by neither this user nor the folder's owner
// is another user's trap: the system would not follow such a link for this user, nor let it
// write such a file, with its protections on.
bool othersIn(int folder, const struct stat& entry) {
    struct stat st;
    if (::fstat(folder, &st) != 0 || !sharedFolder(st)) return false;
    return entry.st_uid != ::geteuid() && entry.st_uid != st.st_uid;
}

unsigned defaultMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

// ---- Leaving things as they were.

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void forgetTemporaryFile(FileSaveState& s) {
    s.tempName.clear();
    setUnfinishedFile(-1, "");
}

void removeTemporaryFile(FileSaveState& s) {
    if (s.tempName.empty()) return;
    ::unlinkat(s.folder, s.tempName.c_str(), 0);
    forgetTemporaryFile(s);
}

void removeCopyBeside(FileSaveState& s) {
    if (s.backupName.empty()) return;
    ::unlinkat(s.folder, s.backupName.c_str(), 0);
    s.backupName.clear();
}

// Gives the old contents back to a file that was being written in place, with its mode (a
// write clears the set-user-ID and set-group-ID bits). Where that fails too, the copy beside
// the file stays, so they are not lost.
void writeBack(FileSaveState& s) {
    bool restored = ::lseek(s.fd, 0, SEEK_SET) == 0 && writeAll(s.fd, s.oldContents) &&
                    ::ftruncate(s.fd, static_cast<off_t>(s.oldContents.size())) == 0 &&
                    ::fchmod(s.fd, s.old.st_mode & 07777) == 0 && ::fsync(s.fd) == 0;
    if (restored) removeCopyBeside(s);
}

// Leaves things as they were before the save began: a new file is removed, a file written in
// place gets its old contents back.
void discard(FileSaveState& s) {
    if (s.way == Way::inPlace && s.fd >= 0) writeBack(s);
    closeFd(s.fd);
    closeFd(s.oldFd);
    removeTemporaryFile(s);
    closeFd(s.folder);
    s.way = Way::replace;
    s.exists = s.unnamed = s.oldReadable = false;
    s.oldContents = std::string();
    s.backupName.clear();
    s.heldBack.reset();
}

[[noreturn]] void fail(FileSaveState& s, int dosError) {
    discard(s);
    stopWithRunError(dosError, s.place);
}

// ---- Finding and opening the file.

int folderError(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP
               ? pathNotFound
               : dosErrorFromErrno(error, accessDenied);
}

// A link the system resolves itself (/dev/stdout leads to one) is opened as the system opens
// it, and written as it is.
void openAsTheSystemDoes(FileSaveState& s, const std::string& path) {
    int fd = retryOnSignal([&] { return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0) fail(s, dosErrorFromErrno(errno, accessDenied));
    s.fd = fd;
    if (::fstat(fd, &s.old) != 0 || S_ISDIR(s.old.st_mode)) fail(s, accessDenied);
    s.way = Way::asItIs;
}

// Opens the existing file `s.name`, seen as `seen` a moment ago. False where it is no longer
// that file (a name swapped in between): then it is looked at again.
bool openExisting(FileSaveState& s, const struct stat& seen) {
    // A regular file is opened for reading too, to keep its old contents and attributes; a
    // FIFO, terminal or device for writing only (a FIFO waits for its reader).
    const bool regular = S_ISREG(seen.st_mode);
    const int common = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | (regular ? O_NONBLOCK : 0);
    auto openAs = [&](int access) {
        return retryOnSignal([&] { return ::openat(s.folder, s.name.c_str(), common | access); });
    };
    int fd = openAs(regular ? O_RDWR : O_WRONLY);
    if (fd < 0 && regular && errno == EACCES) fd = openAs(O_WRONLY);  // a write-only file
    if (fd < 0) {
        if (errno == ELOOP || errno == EMLINK || errno == ENOENT) return false;
        fail(s, dosErrorFromErrno(errno, accessDenied));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !sameFile(st, seen)) {
        ::close(fd);
        return false;
    }
    if (regular) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    s.oldFd = fd;
    s.old = st;
    s.exists = true;
    s.oldReadable = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
    return true;
}

// The name changed between a look and an open (another process renames in the folder): it is
// looked at again, a bounded number of times.
void lookedAgain(FileSaveState& s, int& changes) {
    if (++changes > maxLookAgain) fail(s, accessDenied);
}

// The folders on the way to a file are opened by the system, but first their links are looked
// at as the system would look at them with its protections on: another user's link in a shared
// folder is error 5 here too. A chain too long or a loop is left to the system to report.
void checkFolderLinks(FileSaveState& s, std::string path) {
    std::size_t at = path.front() == '/' ? 1 : 0;
    for (int hops = 0; at <= path.size() && hops <= maxLinkHops;) {
        std::size_t end = std::min(path.find('/', at), path.size());
        const std::string prefix = path.substr(0, end), name = path.substr(at, end - at);
        at = end + 1;
        struct stat st, folder;
        if (name.empty() || name == "." || name == ".." || ::lstat(prefix.c_str(), &st) != 0 ||
            !S_ISLNK(st.st_mode))
            continue;
        if (::stat(directoryOf(prefix).c_str(), &folder) == 0 && sharedFolder(folder) &&
            st.st_uid != ::geteuid() && st.st_uid != folder.st_uid)
            fail(s, accessDenied);
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(prefix.c_str(), link.data(), link.size());
        if (n <= 0) return;
        link.resize(static_cast<std::size_t>(n));
        const std::string rest = at < path.size() ? path.substr(at) : "";
        const std::string base = link.front() == '/' ? "" : directoryOf(prefix) + "/";
        path = base + link + (rest.empty() ? "" : "/" + rest);
        at = link.front() == '/' ? 1 : base.size();
        ++hops;
    }
}

// Finds the file that `name` names in the end, following its symbolic links as the system
// would follow them for this user, and opens it (or its folder, for a new file). A loop, or a
// chain longer than the system follows, is DOS's "path not found".
void openTarget(FileSaveState& s, const std::string& name) {
    std::string path = name;
    int changes = 0;
    for (int hops = 0;;) {
        closeFd(s.folder);
        checkFolderLinks(s, directoryOf(path));
        s.folder = openFolder(directoryOf(path));
        if (s.folder < 0) fail(s, folderError(errno));
        s.name = baseNameOf(path);
        if (s.name.empty() || s.name == "." || s.name == "..") fail(s, accessDenied);
        struct stat st;
        if (::fstatat(s.folder, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) fail(s, dosErrorFromErrno(errno, accessDenied));
            return;  // a new file
        }
        if (S_ISLNK(st.st_mode)) {
            // Another user's link in a shared folder is not followed, dangling or not.
            if (othersIn(s.folder, st)) fail(s, accessDenied);
            if (linksResolvedBySystem(s.folder)) return openAsTheSystemDoes(s, path);
            std::string link(PATH_MAX, '\0');
            ssize_t n = ::readlinkat(s.folder, s.name.c_str(), link.data(), link.size());
            if (n < 0 && (errno == EINVAL || errno == ENOENT)) {
                lookedAgain(s, changes);  // no longer a link
                continue;
            }
            if (n <= 0) fail(s, dosErrorFromErrno(errno, pathNotFound));
            if (++hops > maxLinkHops) fail(s, pathNotFound);
            link.resize(static_cast<std::size_t>(n));
            path = link.front() == '/' ? link : directoryOf(path) + "/" + link;
            continue;
        }
        // Another user's file or FIFO in a shared folder is neither written nor replaced; a
        // file with no write bit is read-only (checked before a FIFO's wait for its reader).
        if (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0 ||
            ((S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) && othersIn(s.folder, st)))
            fail(s, accessDenied);
        if (openExisting(s, st)) return;
        lookedAgain(s, changes);
    }
}

// ---- New files.

// A new file in the folder, for no one but its maker until it is given its mode: unnamed
// where the system allows, otherwise under a temporary name that a stop signal removes. -1
// where none can be made.
int createFileBeside(FileSaveState& s, const std::string& prefix, bool& unnamed) {
    int fd = createUnnamed(s.folder);
    unnamed = fd >= 0;
    // Where it cannot (a file system without it), a named file is tried, which tells why.
    if (fd >= 0) return fd;
    for (int tries = 0; tries < nameTries; ++tries) {
        std::string temp = prefix + randomSuffix();
        // Made and registered for removal with no signal in between.
        SignalsHeldBack heldBack;
        fd = ::openat(s.folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            s.tempName = temp;
            setUnfinishedFile(s.folder, temp.c_str());
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Gives a complete file made by createFileBeside its own name in the folder, where no file
// has it: the temporary name, or one made from `prefix`. False where the system refuses.
bool giveName(FileSaveState& s, int fd, bool unnamed, const std::string& prefix,
              std::string& given) {
    for (int tries = 0; tries < nameTries; ++tries) {
        std::string name = prefix + randomSuffix();
        SignalsHeldBack heldBack;
        bool linked = unnamed
                          ? nameUnnamed(fd, s.folder, name)
                          : ::linkat(s.folder, s.tempName.c_str(), s.folder, name.c_str(), 0) == 0;
        if (linked) {
            if (!unnamed) ::unlinkat(s.folder, s.tempName.c_str(), 0);
            s.tempName = name;
            setUnfinishedFile(s.folder, name.c_str());
            given = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// A new file beside the target; false where it could not take an existing target's place
// without changing what the file is (then the file is written in place).
bool createNewFile(FileSaveState& s) {
    int fd = createFileBeside(s, ".vtw-", s.unnamed);
    if (fd < 0) {
        // No new file may be made in the folder, yet the file itself may be written.
        if (s.exists && (errno == EACCES || errno == EPERM || errno == EROFS)) return false;
        fail(s, errno == ENOENT ? pathNotFound : dosErrorFromErrno(errno, accessDenied));
    }
    s.fd = fd;
    if (!s.exists) {
        if (::fchmod(fd, defaultMode()) != 0) fail(s, dosErrorFromErrno(errno, accessDenied));
        return true;
    }
    if (takeIdentity(fd, s.oldFd, s.old)) return true;
    closeFd(s.fd);
    removeTemporaryFile(s);
    s.unnamed = false;
    return false;
}

// ---- In place.

// A copy of the old contents beside the file, so that even a power cut in the middle of the
// writing leaves them somewhere: written under a temporary name and given its `.NAME.old-`
// name only once complete and flushed, with the file's owner, group and mode. Where the folder
// allows none, memory holds them alone.
void keepCopyBeside(FileSaveState& s) {
    bool unnamed = false;
    int fd = createFileBeside(s, ".vtw-", unnamed);
    if (fd < 0) return;
    bool owned = (s.old.st_uid == ::geteuid() && s.old.st_gid == ::getegid()) ||
                 ::fchown(fd, s.old.st_uid, s.old.st_gid) == 0;
    bool kept = writeAll(fd, s.oldContents) &&
                ::fchmod(fd, s.old.st_mode & (owned ? 07777 : 0777)) == 0 && ::fsync(fd) == 0;
    std::string name;
    if (kept) kept = giveName(s, fd, unnamed, "." + s.name + ".old-", name);
    ::close(fd);
    if (!kept) {
        removeTemporaryFile(s);
        return;
    }
    forgetTemporaryFile(s);
    s.backupName = name;
    (void)!::fsync(s.folder);
}

void beginInPlace(FileSaveState& s) {
    // Without reading it, the old contents cannot be kept for a failure.
    if (!s.oldReadable) fail(s, accessDenied);
    s.fd = s.oldFd;
    s.oldFd = -1;
    // A second save of the file by these programs waits for this one.
    if (retryOnSignal([&] { return lockFile(s.fd); }) != 0)
        fail(s, dosErrorFromErrno(errno, accessDenied));
    s.heldBack.emplace();
    // What the file holds once the lock is ours, up to the size it has then.
    if (::fstat(s.fd, &s.old) != 0 ||
        !readUpTo(s.fd, static_cast<std::size_t>(s.old.st_size), s.oldContents))
        fail(s, dosErrorFromErrno(errno, diskReadError));
    s.way = Way::inPlace;
    keepCopyBeside(s);
    if (::lseek(s.fd, 0, SEEK_SET) != 0) fail(s, dosErrorFromErrno(errno, diskReadError));
}

void finishInPlace(FileSaveState& s) {
    off_t length = ::lseek(s.fd, 0, SEEK_CUR);
    if (length < 0 || ::ftruncate(s.fd, length) != 0 || ::fsync(s.fd) != 0)
        fail(s, dosErrorFromErrno(errno, diskWriteError));
    // The new text is on the disk: the old contents are no longer needed.
    removeCopyBeside(s);
    s.way = Way::replace;  // nothing to write back
    discard(s);
}

// The file is mounted in place (a single file bind-mounted into a container), so the complete
// new file cannot be renamed over it: its text goes into the file itself.
void copyIntoPlace(FileSaveState& s) {
    std::string text;
    struct stat st;
    int fd = ::openat(s.folder, s.tempName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    bool read = fd >= 0 && ::fstat(fd, &st) == 0 &&
                readUpTo(fd, static_cast<std::size_t>(st.st_size), text);
    int error = errno;
    if (fd >= 0) ::close(fd);
    if (!read) fail(s, dosErrorFromErrno(error, diskReadError));
    removeTemporaryFile(s);
    s.unnamed = false;
    beginInPlace(s);
    if (!writeAll(s.fd, text)) fail(s, dosErrorFromErrno(errno, diskWriteError));
    finishInPlace(s);
}

// Puts the complete new file in the old one's place, or, for a new file, under its name where
// no file has taken it meanwhile. Only the file that was opened is ever replaced.
void replaceName(FileSaveState& s) {
    SignalsHeldBack heldBack;
    if (!s.exists) {
        if (::linkat(s.folder, s.tempName.c_str(), s.folder, s.name.c_str(), 0) != 0)
            fail(s, dosErrorFromErrno(errno, accessDenied));
        removeTemporaryFile(s);
        return;
    }
    struct stat st;
    if (exchangeNames(s.folder, s.tempName, s.name)) {
        // The old file now has the temporary name: it must be the one opened.
        if (::fstatat(s.folder, s.tempName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(st, s.old)) {
            removeTemporaryFile(s);
            return;
        }
        exchangeNames(s.folder, s.tempName, s.name);
        fail(s, accessDenied);
    }
    if (errno != EOPNOTSUPP) {
        if (errno == EBUSY || errno == EXDEV) return copyIntoPlace(s);
        fail(s, dosErrorFromErrno(errno, accessDenied));
    }
    // Without an exchange: the name must still be the file opened, a moment before the rename.
    if (::fstatat(s.folder, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(st, s.old))
        fail(s, accessDenied);
    if (::renameat(s.folder, s.tempName.c_str(), s.folder, s.name.c_str()) != 0) {
        if (errno == EBUSY || errno == EXDEV) return copyIntoPlace(s);
        fail(s, dosErrorFromErrno(errno, accessDenied));
    }
    forgetTemporaryFile(s);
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
    openTarget(s, name);
    if (s.way == Way::asItIs) return;
    if (!s.exists) {
        createNewFile(s);
        return;
    }
    // A file without any write bit is read-only, as DOS's attribute was: refused even for the
    // superuser, who could otherwise write it.
    if ((s.old.st_mode & 0222) == 0) fail(s, accessDenied);
    if (!S_ISREG(s.old.st_mode)) {
        // A FIFO, a terminal or a device is written as it is.
        s.fd = s.oldFd;
        s.oldFd = -1;
        s.way = Way::asItIs;
        return;
    }
    // A new file would part a hard link from the others.
    if (s.old.st_nlink > 1 || !createNewFile(s)) beginInPlace(s);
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
        // In place on a full disk, the copy beside the file may have taken the room: it goes,
        // the old contents stay in memory, and the write is tried once more.
        if (n < 0 && (errno == ENOSPC || errno == EDQUOT) && !s.backupName.empty()) {
            removeCopyBeside(s);
            continue;
        }
        if (n <= 0) fail(s, n < 0 ? dosErrorFromErrno(errno, diskWriteError) : diskWriteError);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    s.written += size;
    if (s.way != Way::asItIs && s.written - s.handedToDisk >= earlyWritebackStep) {
        handToDisk(s.fd, s.handedToDisk, s.written - s.handedToDisk);
        s.handedToDisk = s.written;
    }
}

bool savesRegularFile(const FileSave& save) {
    return save.state->fd >= 0 && save.state->way != Way::asItIs;
}

void finishFileSave(FileSave& save) {
    FileSaveState& s = *save.state;
    if (s.fd < 0) return;
    if (s.way == Way::inPlace) return finishInPlace(s);
    if (s.way == Way::asItIs) {
        // A regular file reached through a link the system resolves ends where the text ends.
        off_t end = ::lseek(s.fd, 0, SEEK_CUR);
        if (S_ISREG(s.old.st_mode) && end >= 0 && ::ftruncate(s.fd, end) != 0)
            fail(s, dosErrorFromErrno(errno, diskWriteError));
        int fd = s.fd;
        s.fd = -1;
        if (::close(fd) != 0) fail(s, dosErrorFromErrno(errno, diskWriteError));
        discard(s);
        return;
    }
    if (::fsync(s.fd) != 0) fail(s, dosErrorFromErrno(errno, diskWriteError));
    std::string name;
    if (s.unnamed && !giveName(s, s.fd, true, ".vtw-", name))
        fail(s, dosErrorFromErrno(errno, accessDenied));
    int fd = s.fd;
    s.fd = -1;
    if (::close(fd) != 0) fail(s, dosErrorFromErrno(errno, diskWriteError));
    replaceName(s);
    // The new name is on the disk too.
    (void)!::fsync(s.folder);
    discard(s);
}

void abandonFileSave(FileSave& save) {
    discard(*save.state);
}
