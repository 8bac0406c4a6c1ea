// Saving a DOS text file on Windows: a new file in the same folder, flushed, then put in the old
// one's place with ReplaceFileW, which keeps what makes the old file the file it is (attributes,
// ACLs, alternate streams, creation time); a new name is moved into place with
// MOVEFILE_WRITE_THROUGH. A file with several hard links is written in place, as on POSIX.
#include <windows.h>

#include <cstring>
#include <string>

#include "common/dos_text_file.h"
#include "common/file_save.h"
#include "common/run_error.h"
#include "common/win32_support.h"

namespace {

HANDLE handleOf(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

// The whole name, drive and folders, so that the new file is made beside the target and both
// names stay valid whatever the current folder (wine's ReplaceFileW takes only such names).
std::string fullName(const std::string& name) {
    std::wstring wide = wideName(name);
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return name;
    std::wstring full(size, L'\0');
    DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return name;
    full.resize(length);
    return utf8Name(full);
}

// The folder part of a name, with its separator: "C:\data\", "C:", or nothing.
std::wstring folderOf(const std::wstring& name) {
    auto end = name.find_last_of(L"\\/:");
    return end == std::wstring::npos ? std::wstring() : name.substr(0, end + 1);
}

std::wstring baseNameOf(const std::wstring& name) {
    return name.substr(folderOf(name).size());
}

// Makes a new file `prefix` + six letters, as mkstemp does. Others may read it meanwhile and
// remove it (the console's control handler does, on Ctrl-C or a closed window), nobody write it.
HANDLE createUniqueFile(const std::wstring& prefix, std::wstring& name) {
    static unsigned long long seed = GetTickCount64() ^ (GetCurrentProcessId() * 2654435761ull);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            name += static_cast<wchar_t>(L'a' + (seed >> 33) % 26);
        }
        HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return handle;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE handle, const char* bytes, std::size_t size) {
    while (size > 0) {
        DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD done = 0;
        if (!WriteFile(handle, bytes, want, &done, nullptr) || done == 0) return false;
        bytes += done;
        size -= done;
    }
    return true;
}

bool readAll(HANDLE handle, std::string& bytes) {
    bytes.clear();
    char block[dosTextBufferSize];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle, block, sizeof block, &got, nullptr)) return false;
        if (got == 0) return true;
        bytes.append(block, got);
    }
}

bool rewind(HANDLE handle) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) != 0;
}

void closeHandle(DosTextWriter& writer) {
    if (writer.fd != noFile) CloseHandle(handleOf(writer.fd));
    writer.fd = noFile;
}

void forgetTemporaryFile(DosTextWriter& writer) {
    writer.tempName.clear();
    setUnfinishedFile("");
}

// Gives the old contents back to a file that was being written in place. Where that fails too,
// the copy beside the file stays, so they are not lost.
void writeBack(DosTextWriter& writer) {
    HANDLE handle = handleOf(writer.fd);
    bool restored = rewind(handle) &&
                    writeAll(handle, writer.oldContents.data(), writer.oldContents.size()) &&
                    SetEndOfFile(handle) && FlushFileBuffers(handle);
    if (restored && !writer.backupName.empty()) DeleteFileW(wideName(writer.backupName).c_str());
}

// Leaves things as they were before createDosText: a new file is removed, a file written in
// place gets its old contents back.
void discard(DosTextWriter& writer) {
    if (writer.way == DosWriteWay::inPlace && writer.fd != noFile) writeBack(writer);
    closeHandle(writer);
    if (!writer.tempName.empty()) {
        DeleteFileW(wideName(writer.tempName).c_str());
        forgetTemporaryFile(writer);
    }
    writer.way = DosWriteWay::replace;
    writer.oldContents = std::string();
    writer.backupName.clear();
    writer.heldBack.reset();
}

[[noreturn]] void fail(DosTextWriter& writer, int dosError) {
    discard(writer);
    stopWithRunError(dosError, writer.place);
}

[[noreturn]] void failWithLastError(DosTextWriter& writer, int otherwise) {
    fail(writer, dosErrorFromWin32(GetLastError(), otherwise));
}

// The new file beside the target; false where the folder takes no new file while the target
// itself may be written (then it is written in place).
bool createNewFile(DosTextWriter& writer, bool targetExists) {
    std::wstring target = wideName(writer.target);
    std::wstring temp;
    SignalsHeldBack heldBack;  // no Ctrl-C between making the file and knowing its name
    HANDLE handle = createUniqueFile(folderOf(target) + L".vtw-", temp);
    if (handle == INVALID_HANDLE_VALUE) {
        if (targetExists && GetLastError() == ERROR_ACCESS_DENIED) return false;
        failWithLastError(writer, accessDenied);
    }
    writer.fd = reinterpret_cast<FileHandle>(handle);
    writer.tempName = utf8Name(temp);
    setUnfinishedFile(writer.tempName.c_str());
    return true;
}

