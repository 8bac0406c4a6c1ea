// A saved file stays the same file: its owner, group, permission bits, extended attributes and
// hard links; a file that a new one cannot replace without changing what it is is written in
// place and given its old contents back on a failure; a FIFO or device is written as it is;
// links are followed as the system follows them. Each case checks the exit status and report,
// the contents, the file's identity and that no temporary file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/dos_text_file.h"
#include "common/run_error.h"
#include "common/save_features.h"
#include "common/terminal.h"
#include "converter/converter.h"
#include "tests/faults/disk_calls.h"
#include "tests/faults/fault_fixture.h"
#include "tests/faults/save_checks.h"
#include "tests/support/built_programs.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr const char* noAttributes =
    "this build saves no extended attributes (built without Linux's calls for them)";

class FileIdentity : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("ETR97.DMP", examples("ETR97.DMP"));
        dir.write("ETR.STK", oldPlot);
    }
    std::string plot() const { return dir.file("ETR.STK"); }
    ScratchDirectory dir;
    const std::string converted = convertedExample("ETR");
};

TEST_F(FileIdentity, ReplacementKeepsOwnerGroupModeAndAttributes) {
    // As the superuser, onto another user's file with an ACL and a user attribute.
    if (!superuser()) GTEST_SKIP() << "giving a file to another user needs the superuser";
    if (!HAVE_LINUX_XATTR) GTEST_SKIP() << noAttributes;
    ASSERT_EQ(::chown(plot().c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(plot().c_str(), 02640), 0);
    bool attributes = ::setxattr(plot().c_str(), "user.origin", "capture", 7, 0) == 0;
    std::string acl = aclGivingNobodyWrite();
    bool withAcl =
        ::setxattr(plot().c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const Identity before = identityOf(plot());

    ProgramResult run = convert(dir, "ETR");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("ETR.STK"), converted);
    expectSameFile(before, identityOf(plot()), false);
    EXPECT_EQ(leftovers(dir.path), Names{});
    if (!attributes || !withAcl)
        GTEST_SKIP() << "the file system here keeps no extended attributes or ACLs (checked the "
                        "owner, group and mode only)";
}

TEST_F(FileIdentity, ReplacementKeepsEachOwnerGroupAndModeBit) {
    // The superuser replaces files that differ from its own new file in owner, in group only,
    // or in both, with the set-user-ID and set-group-ID bits that a change of owner clears.
    if (!superuser()) GTEST_SKIP() << "giving a file to another user needs the superuser";
    struct Case {
        uid_t owner;
        gid_t group;
        mode_t mode;
    } cases[] = {{nobody, nobody, 02640}, {nobody, nobody, 02750}, {nobody, nobody, 04711},
                 {0, nobody, 0640},       {0, nobody, 02750},      {nobody, 0, 0604}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.owner) + ":" + std::to_string(c.group) + " " +
                     std::to_string(c.mode));
        dir.write("ETR.STK", oldPlot);
        ASSERT_EQ(::chown(plot().c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(plot().c_str(), c.mode), 0);
        const Identity before = identityOf(plot());
        ProgramResult run = convert(dir, "ETR");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(dir.read("ETR.STK"), converted);
        expectSameFile(before, identityOf(plot()), false);
        EXPECT_EQ(leftovers(dir.path), Names{});
    }
}

