// Where the tests find the built programs and the bundled examples.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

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
