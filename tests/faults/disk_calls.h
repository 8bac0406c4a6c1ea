// Stand-ins for the C library's fsync and sync_file_range in the test program: a signal that
// arrives exactly in the middle of a save (the writer flushes a new file to the disk once it
// is complete, before it takes the old file's place), and a record of what was flushed and of
// how often the writing of a large file was started early.
#pragma once

#include <sys/types.h>

#include <vector>

// The next fsync of the test program (or the `nth` from now) raises `sig` first.
void raiseAtNextFsync(int sig, int nth = 1);

struct Flushed {
    dev_t device;
    ino_t inode;
    bool directory;
};
// What was flushed, in order, since the process started (each test's save runs in a child).
const std::vector<Flushed>& flushedFiles();
// How often sync_file_range was called.
int earlyWritebackCalls();
