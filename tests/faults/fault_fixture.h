// What the fault tests share: a scratch directory whose old file a failed save must leave as it
// was, the check that no temporary file stays behind, and a way to run as a user to whom
// directory permissions apply.
#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

// What a child process returns when it could not set up the fault; the test is then skipped.
constexpr int setUpFailed = 125;

// The files a save left behind in a directory: its new files have names starting with a dot.
inline std::vector<std::string> leftovers(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().front() == '.')
            names.push_back(entry.path().filename().string());
    return names;
}

// Directory permissions do not bind the superuser: run as root, the child becomes "nobody".
inline void dropSuperuser() {
    constexpr uid_t nobody = 65534;
    if (::getuid() != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
        ::_exit(setUpFailed);
}
// Makes a file the child's own, as whoever dropSuperuser leaves it.
inline bool giveToChild(const std::string& path) {
    return ::getuid() != 0 || ::chown(path.c_str(), 65534, 65534) == 0;
}

// A disk with room for `bytes` more bytes in any one file.
inline void limitFileSize(rlim_t bytes) {
    rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(setUpFailed);
}

// The run-time error stop: its exit status and its one line on standard error.
inline void expectRunError(const ProgramResult& run, int error, const std::string& place) {
    char number[4];
    std::snprintf(number, sizeof number, "%03d", error);
    EXPECT_EQ(run.exitStatus, error);
    EXPECT_EQ(run.err, "Runtime error " + std::string(number) + " at " + place + ".\n");
}

// The programs' memory cannot be limited under AddressSanitizer, which reserves terabytes.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool addressSanitizer = true;
#else
constexpr bool addressSanitizer = false;
#endif
#else
constexpr bool addressSanitizer = false;
#endif
