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

#include "tests/support/built_programs.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

class ConverterTest : public ::testing::Test {
  protected:
    void writeFile(const std::string& name, const std::string& bytes) {
        scratch.write(name, bytes);
    }
    std::string readFile(const std::string& name) const { return scratch.read(name); }
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Runs the built CAPTX (or the one the environment names) here, with no terminal.
    ProgramResult captx(const std::vector<std::string>& args) {
        return runWithoutTerminal(fromEnvironment("CAPTX"), args, dir.string());
    }

    ScratchWorkingDirectory scratch;
    std::filesystem::path dir = scratch.path;
};

// The five header lines of a plot file for the target parameter.
inline std::vector<std::string> plotHeader(const std::string& target) {
    return {target, "HILOCLOS", " ", " ", " "};
}
