/*
 * Checks the run-time error layer. A report is a zero-padded three-digit number and the place,
 * with a full stop. errno values map onto DOS error numbers, and any other errno gives back the
 * caller's fallback. runProgram runs a body and calls the restore step; when the body stops with
 * an error, it writes the report to standard error and returns that number as the exit status.
 */
#include "common/run_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>

TEST(RunError, ReportHasThreeDigitsAndPlace) {
    EXPECT_EQ(runErrorReport(2, "loadSettings konphig.sys"),
              "Runtime error 002 at loadSettings konphig.sys.");
    EXPECT_EQ(runErrorReport(203, "openWindow"), "Runtime error 203 at openWindow.");
}

TEST(RunError, SystemErrorsBecomeDosNumbers) {
    EXPECT_EQ(dosErrorFromErrno(ENOENT, 0), 2);
    EXPECT_EQ(dosErrorFromErrno(ENOTDIR, 0), 3);
    EXPECT_EQ(dosErrorFromErrno(EMFILE, 0), 4);
    EXPECT_EQ(dosErrorFromErrno(EACCES, 0), 5);
    EXPECT_EQ(dosErrorFromErrno(EISDIR, 0), 5);
    EXPECT_EQ(dosErrorFromErrno(ENOSPC, 0), 101);
    // EIO has no DOS number of its own, so the fallback passed as the second argument, 100, comes
    // back unchanged.
    EXPECT_EQ(dosErrorFromErrno(EIO, 100), 100);
}

TEST(RunError, RunProgramRestoresBeforeReporting) {
    bool restored = false;
    testing::internal::CaptureStderr();
    int status = runProgram([] { stopWithRunError(5, "x y"); }, [&] { restored = true; });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Runtime error 005 at x y.\n");
    EXPECT_TRUE(restored);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(runProgram([] { endProgram(0); }, [] {}), 0);
    testing::internal::CaptureStderr();
    // An escaping std::bad_alloc also ends as run-time error 203; only the number is checked, not
    // the place text that follows it.
    EXPECT_EQ(runProgram([] { throw std::bad_alloc(); }, [] {}), 203);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Runtime error 203"), std::string::npos);
}