TEST_F(FileIdentity, NewFileLosesTheFoldersDefaultAcl) {
    if (!HAVE_LINUX_XATTR) GTEST_SKIP() << noAttributes;
    // The folder gives every new file an ACL; the old file has none, and neither may the new.
    const std::string acl = aclGivingNobodyWrite();
    if (::setxattr(dir.path.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the file system here keeps no ACLs";
    const Identity before = identityOf(plot());
    ASSERT_EQ(before.attributes.count("system.posix_acl_access"), 0u);
    ProgramResult run = convert(dir, "ETR");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(dir.read("ETR.STK"), converted);
    expectSameFile(before, identityOf(plot()), false);
    EXPECT_EQ(leftovers(dir.path), Names{});
}

TEST_F(FileIdentity, FolderIsFlushedAfterTheNewFileTakesItsName) {
    // The flushes of the save, in the child that ran it, come back through a pipe.
    struct stat folder;
    ASSERT_EQ(::stat(dir.path.c_str(), &folder), 0);
    ProgramResult run = runInNewProcess(dir.path, [] {
        Console console;
        NoTerminal terminal;
        int status = runProgram([&] { runConverter(console, terminal, "ETR97.DMP ETR"); }, [] {});
        struct stat plot;
        if (status != 0 || ::stat("ETR.STK", &plot) != 0) return 1;
        // 0: the folder flushed after the file that now has the name; 2: not.
        bool fileSeen = false;
        for (const Flushed& f : flushedFiles()) {
            if (!f.directory && f.inode == plot.st_ino) fileSeen = true;
            if (f.directory && fileSeen) return 0;
        }
        return 2;
    });
    EXPECT_EQ(run.exitStatus, 0) << "2: the folder was not flushed after the rename";
    EXPECT_EQ(dir.read("ETR.STK"), converted);
}

TEST_F(FileIdentity, LargeFileIsHandedToTheDiskInLargeSteps) {
    // 24 MB written: the early writeback starts every 4 MB, not at every buffer.
    if (!HAVE_SYNC_FILE_RANGE) GTEST_SKIP() << "this system has no early writeback";
    ProgramResult run = runInNewProcess(dir.path, [] {
        int status = runProgram(
            [] {
                DosTextWriter writer;
                createDosText(writer, "big.txt", "save big.txt");
                const std::string line(998, 'x');
                for (int i = 0; i < 24 * 1024; ++i) writeDosLine(writer, line);
                closeDosText(writer);
            },
            [] {});
        return status != 0 ? status : earlyWritebackCalls() <= 6 ? 0 : 2;
    });
    EXPECT_EQ(run.exitStatus, 0) << "2: the writeback was started too often";
}

TEST_F(FileIdentity, WrittenInPlaceWhereANewFileWouldChangeIt) {
    struct Case {
        const char* name;
        std::function<std::string(const ScratchDirectory&)> setUp;  // "" or why it cannot be
        std::function<void()> inChild;
    } cases[] = {
        {"a second hard link",
         [](const ScratchDirectory& d) {
             fs::create_hard_link(d.file("ETR.STK"), d.file("other.stk"));
             return std::string();
         },
         {}},
        {"an owner the program may not give",
         [](const ScratchDirectory& d) {
             if (!superuser()) return std::string("needs the superuser to set up");
             ::chmod(d.file("ETR.STK").c_str(), 0666);
             ::chmod(d.path.c_str(), 0777);
             return std::string();
         },
         dropSuperuser},
        {"a directory where no file can be made",
         [](const ScratchDirectory& d) {
             if (!giveToChild(d.file("ETR.STK"))) return std::string("cannot give the file away");
             ::chmod(d.path.c_str(), 0555);
             return std::string();
         },
         dropSuperuser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory here;
        here.write("ETR97.DMP", examples("ETR97.DMP"));
        here.write("ETR.STK", oldPlot);
        if (std::string why = c.setUp(here); !why.empty()) {
            std::printf("skipped %s: %s\n", c.name, why.c_str());
            continue;
        }
        const Identity before = identityOf(here.file("ETR.STK"));
        ProgramResult run = convert(here, "ETR", c.inChild);
        if (run.exitStatus == setUpFailed) {
            std::printf("skipped %s: cannot run as a user without privileges\n", c.name);
            continue;
        }
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(here.read("ETR.STK"), converted);
        expectSameFile(before, identityOf(here.file("ETR.STK")), true);
        if (here.exists("other.stk")) {
            EXPECT_EQ(here.read("other.stk"), converted);
        }
        EXPECT_EQ(leftovers(here.path), Names{});
    }
}

TEST_F(FileIdentity, FolderThatMayNotBeReadIsSavedIn) {
    // A folder its user may enter and write in but not list (0311): the file is replaced.
    if (!HAVE_O_PATH) GTEST_SKIP() << "this build opens only folders it may read";
    if (!giveToChild(plot()) || !giveToChild(dir.path) || !giveToChild(dir.file("ETR97.DMP")))
        GTEST_SKIP() << "cannot give the files away";
    const Identity before = identityOf(plot());
    ::chmod(dir.path.c_str(), 0311);
    ProgramResult run = convert(dir, "ETR", dropSuperuser);
    ::chmod(dir.path.c_str(), 0755);
    ASSERT_NE(run.exitStatus, setUpFailed) << "cannot run as a user without privileges";
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(dir.read("ETR.STK"), converted);
    expectSameFile(before, identityOf(plot()), false);
    EXPECT_EQ(leftovers(dir.path), Names{});
}

TEST_F(FileIdentity, InPlaceFailureWritesTheOldContentsBack) {
    // A second hard link, so the file is written in place; the disk fills part way.
    fs::create_hard_link(plot(), dir.file("other.stk"));
    const Identity before = identityOf(plot());
    ProgramResult run = convert(dir, "ETR", [] { limitFileSize(1024); });
    expectRunError(run, 101, "writePlotFile ETR.STK");
    EXPECT_EQ(dir.read("ETR.STK"), oldPlot);
    EXPECT_EQ(dir.read("other.stk"), oldPlot);
    expectSameFile(before, identityOf(plot()), true);
    EXPECT_EQ(leftovers(dir.path), Names{});
}

TEST_F(FileIdentity, InPlaceWriteInterruptedByAStopSignalIsFinished) {
    fs::create_hard_link(plot(), dir.file("other.stk"));
    const Identity before = identityOf(plot());
    // The signal comes while the copy of the old contents is flushed, the new text not written.
    ProgramResult run = convert(dir, "ETR", [] { raiseAtNextFsync(SIGTERM); });
    EXPECT_EQ(run.exitStatus, 128 + SIGTERM);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("ETR.STK"), converted);
    expectSameFile(before, identityOf(plot()), true);
    EXPECT_EQ(leftovers(dir.path), Names{});
}

TEST_F(FileIdentity, SingleFileMountedInPlace) {
    // As in a container: the plot file is a file bind-mounted over ETR.STK, which cannot be
    // renamed over; the text goes into the mounted file. The mount lives in the child only.
    if (!superuser()) GTEST_SKIP() << "mounting needs the superuser";
    dir.write("mounted.stk", oldPlot);
    const Identity before = identityOf(dir.file("mounted.stk"));
    const std::string source = dir.file("mounted.stk"), target = plot();
    ProgramResult run = convert(dir, "ETR", [&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(setUpFailed);
    });
    if (run.exitStatus == setUpFailed) GTEST_SKIP() << "cannot make a private mount here";
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("mounted.stk"), converted);
    EXPECT_EQ(dir.read("ETR.STK"), oldPlot);  // under the mount, never seen by the program
    expectSameFile(before, identityOf(dir.file("mounted.stk")), true);
    EXPECT_EQ(leftovers(dir.path), Names{});
}

TEST_F(FileIdentity, DeviceIsWrittenAsItIs) {
    // A null device of its own (so that a fault could never replace the system's /dev/null),
    // reached through a symbolic link as NULL.STK -> /dev/null would be.
    if (::mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device file here: " << std::strerror(errno);
    fs::create_symlink("null", dir.file("NULL.STK"));
    const Identity before = identityOf(dir.file("null"));
    ProgramResult run = convert(dir, "NULL");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::is_symlink(dir.file("NULL.STK")));
    expectSameFile(before, identityOf(dir.file("null")), true);
    EXPECT_TRUE(fs::is_character_file(dir.file("null")));
    EXPECT_EQ(leftovers(dir.path), Names{});
}

TEST_F(FileIdentity, FifoIsWrittenForItsReader) {
    const std::string fifo = plot(), got = dir.file("got");
    ASSERT_EQ(::remove(fifo.c_str()), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const Identity before = identityOf(fifo);
    pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        int in = ::open(fifo.c_str(), O_RDONLY),
            out = ::open(got.c_str(), O_WRONLY | O_CREAT, 0644);
        char block[4096];
        for (ssize_t n; (n = ::read(in, block, sizeof block)) > 0;)
            if (::write(out, block, static_cast<std::size_t>(n)) != n) ::_exit(1);
        ::_exit(0);
    }
    ProgramResult run = convert(dir, "ETR");
    // Should the program not have opened the FIFO, the reader still waits for a writer.
    int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) ::close(unblock);
    ::waitpid(reader, nullptr, 0);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("got"), converted);
    expectSameFile(before, identityOf(fifo), true);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(leftovers(dir.path), Names{});
}

