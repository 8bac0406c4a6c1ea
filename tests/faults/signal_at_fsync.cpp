// Replaces the C library's fsync for the test program; in a file of its own, as it stands in for
// a system function.
#include "tests/faults/signal_at_fsync.h"

#include <dlfcn.h>
#include <signal.h>

#include <utility>

namespace {
int signalAtFsync = 0;
}  // namespace

void raiseAtNextFsync(int sig) {
    signalAtFsync = sig;
}

extern "C" int fsync(int fd) {
    if (int sig = std::exchange(signalAtFsync, 0)) ::raise(sig);
    static auto* systemFsync = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return systemFsync(fd);
}
