// vtwcfg on failing disks, refused and vanished files, a failed memory request and a stop signal:
// the exit status and report, konphig.sys as it was or the new one complete, no temporary file
// left. The program runs as a whole in a process of its own on scripted keys, as it would with no
// terminal; the full disk also in a terminal, as the built program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/run_error.h"
#include "setup/program.h"
#include "tests/e2e/pty_session.h"
#include "tests/faults/disk_calls.h"
#include "tests/faults/fault_fixture.h"
#include "tests/support/built_programs.h"
#include "tests/support/memory_failure.h"
#include "tests/support/scripted_terminal.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using Keys = std::vector<KeyEvent>;

// Keys from a script; before the last one, `beforeLastKey` changes the world.
class FaultTerminal : public ScriptedTerminal {
  public:
    KeyEvent readKey(Console& console) override {
        if (keys.size() == 1 && beforeLastKey) beforeLastKey();
        return ScriptedTerminal::readKey(console);
    }
    std::function<void()> beforeLastKey;
};

class VtwcfgFaults : public ::testing::Test {
  protected:
    void SetUp() override { dir.write("konphig.sys", settings); }

    // The whole program in a new process in `dir`, after `setUp` there.
    ProgramResult vtwcfg(const Keys& keys, const std::function<void()>& setUp = {},
                         const std::function<void()>& beforeLastKey = {}) {
        return runInNewProcess(dir.path, [&] {
            if (setUp) setUp();
            Console console;
            FaultTerminal terminal;
            terminal.keys.assign(keys.begin(), keys.end());
            terminal.beforeLastKey = beforeLastKey;
            return runProgram([&] { runSetup(console, terminal); }, [] {});
        });
    }

    const std::string settings = readExample("konphig.sys");
    // Program sounds switched from ON to OFF, then F5: a save that changes the file.
    const Keys changeAndSave{keys::enter, keys::f5};
    ScratchDirectory dir;
};

TEST_F(VtwcfgFaults, FullDiskLeavesTheOldSettings) {
    ProgramResult run = vtwcfg(changeAndSave, [] { limitFileSize(0); });
    expectRunError(run, 101, "saveSettings konphig.sys");
    EXPECT_EQ(dir.read("konphig.sys"), settings);
    EXPECT_EQ(leftovers(dir.path), Names{});
}

TEST_F(VtwcfgFaults, FullDiskInATerminal) {
    // The built program, with a file size limit of 0 set by the shell that starts it.
    SessionOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "ulimit -f 0 && exec \"$0\"", fromEnvironment("VTWCFG")};
    options.directory = dir.path;
    options.standardErrorToPipe = true;
    PtySession session(options);
    ASSERT_TRUE(session.waitForText(20, 11, "Program Sounds........ON"));
    session.send("\r\x1b[15~");
    ASSERT_TRUE(session.waitForExit());
    EXPECT_EQ(session.exitCode(), 101);
    EXPECT_EQ(session.standardError(), "Runtime error 101 at saveSettings konphig.sys.\n");
    EXPECT_FALSE(session.screen().alternateScreen);  // the terminal was given back first
    EXPECT_EQ(dir.read("konphig.sys"), settings);
    EXPECT_EQ(leftovers(dir.path), Names{});
}

TEST_F(VtwcfgFaults, ReadOnlySettingsAreLeftAsTheyWere) {
    ::chmod(dir.file("konphig.sys").c_str(), 0444);
    ProgramResult run = vtwcfg(changeAndSave);
    expectRunError(run, 5, "saveSettings konphig.sys");
    EXPECT_EQ(dir.read("konphig.sys"), settings);
    EXPECT_EQ(fs::status(dir.file("konphig.sys")).permissions(), fs::perms(0444));
    EXPECT_EQ(leftovers(dir.path), Names{});
}

