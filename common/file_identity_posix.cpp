// What makes a file the file it is, beyond its contents, given from an old file to the new one
// that replaces it.
#include "common/file_identity_posix.h"

#include "common/save_features.h"
#if HAVE_LINUX_XATTR
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

// Extended attributes (ACLs are among them), read from the old file's descriptor and given to
// the new one's. The names come as one block of NUL-ended names. A system without Linux's calls
// keeps none this program can copy.
#if HAVE_LINUX_XATTR
ssize_t listNames(int fd, char* names, size_t size) {
    return ::flistxattr(fd, names, size);
}
ssize_t getValue(int fd, const char* name, void* value, size_t size) {
    return ::fgetxattr(fd, name, value, size);
}
int setValue(int fd, const char* name, const void* value, size_t size) {
    return ::fsetxattr(fd, name, value, size, 0);
}
int removeValue(int fd, const char* name) {
    return ::fremovexattr(fd, name);
}
#else
ssize_t listNames(int, char*, size_t) {
    return 0;
}
ssize_t getValue(int, const char*, void*, size_t) {
    errno = ENOTSUP;
    return -1;
}
int setValue(int, const char*, const void*, size_t) {
    errno = ENOTSUP;
    return -1;
}
int removeValue(int, const char*) {
    errno = ENOTSUP;
    return -1;
}
#endif

// Reads a size-first list or value (list or read with no room, then with the room asked for);
// false where the system fails. A file system without extended attributes has none.
template <typename Get>
bool readSized(Get get, std::string& bytes) {
    for (;;) {
        ssize_t size = get(nullptr, 0);
        if (size < 0) {
            bytes.clear();
            return errno == ENOTSUP;
        }
        bytes.resize(static_cast<std::size_t>(size));
        ssize_t got = get(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;  // grew in between: ask again
    }
}

std::vector<std::string> splitNames(const std::string& block) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at < block.size();) {
        std::size_t end = block.find('\0', at);
        if (end == std::string::npos) end = block.size();
        if (end > at) names.push_back(block.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

// The new file gets exactly the old one's extended attributes: those it was given on its own
// (a directory's default ACL) go.
bool copyExtendedAttributes(int from, int to) {
    std::string oldBlock, newBlock;
    if (!readSized([&](char* p, size_t n) { return listNames(from, p, n); }, oldBlock) ||
        !readSized([&](char* p, size_t n) { return listNames(to, p, n); }, newBlock))
        return false;
    std::vector<std::string> oldNames = splitNames(oldBlock);
    for (const std::string& name : splitNames(newBlock))
        if (std::find(oldNames.begin(), oldNames.end(), name) == oldNames.end() &&
            removeValue(to, name.c_str()) != 0)
            return false;
    for (const std::string& name : oldNames) {
        std::string value;
        if (!readSized([&](char* p, size_t n) { return getValue(from, name.c_str(), p, n); },
                       value) ||
            setValue(to, name.c_str(), value.data(), value.size()) != 0)
            return false;
    }
    return true;
}

}  // namespace

bool takeIdentity(int to, int from, const struct stat& old) {
    struct stat now;
    if (::fstat(to, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(to, old.st_uid, old.st_gid) != 0)
        return false;
    return copyExtendedAttributes(from, to) && ::fchmod(to, old.st_mode & 07777) == 0;
}
