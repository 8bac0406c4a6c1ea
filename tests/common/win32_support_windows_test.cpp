/*
 * Checks, on Windows only, two things. Win32 error codes become the few DOS numbers the programs
 * report, with the caller's fallback for any other code. File names go from UTF-8 to UTF-16 and
 * back unchanged, including the empty name.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "common/run_error.h"
#include "common/win32_support.h"

// Win32 errors 2 to 5 are DOS's own numbers; the rest map onto the few the programs report.
TEST(Win32Support, SystemErrorsAsDosNumbers) {
    struct Case {
        DWORD error;
        int dos;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, fileNotFound},
        {ERROR_PATH_NOT_FOUND, pathNotFound},
        {ERROR_TOO_MANY_OPEN_FILES, tooManyOpenFiles},
        {ERROR_ACCESS_DENIED, accessDenied},
        {ERROR_INVALID_NAME, pathNotFound},
        {ERROR_INVALID_DRIVE, pathNotFound},
        {ERROR_SHARING_VIOLATION, accessDenied},
        {ERROR_WRITE_PROTECT, accessDenied},
        {ERROR_DISK_FULL, diskWriteError},
        {ERROR_HANDLE_DISK_FULL, diskWriteError},
        {ERROR_NOT_ENOUGH_MEMORY, heapOverflow},
        {ERROR_CRC, 100},  // anything else: the caller's
    };
    for (const auto& c : cases) EXPECT_EQ(dosErrorFromWin32(c.error, 100), c.dos) << c.error;
}

TEST(Win32Support, NamesGoBetweenUtf8AndUtf16Whole) {
    // The name mixes two-, three- and four-byte UTF-8 sequences; the four-byte one needs a
    // surrogate pair in UTF-16, and the round trip must still give back every byte.
    const std::string name =
        "C:\\Kurse\\\xc3\x9c"
        "ber \xe2\x82\xac \xf0\x9f\x93\x88.STK";
    std::wstring wide = wideName(name);
    EXPECT_EQ(wide, L"C:\\Kurse\\\u00dcber \u20ac \U0001f4c8.STK");
    EXPECT_EQ(utf8Name(wide), name);
    EXPECT_EQ(wideName(""), L"");
}
