#include "common/run_error.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>

#include "common/dos_text_file.h"

namespace {

// Ends the program on Ctrl-C, SIGTERM or SIGHUP where no terminal handles them (a conversion run
// by a script): an unfinished new file is removed, so the old one stays as it was.
void endForStopSignal(int sig) {
    removeUnfinishedDosText();
    ::_exit(128 + sig);
}

void handleSignals() {
    // Past the file size limit a write must fail (EFBIG: error 101, a full disk), not kill the
    // program with its new file half written.
    std::signal(SIGXFSZ, SIG_IGN);
    // A terminal's own handlers stay, and so does a signal that was ignored (nohup, "&").
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(sig, endForStopSignal);
    }
}

}  // namespace

void endProgram(int exitStatus) { throw ProgramEnd{exitStatus, {}}; }

std::string runErrorReport(int dosError, std::string_view place) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", dosError % 1000);
    return "Runtime error " + std::string(number) + " at " + std::string(place) + ".";
}

void stopWithRunError(int dosError, std::string_view place) {
    throw ProgramEnd{dosError, runErrorReport(dosError, place)};
}

int dosErrorFromErrno(int err, int otherwise) {
    switch (err) {
        case ENOENT:
            return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return pathNotFound;
        case EMFILE:
        case ENFILE:
            return tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
            return accessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return diskWriteError;
        case ENOMEM:
            return heapOverflow;
        default:
            return otherwise;
    }
}

int runProgram(const std::function<void()>& body, const std::function<void()>& restoreTerminal) {
    handleSignals();
    ProgramEnd end;
    try {
        body();
    } catch (const ProgramEnd& e) {
        end = e;
    } catch (const std::bad_alloc&) {
        end = {heapOverflow, runErrorReport(heapOverflow, "memory request")};
    }
    restoreTerminal();
    if (!end.report.empty()) std::fprintf(stderr, "%s\n", end.report.c_str());
    return end.exitStatus;
}
