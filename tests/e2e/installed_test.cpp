// vtwcfg as `cmake --install` lays it out, in a prefix of its own: it finds its help file in
// share/vtw beside its bin folder, with PATH naming neither, however it was started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/pty_session.h"
#include "tests/support/built_programs.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

// Installs this build under `prefix`. CMake keeps a list of what it installed in the build
// folder; a list that this install made is removed again.
void installInto(const std::string& prefix) {
    const fs::path manifest = fs::path(BUILD_FOLDER) / "install_manifest.txt";
    bool hadManifest = fs::exists(manifest);
    std::vector<std::string> args = {"--install", BUILD_FOLDER, "--prefix", prefix};
    if (*BUILD_CONFIG) args.insert(args.end(), {"--config", BUILD_CONFIG});
    ProgramResult result = runWithoutTerminal(CMAKE_COMMAND, args, ".");
    if (!hadManifest) fs::remove(manifest);
    ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
}

}  // namespace

TEST(InstalledVtwcfg, FindsItsHelpInShareVtwBesideItsBin) {
    if (::access(BUILD_FOLDER, W_OK) != 0)
        GTEST_SKIP() << "cmake --install writes its list of files into the build folder, which "
                        "this user may not write";
    ScratchDirectory scratch;
    const std::string prefix = scratch.file("prefix");
    ASSERT_NO_FATAL_FAILURE(installInto(prefix));
    EXPECT_TRUE(fs::is_regular_file(prefix + "/share/vtw/vtwcfg.hlp"));
    EXPECT_FALSE(fs::exists(prefix + "/bin/vtwcfg.hlp"));
    // Started by its path, and through a symbolic link elsewhere, as a package's link in
    // /usr/bin to a program under /opt would be.
    fs::create_directories(scratch.file("links"));
    fs::create_symlink(prefix + "/bin/vtwcfg", scratch.file("links/vtwcfg"));
    fs::create_directories(scratch.file("work"));
    scratch.write("work/konphig.sys", readExample("konphig.sys"));
    for (const std::string& program : {prefix + "/bin/vtwcfg", scratch.file("links/vtwcfg")}) {
        SCOPED_TRACE(program);
        SessionOptions options;
        options.program = program;
        options.directory = scratch.file("work");
        options.environment = {"PATH=/nonexistent:" + scratch.file("links")};
        PtySession session(options);
        ASSERT_TRUE(session.waitForText(20, 11, "Program Sounds"));
        session.send("\x1bOP");  // F1
        EXPECT_TRUE(session.waitForText(11, 8, "THE SETTINGS SCREEN"));
        session.send("\x1bOR");  // closes help
        session.send("\x1bOR");  // quits
        ASSERT_TRUE(session.waitForExit());
        EXPECT_EQ(session.exitCode(), 0);
    }
}
