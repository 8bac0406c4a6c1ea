// Files for tests and fuzz targets: a scratch directory, removed afterwards, and the few file
// helpers that tests of every folder use.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <span>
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
inline std::string dosText(std::span<const std::string> lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}
inline std::string dosText(std::initializer_list<std::string> lines) {
    return dosText(std::span(lines.begin(), lines.size()));
}

struct ScratchDirectory {
    explicit ScratchDirectory(
        const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        // A new folder of a name not taken before, that only its owner may enter, as mkdtemp
        // makes (which Windows lacks).
        namespace fs = std::filesystem;
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::path folder = base / ("vtw-test-" + std::to_string(random() % 1000000000));
            if (!fs::create_directory(folder)) continue;
            fs::permissions(folder, fs::perms::owner_all);
            path = folder.string();
            return;
        }
        throw std::runtime_error("no scratch folder could be made in " + base.string());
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

// Makes a directory the working directory while this lives.
struct WorkingDirectory {
    explicit WorkingDirectory(const std::string& path) : home(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(home); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    std::filesystem::path home;
};

// A scratch directory that is the working directory while it lives (the programs use short
// DOS names in the current directory).
struct ScratchWorkingDirectory : ScratchDirectory {
    WorkingDirectory here{path};
};
