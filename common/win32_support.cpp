/*
 * Converts names between UTF-8 and the wide text that Windows calls take, and maps Win32 error
 * codes onto the DOS error numbers the programs report.
 */
#include "common/win32_support.h"

#include <windows.h>

#include "common/run_error.h"

std::wstring wideName(std::string_view utf8) {
    // An empty input gives an empty result without calling Windows at all.
    if (utf8.empty()) return {};
    int size = static_cast<int>(utf8.size());
    // The first call, with no buffer, gives the length needed; the second fills a string of
    // exactly that size.
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string utf8Name(std::wstring_view wide) {
    if (wide.empty()) return {};
    int size = static_cast<int>(wide.size());
    // Measured and filled the same way as wideName, in the other direction.
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

int dosErrorFromWin32(unsigned long error, int otherwise) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_TOO_MANY_OPEN_FILES:
        case ERROR_ACCESS_DENIED:
            // These four codes are already DOS's own numbers and pass through unchanged.
            return static_cast<int>(error);
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_DRIVE:
            return pathNotFound;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_DELETE_PENDING:
            return accessDenied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_FILE_TOO_LARGE:
            return diskWriteError;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return heapOverflow;
        default:
            // Any code not listed gives the caller's fallback.
            return otherwise;
    }
}
