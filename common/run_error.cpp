/*
 * Ends a program by throwing ProgramEnd, which runProgram catches to restore the terminal, print
 * any report and return the status.
 */
#include "common/run_error.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "common/program_signals.h"

void endProgram(int exitStatus) {
    throw ProgramEnd{exitStatus, {}};
}

void endOnRecordedStop() {
    // A recorded signal ends the program with 128 plus its number, so SIGINT (2) gives status 130.
    if (int sig = takeStopSignal()) endProgram(128 + sig);
}

std::string runErrorReport(int dosError, std::string_view place) {
    char number[8];
    // The modulo keeps the number to three digits, zero-padded: error 2 prints as "002".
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

// The signal handlers are installed before the body runs, so a stop or crash during the body is
// already handled.
int runProgram(const std::function<void()>& body, const std::function<void()>& restoreTerminal) {
    installProgramSignals();
    ProgramEnd end;
    try {
        body();
    } catch (const ProgramEnd& e) {
        end = e;
    } catch (const std::bad_alloc&) {
        // A failed allocation anywhere in the body becomes error 203 with its own report.
        end = {heapOverflow, runErrorReport(heapOverflow, "memory request")};
    }
    // Runs before any report is written and before a recorded stop signal sets the status.
    restoreTerminal();
    // A stop signal that came while the program could not end at once ends it now.
    if (int sig = takeStopSignal()) return 128 + sig;
    if (!end.report.empty()) std::fprintf(stderr, "%s\n", end.report.c_str());
    return end.exitStatus;
}
