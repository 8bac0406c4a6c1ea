// What makes a file the file it is, beyond its contents, given from an old file to the new one
// that replaces it.
#include "common/file_identity_posix.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// Extended attributes (ACLs are among them), by path for the old file and by descriptor for the
// new one. The names come as one block of NUL-ended names.
#if defined(__APPLE__)
ssize_t listNames(const char* path, char* names, size_t size) {
    return ::listxattr(path, names, size, 0);
}
ssize_t listNames(int fd, char* names, size_t size) {
    return ::flistxattr(fd, names, size, 0);
}
ssize_t getValue(const char* path, const char* name, void* value, size_t size) {
    return ::getxattr(path, name, value, size, 0, 0);
}
int setValue(int fd, const char* name, const void* value, size_t size) {
    return ::fsetxattr(fd, name, value, size, 0, 0);
}
int removeValue(int fd, const char* name) {
    return ::fremovexattr(fd, name, 0);
}
#else
ssize_t listNames(const char* path, char* names, size_t size) {
    return ::listxattr(path, names, size);
}
ssize_t listNames(int fd, char* names, size_t size) {
    return ::flistxattr(fd, names, size);
}
ssize_t getValue(const char* path, const char* name, void* value, size_t size) {
    return ::getxattr(path, name, value, size);
}
int setValue(int fd, const char* name, const void* value, size_t size) {
    return ::fsetxattr(fd, name, value, size, 0);
}
int removeValue(int fd, const char* name) {
    return ::fremovexattr(fd, name);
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
bool copyExtendedAttributes(const std::string& from, int to) {
    std::string oldBlock, newBlock;
    if (!readSized([&](char* p, size_t n) { return listNames(from.c_str(), p, n); }, oldBlock) ||
        !readSized([&](char* p, size_t n) { return listNames(to, p, n); }, newBlock))
        return false;
    std::vector<std::string> oldNames = splitNames(oldBlock);
    for (const std::string& name : splitNames(newBlock))
        if (std::find(oldNames.begin(), oldNames.end(), name) == oldNames.end() &&
            removeValue(to, name.c_str()) != 0)
            return false;
    for (const std::string& name : oldNames) {
        std::string value;
        if (!readSized(
                [&](char* p, size_t n) { return getValue(from.c_str(), name.c_str(), p, n); },
                value) ||
            setValue(to, name.c_str(), value.data(), value.size()) != 0)
            return false;
    }
    return true;
}

}  // namespace

// In this order: a change of owner clears the set-user-ID bit, and an ACL sets the group bits.
bool takeIdentity(int fd, const std::string& oldPath, const struct stat& old) {
    struct stat now;
    if (::fstat(fd, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return ::fchmod(fd, old.st_mode & 07777) == 0 && copyExtendedAttributes(oldPath, fd);
}
