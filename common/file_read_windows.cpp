/*
 * Windows side of file reading: a HANDLE from CreateFileW is kept as the integer FileHandle and
 * turned back by handleOf for each call, and every failure becomes a DOS error number through
 * dosErrorFromWin32.
 */
#include <windows.h>

#include "common/file_read.h"
#include "common/run_error.h"
#include "common/win32_support.h"

namespace {

HANDLE handleOf(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

}  // namespace

// Others may go on reading, writing, renaming or removing the file meanwhile, as on POSIX.
int openForReading(const std::string& name, FileHandle& file) {
    HANDLE handle = CreateFileW(wideName(name).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return dosErrorFromWin32(GetLastError(), fileNotFound);
    file = reinterpret_cast<FileHandle>(handle);
    return 0;
}

long long readBytes(FileHandle file, char* bytes, std::size_t size, int& error) {
    DWORD got = 0;
    // ReadFile takes a DWORD count, so a larger request is capped at MAXDWORD; callers go by the
    // count returned, so a shorter read does no harm.
    DWORD want = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (ReadFile(handleOf(file), bytes, want, &got, nullptr)) return got;
    DWORD failure = GetLastError();
    if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF)
        return 0;  // the writer is done
    error = dosErrorFromWin32(failure, diskReadError);
    return -1;
}

int closeFile(FileHandle file) {
    return CloseHandle(handleOf(file)) ? 0 : dosErrorFromWin32(GetLastError(), diskReadError);
}

std::optional<std::uint64_t> regularFileSize(FileHandle file) {
    LARGE_INTEGER size;
    // Only FILE_TYPE_DISK gets a size, so a pipe or console gives nothing and is read a buffer at
    // a time.
    if (GetFileType(handleOf(file)) != FILE_TYPE_DISK || !GetFileSizeEx(handleOf(file), &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool isRegularFile(const std::string& path) {
    DWORD attributes = GetFileAttributesW(wideName(path).c_str());
    // Any existing path without the folder or device attribute counts as a regular file.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}
