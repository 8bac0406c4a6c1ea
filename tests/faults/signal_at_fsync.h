// A signal that arrives exactly in the middle of a save: the DOS text writer flushes a new file
// to the disk once it is complete, before it takes the old file's place.
#pragma once

// The next fsync of the test program raises `sig` first.
void raiseAtNextFsync(int sig);
