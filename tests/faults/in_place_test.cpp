// A file written in place (here: one with a second hard link) ends as exactly the new text, is
// locked against a second save, keeps a whole copy of its old contents beside it with its
// owner, group and mode while it is written, gives that copy up on a full disk, and is as it
// was after a failure, mode included. A file that may be written but not read is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/dos_text_file.h"
#include "tests/faults/disk_calls.h"
#include "tests/faults/save_checks.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The old plot file, with a second hard link so that it is written in place.
struct InPlace : ::testing::Test {
    void SetUp() override {
        dir.write("ETR97.DMP", examples("ETR97.DMP"));
        dir.write("ETR.STK", oldPlot);
        fs::create_hard_link(dir.file("ETR.STK"), dir.file("other.stk"));
    }
    std::string plot() const { return dir.file("ETR.STK"); }
    ScratchDirectory dir;
    const std::string converted = convertedExample("ETR");
};

TEST_F(InPlace, EndsAsExactlyTheNewText) {
    // An old file longer than the new text too: nothing of its tail may stay.
    for (const std::string& old : {oldPlot, converted + converted + "old rows\r\n"}) {
        SCOPED_TRACE(old.size());
        dir.write("ETR.STK", old);
        const Identity before = identityOf(plot());
        ProgramResult run = convert(dir, "ETR");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(dir.read("ETR.STK"), converted);
        EXPECT_EQ(dir.read("other.stk"), converted);
        expectSameFile(before, identityOf(plot()), true);
        EXPECT_EQ(leftovers(dir.path), Names{});
    }
}

TEST_F(InPlace, EveryStopSignalWaitsForTheWrite) {
    // The signal comes while the copy of the old contents is flushed, the new text not written:
    // the program finishes the file first, then ends by the signal.
    for (int sig : {SIGTERM, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGRTMIN}) {
        SCOPED_TRACE(strsignal(sig));
        dir.write("ETR.STK", oldPlot);
        ProgramResult run = convert(dir, "ETR", [sig] { raiseAtNextFsync(sig); });
        EXPECT_EQ(run.exitStatus, 128 + sig);
        EXPECT_EQ(dir.read("ETR.STK"), converted);
        EXPECT_EQ(leftovers(dir.path), Names{});
    }
}

TEST_F(InPlace, CopyBesideIsWholeWithTheFilesOwnerGroupAndMode) {
    // Killed after the copy took its name (the first two flushes: the copy, the folder), while
    // the new text is written: the copy beside the file holds the whole old contents, and is
    // the owner's as the file is.
    if (!superuser()) GTEST_SKIP() << "giving a file to another user needs the superuser";
    dir.write("ETR.STK", converted + "old rows\r\n");
    ASSERT_EQ(::chown(plot().c_str(), nobody, nobody), 0);
    ::chmod(plot().c_str(), 0640);
    ProgramResult run = convert(dir, "ETR", [] { raiseAtNextFsync(SIGKILL, 3); });
    EXPECT_EQ(run.exitStatus, 128 + SIGKILL);
    Names left = leftovers(dir.path);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".ETR.STK.old-", 0), 0u) << left[0];
    EXPECT_EQ(dir.read(left[0]), converted + "old rows\r\n");
    struct stat copy;
    ASSERT_EQ(::stat(dir.file(left[0]).c_str(), &copy), 0);
    EXPECT_EQ(copy.st_uid, nobody);
    EXPECT_EQ(copy.st_gid, nobody);
    EXPECT_EQ(copy.st_mode & 07777, 0640u);
}

TEST_F(InPlace, FailureGivesBackContentsAndMode) {
    // As the file's owner, whose write clears the set-user-ID bit; the disk fills part way.
    if (!giveToChild(plot()) || !giveToChild(dir.path)) GTEST_SKIP() << "cannot give files away";
    ::chmod(plot().c_str(), 04755);
    const Identity before = identityOf(plot());
    ProgramResult run = convert(dir, "ETR", [] {
        dropSuperuser();
        limitFileSize(1024);
    });
    ASSERT_NE(run.exitStatus, setUpFailed) << "cannot run as a user without privileges";
    expectRunError(run, 101, "writePlotFile ETR.STK");
    EXPECT_EQ(dir.read("ETR.STK"), oldPlot);
    expectSameFile(before, identityOf(plot()), true);
    EXPECT_EQ(leftovers(dir.path), Names{});
}

