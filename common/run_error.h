// How a program ends: normally with an exit status, or with the run-time error report of DOS
// programs, "Runtime error 002 at loadSettings konphig.sys.", and the error number as status.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// DOS error numbers that the programs report.
enum DosError : int {
    fileNotFound = 2,
    pathNotFound = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    diskReadError = 100,
    diskWriteError = 101,
    heapOverflow = 203,
};

// Thrown to end the program; the program's main catches it, restores the terminal, writes the
// report (if any) to standard error and exits with the status.
struct ProgramEnd {
    int exitStatus = 0;
    std::string report;
};

[[noreturn]] void endProgram(int exitStatus);
// A wait that a signal interrupted (for a FIFO's other end, say): a stop signal that the program
// recorded, rather than ending at once, ends it here as it ends the wait for a key.
void endOnRecordedStop();
// `place` names the operation and the file, e.g. "loadSettings konphig.sys".
[[noreturn]] void stopWithRunError(int dosError, std::string_view place);
std::string runErrorReport(int dosError, std::string_view place);
// The DOS error number for a system error number; `otherwise` for one DOS had no name for.
int dosErrorFromErrno(int err, int otherwise);

// Runs a program's body, with the program's signal handlers installed, and returns its exit
// status. `restoreTerminal` runs before the report is written, so the report lands on a clean
// terminal. A failed memory request anywhere is error 203. A stop signal that was recorded
// rather than ending the program at once (during a save, say) ends it with 128 + the signal.
int runProgram(const std::function<void()>& body, const std::function<void()>& restoreTerminal);
