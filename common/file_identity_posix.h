// A file's identity beyond its contents: owner, group, permission bits and extended attributes
// (ACLs are among them), so that a new file can take an old one's place as the same file.
#pragma once

#include <sys/stat.h>

// Gives the new file open on `to` the identity of the old file open on `from`, whose status
// is `old`: owner and group first (a change of owner clears the set-user-ID bit), then the
// extended attributes (the new file's own, a directory's default ACL, go), then the mode, so
// that the new file is never open to more people than the old one was. False where the
// program may not give them.
bool takeIdentity(int to, int from, const struct stat& old);