TEST_F(VtwcfgFaults, ReadOnlyDirectorySavesInPlace) {
    // The file itself may be written; its directory may not, so no new file can be made: the
    // changes go into the file itself, which stays the same file.
    ASSERT_TRUE(giveToChild(dir.file("konphig.sys")));
    ::chmod(dir.path.c_str(), 0555);
    struct stat before;
    ASSERT_EQ(::stat(dir.file("konphig.sys").c_str(), &before), 0);
    ProgramResult run = vtwcfg(changeAndSave, dropSuperuser);
    if (run.exitStatus == setUpFailed) GTEST_SKIP() << "cannot run as a user without privileges";
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    std::string changed = settings;
    changed.replace(0, 2, "OFF");
    EXPECT_EQ(dir.read("konphig.sys"), changed);
    struct stat after;
    ASSERT_EQ(::stat(dir.file("konphig.sys").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(leftovers(dir.path), Names{});
}

TEST_F(VtwcfgFaults, SettingsThatCannotBeLoaded) {
    // Missing, or a directory in its place: the program stops before any screen, touching nothing.
    std::remove(dir.file("konphig.sys").c_str());
    expectRunError(vtwcfg({keys::f3}), 2, "loadSettings konphig.sys");
    fs::create_directory(dir.file("konphig.sys"));
    expectRunError(vtwcfg({keys::f3}), 5, "loadSettings konphig.sys");
    EXPECT_TRUE(fs::is_directory(dir.file("konphig.sys")));
    EXPECT_EQ(dir.names(), Names{"konphig.sys"});
}

TEST_F(VtwcfgFaults, DirectoryRemovedBeforeTheSave) {
    // The working directory is gone when F5 comes: DOS's "path not found".
    ProgramResult run = vtwcfg(changeAndSave, {}, [this] {
        std::remove(dir.file("konphig.sys").c_str());
        ::rmdir(dir.path.c_str());
    });
    expectRunError(run, 3, "saveSettings konphig.sys");
    EXPECT_FALSE(fs::exists(dir.path));
}

TEST_F(VtwcfgFaults, SymbolicLinkIsWrittenThrough) {
    fs::create_directory(dir.file("etc"));
    dir.write("etc/konphig.sys", settings);
    std::remove(dir.file("konphig.sys").c_str());
    fs::create_symlink("etc/konphig.sys", dir.file("konphig.sys"));
    ProgramResult run = vtwcfg(changeAndSave);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::is_symlink(dir.file("konphig.sys")));
    std::string changed = settings;
    changed.replace(0, 2, "OFF");
    EXPECT_EQ(dir.read("etc/konphig.sys"), changed);
    EXPECT_EQ(leftovers(dir.path), Names{});
    EXPECT_EQ(leftovers(dir.file("etc")), Names{});
}

TEST_F(VtwcfgFaults, FailedMemoryRequestIsError203) {
    // The memory request of the help window that F1 opens fails.
    ProgramResult run = vtwcfg({keys::enter, keys::f1}, {}, [] { failMemoryRequestAfter(0); });
    EXPECT_EQ(run.exitStatus, 203);
    EXPECT_EQ(run.err.rfind("Runtime error 203 at ", 0), 0u) << run.err;
    EXPECT_EQ(dir.read("konphig.sys"), settings);
    EXPECT_EQ(dir.names(), Names{"konphig.sys"});
}

TEST_F(VtwcfgFaults, StopSignalInTheMiddleOfASaveLeavesTheOldSettings) {
    // SIGTERM comes when the new file is complete but has not yet taken the old one's place.
    ProgramResult run = vtwcfg(changeAndSave, [] { raiseAtNextFsync(SIGTERM); });
    EXPECT_EQ(run.exitStatus, 128 + SIGTERM);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("konphig.sys"), settings);
    EXPECT_EQ(leftovers(dir.path), Names{});
}

TEST_F(VtwcfgFaults, OtherUsersLinkSwappedInDuringTheEditIsRefused) {
    // A folder like /tmp, where nobody's own konphig.sys becomes a link to the superuser's file
    // while the superuser edits it: F5 must not write through it.
    if (::geteuid() != 0) GTEST_SKIP() << "another user's link needs the superuser to set up";
    ScratchDirectory safe;
    safe.write("victim", "the superuser's own file\r\n");
    ::chmod(safe.file("victim").c_str(), 0600);
    ::chmod(dir.path.c_str(), 01777);
    ASSERT_EQ(::chown(dir.file("konphig.sys").c_str(), 65534, 65534), 0);
    const std::string victim = safe.file("victim"), name = dir.file("konphig.sys");
    ProgramResult run = vtwcfg(changeAndSave, {}, [&] {
        ::unlink(name.c_str());
        if (::symlink(victim.c_str(), name.c_str()) != 0 || ::lchown(name.c_str(), 65534, 65534))
            ::_exit(setUpFailed);
    });
    ASSERT_NE(run.exitStatus, setUpFailed);
    expectRunError(run, 5, "saveSettings konphig.sys");
    EXPECT_EQ(safe.read("victim"), "the superuser's own file\r\n");
    EXPECT_EQ(leftovers(dir.path), Names{});
}

}  // namespace