TEST_F(FileIdentity, FifoWhoseReaderGoesIsAFailedWrite) {
    // More rows than a pipe holds, and a reader that goes at once.
    std::string capture;
    for (int i = 0; i < 5000; ++i)
        capture += "01/02/91      12 3/8     12 1/8     12 1/4      15200\r\n";
    dir.write("ETR97.DMP", capture);
    const std::string fifo = plot();
    ASSERT_EQ(::remove(fifo.c_str()), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) ::_exit(::close(::open(fifo.c_str(), O_RDONLY)));
    ProgramResult run = convert(dir, "ETR");
    int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) ::close(unblock);
    ::waitpid(reader, nullptr, 0);
    expectRunError(run, 101, "writePlotFile ETR.STK");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(leftovers(dir.path), Names{});
}

TEST_F(FileIdentity, SocketIsRefused) {
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir.file("SOCK.STK");
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const Identity before = identityOf(path);
    ProgramResult run = convert(dir, "SOCK");
    ::close(sock);
    expectRunError(run, 5, "writePlotFile SOCK.STK");
    expectSameFile(before, identityOf(path), true);
    EXPECT_TRUE(fs::is_socket(path));
    EXPECT_EQ(leftovers(dir.path), Names{});
}

// n links L0.STK -> l1 -> ... -> l<n-1> -> end, where end is the old plot file (or missing).
void makeChain(const ScratchDirectory& d, int n, bool endExists) {
    for (int i = 0; i < n; ++i)
        fs::create_symlink(i + 1 < n ? "l" + std::to_string(i + 1) : "end",
                           d.file(i == 0 ? "L0.STK" : "l" + std::to_string(i)));
    if (endExists) d.write("end", oldPlot);
}