TEST_F(InPlace, RefusedWhereTheOldContentsCannotBeKept) {
    // Run as nobody: a file nobody may write but not read, that a new file of nobody's cannot
    // replace (its owner is the superuser); and a file with no write bit at all.
    if (!superuser()) GTEST_SKIP() << "another user's file needs the superuser to set up";
    struct Case {
        const char* name;
        mode_t mode;
    } cases[] = {{"written but not read", 0620}, {"read but not written", 0444}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory here;
        here.write("ETR97.DMP", examples("ETR97.DMP"));
        ::chmod(here.path.c_str(), 0777);
        here.write("ETR.STK", oldPlot);
        ASSERT_EQ(::chown(here.file("ETR.STK").c_str(), 0, nobody), 0);
        ::chmod(here.file("ETR.STK").c_str(), c.mode);
        const Identity before = identityOf(here.file("ETR.STK"));
        ProgramResult run = convert(here, "ETR", dropSuperuser);
        ASSERT_NE(run.exitStatus, setUpFailed) << "cannot run as a user without privileges";
        expectRunError(run, 5, "writePlotFile ETR.STK");
        EXPECT_EQ(here.read("ETR.STK"), oldPlot);
        expectSameFile(before, identityOf(here.file("ETR.STK")), true);
        EXPECT_EQ(leftovers(here.path), Names{});
    }
}

TEST_F(InPlace, SecondSaveWaitsForTheFirst) {
    // Two conversions at once into the two names of one file: it ends as one plot or the other,
    // never a mixture.
    dir.write("ETR97.DMP", captureOfRows(20000));
    fs::create_hard_link(plot(), dir.file("OTHER.STK"));
    const std::string one = convert(dir, "ETR").exitStatus == 0 ? dir.read("ETR.STK") : "";
    const std::string two = convert(dir, "OTHER").exitStatus == 0 ? dir.read("ETR.STK") : "";
    ASSERT_NE(one, two);
    for (int pair = 0; pair < 20 && !HasFailure(); ++pair) {
        dir.write("ETR.STK", oldPlot);
        ProgramResult first;
        std::thread other([&] { first = convert(dir, "ETR"); });
        ProgramResult second = convert(dir, "OTHER");
        other.join();
        EXPECT_EQ(first.exitStatus, 0);
        EXPECT_EQ(second.exitStatus, 0);
        const std::string text = dir.read("ETR.STK");
        EXPECT_TRUE(text == one || text == two) << "pair " << pair;
    }
    EXPECT_EQ(leftovers(dir.path), Names{});
}

TEST_F(InPlace, FullDiskGivesUpTheCopyBeside) {
    // A small disk of its own (a tmpfs in a private mount namespace of the child): room for the
    // new text in place, but not beside a copy of the old contents.
    if (!superuser()) GTEST_SKIP() << "mounting needs the superuser";
    const std::string disk = dir.file("disk");
    fs::create_directory(disk);
    const std::string oldText(60 * 1024, 'o');
    const std::string line(98, 'n');
    ProgramResult run = runInNewProcess(disk, [&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0 ||
            ::chdir(disk.c_str()) != 0)
            return setUpFailed;
        writeFile("f.txt", oldText);
        if (::link("f.txt", "g.txt") != 0) return setUpFailed;
        writeFile("filler", std::string(96 * 1024, 'x'));  // 100 KB left
        int status = runProgram(
            [&] {
                DosTextWriter writer;
                createDosText(writer, "f.txt", "save f.txt");
                for (int i = 0; i < 1200; ++i) writeDosLine(writer, line);  // 120 KB
                closeDosText(writer);
            },
            [] {});
        bool right =
            readFile("f.txt") == dosText(std::vector(1200, line)) && leftovers(".").empty();
        ::umount(disk.c_str());
        return status != 0 ? status : right ? 0 : 1;
    });
    if (run.exitStatus == setUpFailed) GTEST_SKIP() << "cannot mount a small disk here";
    EXPECT_EQ(run.exitStatus, 0) << run.err;
}

}  // namespace
