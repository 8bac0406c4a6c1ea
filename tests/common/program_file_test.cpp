// Finding the program's own file from the name it was started under, as on systems that cannot
// say it themselves.
#include "common/program_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tests/support/scratch_directory.h"

namespace {

// PATH for the length of a test.
struct PathVariable {
    explicit PathVariable(const std::string& value) {
        if (const char* old = std::getenv("PATH")) saved = old;
        ::setenv("PATH", value.c_str(), 1);
    }
    ~PathVariable() {
        if (saved)
            ::setenv("PATH", saved->c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    std::optional<std::string> saved;
};

}  // namespace

TEST(ProgramFile, FromTheNameItWasStartedUnder) {
    ScratchWorkingDirectory here;
    // The scratch folder's own path may pass through links (/tmp on some systems).
    const std::string real = std::filesystem::canonical(here.path).string();
    std::filesystem::create_directories(here.file("bin"));
    std::filesystem::create_directories(here.file("links"));
    here.write("bin/prog", "#!/bin/sh\n");
    ::chmod(here.file("bin/prog").c_str(), 0755);
    here.write("bin/data", "not a program\n");
    std::filesystem::create_symlink(here.file("bin/prog"), here.file("links/prog"));
    PathVariable path("/nonexistent:" + here.file("bin") + ":" + here.file("links"));
    struct Case {
        std::string argv0;
        std::string found;
    } cases[] = {
        {here.file("bin/prog"), real + "/bin/prog"},
        {"bin/prog", real + "/bin/prog"},    // relative to the current folder
        {"links/prog", real + "/bin/prog"},  // links resolved
        {"prog", real + "/bin/prog"},        // along PATH, the first folder that has it
        {"data", ""},                        // not a program
        {"nothere", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(programFileFromName(c.argv0.c_str()), c.found) << c.argv0;
    EXPECT_EQ(programFileFromName(nullptr), "");
}
