// What the converter's tests share: a fresh scratch directory per test, which is also the
// working directory (capture and plot file names are short DOS names), and file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

class ConverterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() /
              ("vtw-conv-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
    }

    void writeFile(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string readFile(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Runs the built CAPTX (or the one the environment names) here, with no terminal.
    ProgramResult captx(const std::vector<std::string>& args) {
        const char* program = std::getenv("CAPTX");
        return runWithoutTerminal(program ? program : BUILT_CAPTX, args, dir.string());
    }
    // The bundled examples.
    static std::filesystem::path examples() {
        const char* folder = std::getenv("EXAMPLES");
        return folder ? folder : EXAMPLES_FOLDER;
    }

    std::filesystem::path home;
    std::filesystem::path dir;
};

// Lines as DOS text: CR LF after each.
inline std::string dosText(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// The five header lines of a plot file for the target parameter.
inline std::vector<std::string> plotHeader(const std::string& target) {
    return {target, "HILOCLOS", " ", " ", " "};
}
