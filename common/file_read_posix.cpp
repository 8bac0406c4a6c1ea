#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/file_read.h"
#include "common/program_signals.h"
#include "common/run_error.h"

namespace {

// A wait that a signal interrupted (for a FIFO's other end, say): a stop signal that the program
// recorded, rather than ending at once, ends it here as it ends the wait for a key.
void endIfStopped() {
    if (int sig = takeStopSignal()) endProgram(128 + sig);
}

}  // namespace

int openForReading(const std::string& name, FileHandle& file) {
    int fd;
    do {
        endIfStopped();
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return dosErrorFromErrno(errno, fileNotFound);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return accessDenied;
    }
    file = fd;
    return 0;
}

long long readBytes(FileHandle file, char* bytes, std::size_t size, int& error) {
    ssize_t got;
    do {
        endIfStopped();
        got = ::read(static_cast<int>(file), bytes, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) error = dosErrorFromErrno(errno, diskReadError);
    return got;
}

int closeFile(FileHandle file) {
    return ::close(static_cast<int>(file)) == 0 ? 0 : dosErrorFromErrno(errno, diskReadError);
}

std::optional<std::uint64_t> regularFileSize(FileHandle file) {
    struct stat st;
    if (::fstat(static_cast<int>(file), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