// A copy of the old contents beside the file, so that even a power cut in the middle of the
// writing leaves them somewhere; where the folder allows none, memory holds them alone.
void keepCopyBeside(DosTextWriter& writer) {
    std::wstring target = wideName(writer.target);
    std::wstring name;
    HANDLE handle = createUniqueFile(folderOf(target) + L"." + baseNameOf(target) + L".old-", name);
    if (handle == INVALID_HANDLE_VALUE) return;
    bool kept = writeAll(handle, writer.oldContents.data(), writer.oldContents.size()) &&
                FlushFileBuffers(handle);
    CloseHandle(handle);
    if (!kept) {
        DeleteFileW(name.c_str());
        return;
    }
    writer.backupName = utf8Name(name);
}

void beginInPlace(DosTextWriter& writer) {
    HANDLE handle = CreateFileW(wideName(writer.target).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) failWithLastError(writer, accessDenied);
    writer.fd = reinterpret_cast<FileHandle>(handle);  // only closed on a failure until kept
    if (!readAll(handle, writer.oldContents) || !rewind(handle))
        failWithLastError(writer, diskReadError);
    writer.heldBack.emplace();
    writer.way = DosWriteWay::inPlace;
    keepCopyBeside(writer);
}

void finishInPlace(DosTextWriter& writer) {
    HANDLE handle = handleOf(writer.fd);
    if (!SetEndOfFile(handle) || !FlushFileBuffers(handle))
        failWithLastError(writer, diskWriteError);
    // The new text is on the disk: the old contents are no longer needed.
    closeHandle(writer);
    if (!writer.backupName.empty()) DeleteFileW(wideName(writer.backupName).c_str());
    discard(writer);
}

// What is there under the name now: nothing, a file (and how many names it has), or a device.
struct Existing {
    bool exists = false;
    bool disk = true;
    DWORD links = 1;
};

// A file that may not be written (the read-only attribute, an ACL, a folder, a file another
// program holds) is refused here, before anything is made.
Existing probeTarget(DosTextWriter& writer) {
    HANDLE handle = CreateFileW(wideName(writer.target).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return {};
        failWithLastError(writer, accessDenied);
    }
    Existing existing{true, GetFileType(handle) == FILE_TYPE_DISK, 1};
    BY_HANDLE_FILE_INFORMATION info;
    if (existing.disk && GetFileInformationByHandle(handle, &info)) {
        existing.links = info.nNumberOfLinks;
        if (info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) {
            CloseHandle(handle);
            fail(writer, accessDenied);
        }
    }
    if (existing.disk) {
        CloseHandle(handle);
    } else {
        writer.fd = reinterpret_cast<FileHandle>(handle);  // a device is written as it is
    }
    return existing;
}

}  // namespace

DosTextWriter::~DosTextWriter() {
    discard(*this);
}

void createDosText(DosTextWriter& writer, const std::string& name, std::string place) {
    discard(writer);
    writer.place = std::move(place);
    writer.used = 0;
    writer.written = writer.handedToDisk = 0;
    writer.buffer.resize(dosTextBufferSize);
    writer.target = fullName(name);
    Existing existing = probeTarget(writer);
    if (!existing.disk) {
        writer.way = DosWriteWay::asItIs;
        return;
    }
    // A new file would part a hard link from the others.
    if (existing.links > 1 || !createNewFile(writer, existing.exists)) beginInPlace(writer);
}

void flushDosText(DosTextWriter& writer) {
    if (!writeAll(handleOf(writer.fd), writer.buffer.data(), writer.used))
        failWithLastError(writer, diskWriteError);
    writer.written += writer.used;
    writer.used = 0;
}

void closeDosText(DosTextWriter& writer) {
    if (writer.fd == noFile) return;
    flushDosText(writer);
    if (writer.way == DosWriteWay::inPlace) {
        finishInPlace(writer);
        return;
    }
    if (writer.way == DosWriteWay::replace && !FlushFileBuffers(handleOf(writer.fd)))
        failWithLastError(writer, diskWriteError);
    closeHandle(writer);
    if (writer.way == DosWriteWay::asItIs) return;
    std::wstring target = wideName(writer.target);
    std::wstring temp = wideName(writer.tempName);
    SignalsHeldBack heldBack;  // the new file is either still unfinished or in place, never lost
    DWORD oldAttributes = GetFileAttributesW(target.c_str());
    bool placed;
    if (oldAttributes != INVALID_FILE_ATTRIBUTES) {
        // ReplaceFileW gives the new file the old one's ACLs, streams and creation time; its
        // hidden and system attributes are given here, which not every implementation does.
        constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if (oldAttributes & kept) SetFileAttributesW(temp.c_str(), oldAttributes & kept);
        placed = ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    } else {
        placed = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    }
    if (!placed) failWithLastError(writer, accessDenied);
    forgetTemporaryFile(writer);
}
