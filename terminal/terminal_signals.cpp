/*
 * Keeps one file-wide record of the held terminal. holdTerminal fills that record before it hands
 * the give-back, take-again and wake hooks to holdTerminalSignals, so a handler only reads fixed
 * arrays and descriptors that are already set. The take and give-back bytes are copied into
 * 512-byte arrays. A nonblocking pipe carries one byte per wake, and the waiting side watches
 * wakeupDescriptor and calls drainWakeups before it waits again.
 */
#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Everything a handler reads is set up before the handlers are installed.
struct HeldTerminal {
    int fd = -1;
    termios original{};
    termios program{};
    char takeBytes[512] = {};
    std::size_t takeLength = 0;
    char giveBackBytes[512] = {};
    std::size_t giveBackLength = 0;
    int wakeRead = -1, wakeWrite = -1;
};
HeldTerminal held;

// Retries after EINTR and moves past a partial write; any other failure, or a write of zero, gives
// up silently rather than loop inside a handler.
void writeFully(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            return;
        }
    }
}

void copyBytes(std::string_view bytes, char (&to)[512], std::size_t& length) {
    // Longer strings are cut: 600 bytes keep only the first 512.
    length = std::min(bytes.size(), sizeof to);
    std::memcpy(to, bytes.data(), length);
}

void wake() {
    char byte = 0;
    // A handler's write must not change the errno that the interrupted code may be about to read.
    int saved = errno;
    // The pipe is nonblocking, so a full pipe fails at once instead of stopping the handler; a
    // full pipe already holds a pending wake.
    if (held.wakeWrite >= 0) (void)!::write(held.wakeWrite, &byte, 1);
    errno = saved;
}

void takeTerminal() {
    tcsetattr(held.fd, TCSANOW, &held.program);
    writeFully(held.fd, held.takeBytes, held.takeLength);
}

}  // namespace

void holdTerminal(const TerminalHold& hold) {
    held.fd = hold.fd;
    held.original = hold.original;
    held.program = hold.program;
    copyBytes(hold.takeBytes, held.takeBytes, held.takeLength);
    copyBytes(hold.giveBackBytes, held.giveBackBytes, held.giveBackLength);
    int pipeEnds[2];
    // If the pipe cannot be made, both ends stay -1, wake writes nothing and wakeupDescriptor
    // returns -1.
    if (pipe(pipeEnds) == 0) {
        for (int end : pipeEnds) {
            fcntl(end, F_SETFD, FD_CLOEXEC);
            fcntl(end, F_SETFL, O_NONBLOCK);
        }
        held.wakeRead = pipeEnds[0];
        held.wakeWrite = pipeEnds[1];
    }
    TerminalSignalHooks hooks;
    hooks.giveBack = giveTerminalBack;
    hooks.takeAgain = takeTerminal;
    hooks.wake = wake;
    hooks.waitsForKeys = hold.waitsForKeys;
    holdTerminalSignals(hooks);
}

void releaseTerminal() {
    // The hooks go first, so no handler writes to a pipe end that is being closed.
    releaseTerminalSignals();
    if (held.wakeRead >= 0) ::close(held.wakeRead);
    if (held.wakeWrite >= 0) ::close(held.wakeWrite);
    held.wakeRead = held.wakeWrite = -1;
}

void setGiveBackBytes(std::string_view bytes) {
    SignalsHeldBack heldBack;
    copyBytes(bytes, held.giveBackBytes, held.giveBackLength);
}

void giveTerminalBack() {
    int saved = errno;
    writeFully(held.fd, held.giveBackBytes, held.giveBackLength);
    tcsetattr(held.fd, TCSANOW, &held.original);
    errno = saved;
}

int wakeupDescriptor() {
    return held.wakeRead;
}

void drainWakeups() {
    char buffer[64];
    // Because the read end is nonblocking, read returns -1 once the pipe is empty instead of
    // waiting.
    while (held.wakeRead >= 0 && ::read(held.wakeRead, buffer, sizeof buffer) > 0) {
    }
}
