// Saving a file on Windows: a new file in the same folder, flushed, then put in the old
// one's place with ReplaceFileW, which keeps what makes the old file the file it is (attributes,
// ACLs, alternate streams, creation time); a new name is moved into place with
// MOVEFILE_WRITE_THROUGH. A file with several hard links is written in place, as on POSIX.
#include <windows.h>

#include <optional>
#include <string>

#include "common/file_save.h"
#include "common/program_signals.h"
#include "common/run_error.h"
#include "common/win32_support.h"

namespace {

enum class Way { replace, inPlace, asItIs };

}  // namespace

struct FileSaveState {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string place;
    std::string target;  // the file written, by its full name
    Way way = Way::replace;
    std::string tempName;                     // replace: the new file
    std::string oldContents;                  // in place: what is written back on a failure
    std::string backupName;                   // in place: the copy of the old contents beside it
    std::optional<SignalsHeldBack> heldBack;  // in place
};

namespace {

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
    char block[1 << 16];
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

void closeHandle(FileSaveState& s) {
    if (s.handle != INVALID_HANDLE_VALUE) CloseHandle(s.handle);
    s.handle = INVALID_HANDLE_VALUE;
}

void forgetTemporaryFile(FileSaveState& s) {
    s.tempName.clear();
    setUnfinishedFile(-1, "");
}

// Gives the old contents back to a file that was being written in place. Where that fails too,
// the copy beside the file stays, so they are not lost.
void writeBack(FileSaveState& s) {
    HANDLE handle = s.handle;
    bool restored = rewind(handle) &&
                    writeAll(handle, s.oldContents.data(), s.oldContents.size()) &&
                    SetEndOfFile(handle) && FlushFileBuffers(handle);
    if (restored && !s.backupName.empty()) DeleteFileW(wideName(s.backupName).c_str());
}

// Leaves things as they were before createDosText: a new file is removed, a file written in
// place gets its old contents back.
void discard(FileSaveState& s) {
    if (s.way == Way::inPlace && s.handle != INVALID_HANDLE_VALUE) writeBack(s);
    closeHandle(s);
    if (!s.tempName.empty()) {
        DeleteFileW(wideName(s.tempName).c_str());
        forgetTemporaryFile(s);
    }
    s.way = Way::replace;
    s.oldContents = std::string();
    s.backupName.clear();
    s.heldBack.reset();
}

[[noreturn]] void fail(FileSaveState& s, int dosError) {
    discard(s);
    stopWithRunError(dosError, s.place);
}

[[noreturn]] void failWithLastError(FileSaveState& s, int otherwise) {
    fail(s, dosErrorFromWin32(GetLastError(), otherwise));
}

// The new file beside the target; false where the folder takes no new file while the target
// itself may be written (then it is written in place).
bool createNewFile(FileSaveState& s, bool targetExists) {
    std::wstring target = wideName(s.target);
    std::wstring temp;
    SignalsHeldBack heldBack;  // no Ctrl-C between making the file and knowing its name
    HANDLE handle = createUniqueFile(folderOf(target) + L".vtw-", temp);
    if (handle == INVALID_HANDLE_VALUE) {
        if (targetExists && GetLastError() == ERROR_ACCESS_DENIED) return false;
        failWithLastError(s, accessDenied);
    }
    s.handle = handle;
    s.tempName = utf8Name(temp);
    setUnfinishedFile(-1, s.tempName.c_str());
    return true;
}

// A copy of the old contents beside the file, so that even a power cut in the middle of the
// writing leaves them somewhere; where the folder allows none, memory holds them alone.
void keepCopyBeside(FileSaveState& s) {
    std::wstring target = wideName(s.target);
    std::wstring name;
    HANDLE handle = createUniqueFile(folderOf(target) + L"." + baseNameOf(target) + L".old-", name);
    if (handle == INVALID_HANDLE_VALUE) return;
    bool kept =
        writeAll(handle, s.oldContents.data(), s.oldContents.size()) && FlushFileBuffers(handle);
    CloseHandle(handle);
    if (!kept) {
        DeleteFileW(name.c_str());
        return;
    }
    s.backupName = utf8Name(name);
}

void beginInPlace(FileSaveState& s) {
    HANDLE handle = CreateFileW(wideName(s.target).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) failWithLastError(s, accessDenied);
    s.handle = handle;  // only closed on a failure until kept
    if (!readAll(handle, s.oldContents) || !rewind(handle)) failWithLastError(s, diskReadError);
    s.heldBack.emplace();
    s.way = Way::inPlace;
    keepCopyBeside(s);
}

void finishInPlace(FileSaveState& s) {
    HANDLE handle = s.handle;
    if (!SetEndOfFile(handle) || !FlushFileBuffers(handle)) failWithLastError(s, diskWriteError);
    // The new text is on the disk: the old contents are no longer needed.
    closeHandle(s);
    if (!s.backupName.empty()) DeleteFileW(wideName(s.backupName).c_str());
    discard(s);
}

// What is there under the name now: nothing, a file (and how many names it has), or a device.
struct Existing {
    bool exists = false;
    bool disk = true;
    DWORD links = 1;
};

// A file that may not be written (the read-only attribute, an ACL, a folder, a file another
// program holds) is refused here, before anything is made.
Existing probeTarget(FileSaveState& s) {
    HANDLE handle = CreateFileW(wideName(s.target).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return {};
        failWithLastError(s, accessDenied);
    }
    Existing existing{true, GetFileType(handle) == FILE_TYPE_DISK, 1};
    BY_HANDLE_FILE_INFORMATION info;
    if (existing.disk && GetFileInformationByHandle(handle, &info)) {
        existing.links = info.nNumberOfLinks;
        if (info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) {
            CloseHandle(handle);
            fail(s, accessDenied);
        }
    }
    if (existing.disk) {
        CloseHandle(handle);
    } else {
        s.handle = handle;  // a device is written as it is
    }
    return existing;
}

// ReplaceFileW with a backup name: without one, a replacement that cannot be renamed into place
// (ERROR_UNABLE_TO_MOVE_REPLACEMENT) leaves the old file gone. With one, the old file is either
// still under its name or under the backup name, from where it is put back; after a success the
// backup, the old contents, goes.
bool replaceKeepingTheOld(FileSaveState& s, const std::wstring& target, const std::wstring& temp) {
    std::wstring backup;
    HANDLE reserved =
        createUniqueFile(folderOf(target) + L"." + baseNameOf(target) + L".old-", backup);
    if (reserved == INVALID_HANDLE_VALUE) failWithLastError(s, accessDenied);
    CloseHandle(reserved);
    DeleteFileW(backup.c_str());
    if (ReplaceFileW(target.c_str(), temp.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
        DeleteFileW(backup.c_str());
        return true;
    }
    DWORD error = GetLastError();
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
        MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    SetLastError(error);
    return false;
}

}  // namespace

FileSave::FileSave() : state(std::make_unique<FileSaveState>()) {}

FileSave::~FileSave() {
    discard(*state);
}

void beginFileSave(FileSave& save, const std::string& name, std::string place) {
    FileSaveState& s = *save.state;
    discard(s);
    s.place = std::move(place);
    s.target = fullName(name);
    Existing existing = probeTarget(s);
    if (!existing.disk) {
        s.way = Way::asItIs;
        return;
    }
    // A new file would part a hard link from the others.
    if (existing.links > 1 || !createNewFile(s, existing.exists)) beginInPlace(s);
}

void writeFileSave(FileSave& save, std::string_view bytes) {
    FileSaveState& s = *save.state;
    if (!writeAll(s.handle, bytes.data(), bytes.size())) failWithLastError(s, diskWriteError);
}

bool savesRegularFile(const FileSave& save) {
    return save.state->handle != INVALID_HANDLE_VALUE && save.state->way != Way::asItIs;
}

void finishFileSave(FileSave& save) {
    FileSaveState& s = *save.state;
    if (s.handle == INVALID_HANDLE_VALUE) return;
    if (s.way == Way::inPlace) {
        finishInPlace(s);
        return;
    }
    if (s.way == Way::replace && !FlushFileBuffers(s.handle)) failWithLastError(s, diskWriteError);
    closeHandle(s);
    if (s.way == Way::asItIs) return;
    std::wstring target = wideName(s.target);
    std::wstring temp = wideName(s.tempName);
    SignalsHeldBack heldBack;  // the new file is either still unfinished or in place, never lost
    DWORD oldAttributes = GetFileAttributesW(target.c_str());
    bool placed;
    if (oldAttributes != INVALID_FILE_ATTRIBUTES) {
        // ReplaceFileW gives the new file the old one's ACLs, streams and creation time; its
        // hidden and system attributes are given here, which not every implementation does.
        constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if (oldAttributes & kept) SetFileAttributesW(temp.c_str(), oldAttributes & kept);
        placed = replaceKeepingTheOld(s, target, temp);
    } else {
        placed = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    }
    if (!placed) failWithLastError(s, accessDenied);
    forgetTemporaryFile(s);
}

void abandonFileSave(FileSave& save) {
    discard(*save.state);
}
