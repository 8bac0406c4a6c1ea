// Where the tests find the built programs, the bundled examples and their own fixtures.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/support/scratch_directory.h"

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

// The bytes of a file that a test needs; a test whose file is missing fails and says which.
inline std::string readFixture(const std::filesystem::path& path) {
    if (!std::filesystem::is_regular_file(path))
        throw std::runtime_error("missing fixture " + path.string());
    return readFile(path.string());
}

// A bundled example (ETR97.DMP, konphig.sys, vtwcfg.hlp).
inline std::string readExample(const std::string& name) {
    return readFixture(std::filesystem::path(fromEnvironment("EXAMPLES")) / name);
}

// A file kept beside the tests' sources, named from the tests folder (converter/ETR97.STK),
// found through the source folder this build was configured from.
inline std::string readTestFixture(const std::string& name) {
    return readFixture(std::filesystem::path(TEST_FIXTURES_FOLDER) / name);
}
