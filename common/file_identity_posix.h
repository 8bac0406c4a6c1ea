// A file's identity beyond its contents: owner, group, permission bits and extended attributes
// (ACLs are among them), so that a new file can take an old one's place as the same file.
#pragma once

#include <sys/stat.h>

#include <string>

// Gives the new file open on `fd` the identity of the old file at `oldPath`, whose status is
// `old`; the new file's own extended attributes (a directory's default ACL) go. False where the
// program may not give them.
bool takeIdentity(int fd, const std::string& oldPath, const struct stat& old);
