// Replaces the C library's fsync and sync_file_range for the test program; in a file of its
// own, as it stands in for system functions.
#include "tests/faults/disk_calls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <utility>

namespace {
int signalAtFsync = 0;
int fsyncsToGo = 0;
std::vector<Flushed> flushed;
int syncFileRangeCalls = 0;
}  // namespace

void raiseAtNextFsync(int sig, int nth) {
    signalAtFsync = sig;
    fsyncsToGo = nth;
}

const std::vector<Flushed>& flushedFiles() {
    return flushed;
}

int earlyWritebackCalls() {
    return syncFileRangeCalls;
}

extern "C" int fsync(int fd) {
    if (signalAtFsync != 0 && --fsyncsToGo == 0) ::raise(std::exchange(signalAtFsync, 0));
    struct stat st;
    if (::fstat(fd, &st) == 0) flushed.push_back({st.st_dev, st.st_ino, S_ISDIR(st.st_mode)});
    static auto* systemFsync = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return systemFsync(fd);
}

extern "C" int sync_file_range(int fd, off64_t offset, off64_t bytes, unsigned int flags) {
    ++syncFileRangeCalls;
    using Call = int (*)(int, off64_t, off64_t, unsigned int);
    static auto* system = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "sync_file_range"));
    return system != nullptr ? system(fd, offset, bytes, flags) : 0;
}
