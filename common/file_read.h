// Reading the system's files, under the DOS text reader and the help search: open an existing
// file, read its bytes, close it, and whether a name is a regular file. file_read_posix.cpp,
// file_read_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;
constexpr FileHandle noFile = -1;

// Opens `name` for reading: 0 with the file in `file`, or the DOS error number. A directory
// cannot be opened (error 5).
int openForReading(const std::string& name, FileHandle& file);
// Reads up to `size` bytes: how many, 0 at the end of the file, or -1 with the DOS error number
// in `error`.
long long readBytes(FileHandle file, char* bytes, std::size_t size, int& error);
// 0, or the DOS error number.
int closeFile(FileHandle file);
// The size of a regular file; nothing for a FIFO or a device.
std::optional<std::uint64_t> regularFileSize(FileHandle file);
// True where `path` names a regular file: not a folder, a FIFO or a device.
bool isRegularFile(const std::string& path);