TEST_F(FileIdentity, SymbolicLinksAreFollowedAsTheSystemFollowsThem) {
    // Linux follows 40 links in one path and no more.
    struct Case {
        const char* name;
        std::function<void(const ScratchDirectory&)> setUp;
        int exitStatus;  // 0: the file at the end gets the plot
    } cases[] = {
        {"a chain of 40 links", [](const ScratchDirectory& d) { makeChain(d, 40, true); }, 0},
        {"a chain of 40 links to a new file",
         [](const ScratchDirectory& d) { makeChain(d, 40, false); }, 0},
        {"a chain of 41 links", [](const ScratchDirectory& d) { makeChain(d, 41, true); }, 3},
        {"a chain of 41 links to a new file",
         [](const ScratchDirectory& d) { makeChain(d, 41, false); }, 3},
        {"a loop",
         [](const ScratchDirectory& d) {
             fs::create_symlink("l1", d.file("L0.STK"));
             fs::create_symlink("L0.STK", d.file("l1"));
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory here;
        here.write("ETR97.DMP", examples("ETR97.DMP"));
        c.setUp(here);
        std::map<std::string, std::string> links;
        for (const std::string& name : here.names())
            if (fs::is_symlink(here.file(name))) links[name] = fs::read_symlink(here.file(name));
        const bool existed = here.exists("end");
        ProgramResult run = convert(here, "L0");
        if (c.exitStatus == 0) {
            EXPECT_EQ(run.exitStatus, 0);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(here.read("end"), convertedExample("L0"));
        } else {
            expectRunError(run, c.exitStatus, "writePlotFile L0.STK");
            EXPECT_EQ(here.exists("end"), existed);
            if (existed) {
                EXPECT_EQ(here.read("end"), oldPlot);
            }
        }
        for (const auto& [name, to] : links) {
            EXPECT_TRUE(fs::is_symlink(here.file(name))) << name;
            if (fs::is_symlink(here.file(name))) {
                EXPECT_EQ(fs::read_symlink(here.file(name)), to) << name;
            }
        }
        EXPECT_EQ(leftovers(here.path), Names{});
    }
}

}  // namespace
