// Files for tests: a scratch directory per test, removed afterwards, and the few file helpers
// that tests of every folder use.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Lines as a DOS text file holds them: CR LF after each.
inline std::string dosText(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// A built program (CAPTX, VTWCFG) or the examples folder (EXAMPLES): from the environment, else
// where this build put them.
inline std::string fromEnvironment(const char* name) {
    if (const char* value = std::getenv(name)) return value;
    std::string_view wanted = name;
    if (wanted == "CAPTX") return BUILT_CAPTX;
    if (wanted == "VTWCFG") return BUILT_VTWCFG;
    if (wanted == "EXAMPLES") return EXAMPLES_FOLDER;
    throw std::runtime_error(std::string(name) + " is not set");
}

struct ScratchDirectory {
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vtw-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    // Tests take permissions away; they are given back so that everything can be removed.
    ~ScratchDirectory() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto it = fs::recursive_directory_iterator(path, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored))
            if (!it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string file(std::string_view name) const { return path + "/" + std::string(name); }
    void write(std::string_view name, std::string_view bytes) const {
        writeFile(file(name), bytes);
    }
    std::string read(std::string_view name) const { return readFile(file(name)); }
    bool exists(std::string_view name) const { return std::filesystem::exists(file(name)); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string path;
};

// A scratch directory that is the working directory while it lives (the programs use short
// DOS names in the current directory).
struct ScratchWorkingDirectory : ScratchDirectory {
    ScratchWorkingDirectory() : home(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~ScratchWorkingDirectory() { std::filesystem::current_path(home); }
    std::filesystem::path home;
};
