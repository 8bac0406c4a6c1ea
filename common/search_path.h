// The platform's rules for PATH, the list of folders searched for a file: how the list is read,
// where one folder ends and the next begins, and how a file's name is put after a folder's.
// POSIX: ":" and "/" (search_path_posix.cpp); Windows: ";" and "\", as under DOS
// (search_path_windows.cpp).
#pragma once

#include <string>
#include <string_view>

// The value of PATH, empty when it is missing; on Windows in UTF-8.
std::string searchPathVariable();
// What stands between two folders in PATH.
extern const char searchPathSeparator;
// `name` in `folder`: a separator is put between them unless the folder already ends with one;
// an empty folder therefore gives the root.
std::string pathInFolder(std::string_view folder, std::string_view name);
