// Another user sharing a folder can never turn the superuser's save against the superuser:
// links and files of others in a sticky world-writable folder are refused, whatever the
// system's own protections are set to; names swapped while a save runs never make it write,
// replace or give identity to another file; a new file is never open to more people than it
// will end with. The other user is "nobody", in a child that drops the superuser's rights.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/save_features.h"
#include "tests/faults/save_checks.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr const char* victimText = "the superuser's own file\r\n";

// A process of nobody's that does `act` over and over until it is stopped.
struct OtherUserLoop {
    explicit OtherUserLoop(const std::function<void()>& act) {
        pid = ::fork();
        if (pid == 0) {
            dropSuperuser();
            for (;;) act();
        }
    }
    ~OtherUserLoop() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    OtherUserLoop(const OtherUserLoop&) = delete;
    OtherUserLoop& operator=(const OtherUserLoop&) = delete;
    pid_t pid = -1;
};

// Runs of a race: a few hundred, or a few seconds, whichever comes first.
template <typename Run>
void race(Run run) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(3);
    for (int i = 0; i < 300 && Clock::now() < end && !::testing::Test::HasFailure(); ++i) run(i);
}

class SharedFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!superuser()) GTEST_SKIP() << "another user's files need the superuser to set up";
        // As /tmp is: the superuser's, sticky, and everyone may write in it.
        ::chmod(shared.path.c_str(), 01777);
        shared.write("ETR97.DMP", examples("ETR97.DMP"));
        // The superuser's own file elsewhere, that nobody may not touch.
        ::chmod(safe.path.c_str(), 0700);
        safe.write("victim", victimText);
        ::chmod(safe.file("victim").c_str(), 0600);
    }
    ScratchDirectory shared, safe;
};

TEST_F(SharedFolder, OtherUsersLinksAndFilesAreRefused) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDirectory&)> setUp;  // makes EVIL.STK
        int exitStatus;                                      // 0: followed or written
    };
    auto link = [](const std::string& to, uid_t owner, mode_t folderMode = 01777) {
        return [=](const ScratchDirectory& folder) {
            ::chmod(folder.path.c_str(), folderMode);
            fs::create_symlink(to, folder.file("EVIL.STK"));
            ASSERT_EQ(::lchown(folder.file("EVIL.STK").c_str(), owner, owner), 0);
        };
    };
    const std::string victim = safe.file("victim");
    const Case cases[] = {
        {"nobody's link to the superuser's file", link(victim, nobody), 5},
        {"nobody's dangling link", link(safe.file("new"), nobody), 5},
        {"nobody's link to a link of the superuser's",
         [&](const ScratchDirectory& folder) {
             fs::create_symlink(victim, folder.file("mine"));
             link("mine", nobody)(folder);
         },
         5},
        {"nobody's file",
         [](const ScratchDirectory& folder) {
             folder.write("EVIL.STK", "nobody's\r\n");
             ::chmod(folder.file("EVIL.STK").c_str(), 0666);
             ASSERT_EQ(::chown(folder.file("EVIL.STK").c_str(), nobody, nobody), 0);
         },
         5},
        {"nobody's FIFO with no reader",
         [](const ScratchDirectory& folder) {
             ::mkfifo(folder.file("EVIL.STK").c_str(), 0666);
             ASSERT_EQ(::chown(folder.file("EVIL.STK").c_str(), nobody, nobody), 0);
         },
         5},
        // What the system itself allows is allowed: the superuser's own link in the shared
        // folder, and nobody's link in a folder without the sticky bit.
        {"the superuser's own link", link(victim, 0), 0},
        {"nobody's link in a folder without the sticky bit", link(victim, nobody, 0777), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(shared.path.c_str(), 01777);
        c.setUp(shared);
        const Identity victimBefore = identityOf(victim);
        const Identity evilBefore = identityOf(shared.file("EVIL.STK"));
        // A FIFO written would wait for ever: the alarm ends such a run.
        ProgramResult run = convert(shared, "EVIL", [] { ::alarm(10); });
        if (c.exitStatus == 0) {
            EXPECT_EQ(run.exitStatus, 0);
            EXPECT_EQ(readFile(victim), convertedExample("EVIL"));
            expectSameFile(victimBefore, identityOf(victim), false);
        } else {
            expectRunError(run, c.exitStatus, "writePlotFile EVIL.STK");
            EXPECT_EQ(readFile(victim), victimText);
            expectSameFile(victimBefore, identityOf(victim), true);
            EXPECT_FALSE(fs::exists(safe.file("new")));
            struct stat st;
            if (::lstat(shared.file("EVIL.STK").c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                EXPECT_EQ(shared.read("EVIL.STK"), "nobody's\r\n");
                expectSameFile(evilBefore, identityOf(shared.file("EVIL.STK")), true);
            }
        }
        EXPECT_EQ(leftovers(shared.path), Names{});
        for (const auto& entry : fs::directory_iterator(shared.path))
            if (entry.path().filename() != "ETR97.DMP") fs::remove(entry.path());
        safe.write("victim", victimText);
        fs::remove(safe.file("new"));
    }
}

TEST_F(SharedFolder, OtherUsersLinkToAFolderOnTheWayIsRefused) {
    // sub -> the superuser's own folder, nobody's link in the shared folder: the plot file
    // sub/EVIL.STK would be made there.
    fs::create_symlink(safe.path, shared.file("sub"));
    ASSERT_EQ(::lchown(shared.file("sub").c_str(), nobody, nobody), 0);
    ProgramResult run = convert(shared, "sub/EVIL");
    expectRunError(run, 5, "writePlotFile sub/EVIL.STK");
    EXPECT_FALSE(fs::exists(safe.file("EVIL.STK")));
    EXPECT_EQ(leftovers(safe.path), Names{});
}

TEST(SystemLinks, LinkTheSystemResolvesIsOpenedAsTheSystemOpensIt) {
    if (!HAVE_PROC_FS)
        GTEST_SKIP() << "this build does not know /proc's links (elsewhere /dev/fd holds devices)";
    // OUT.STK -> /dev/stdout -> /proc/self/fd/1, a pipe here: the plot goes down the pipe.
    ScratchDirectory shared;
    shared.write("ETR97.DMP", examples("ETR97.DMP"));
    fs::create_symlink("/dev/stdout", shared.file("OUT.STK"));
    ProgramResult run = convert(shared, "OUT");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, convertedExample("OUT"));
    EXPECT_TRUE(fs::is_symlink(shared.file("OUT.STK")));
    EXPECT_EQ(leftovers(shared.path), Names{});
}

// nobody's folder, where nobody keeps swapping the name of the superuser's plot file with a
// file or link of its own while the superuser saves. Whatever the program wrote, each file
// stays whole: the superuser's file keeps its owner, set-user-ID mode and attribute, nobody's
// file never gets any of them, and no copy is left.
TEST_F(SharedFolder, NamesSwappedDuringTheSaveNeverMixTwoFiles) {
    struct Case {
        const char* name;
        bool hardLinked;   // written in place
        bool swapForLink;  // nobody's name is a link to /dev/zero
    } cases[] = {
        {"replaced, swapped with nobody's file", false, false},
        {"in place, swapped with nobody's file", true, false},
        {"in place, swapped with a link to /dev/zero", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.swapForLink && !HAVE_RENAMEAT2) {
            // Where nobody's file is opened it is replaced, and between the last look at its
            // name and the rename another process can still swap the name: POSIX has no rename
            // that checks what it replaces.
            std::printf("skipped %s: this build has no exchange of names (renameat2)\n", c.name);
            continue;
        }
        ScratchDirectory folder, other;
        folder.write("ETR97.DMP", examples("ETR97.DMP"));
        ASSERT_EQ(::chown(folder.path.c_str(), nobody, nobody), 0);
        ::chmod(folder.path.c_str(), 0755);
        folder.write("ETR.STK", oldPlot);
        ::chmod(folder.file("ETR.STK").c_str(), 04711);
        bool attributes = ::setxattr(folder.file("ETR.STK").c_str(), "user.root", "1", 1, 0) == 0;
        if (c.hardLinked) fs::create_hard_link(folder.file("ETR.STK"), other.file("link"));
        if (c.swapForLink) {
            fs::create_symlink("/dev/zero", folder.file("X"));
            ASSERT_EQ(::lchown(folder.file("X").c_str(), nobody, nobody), 0);
        } else {
            folder.write("X", "nobody's\r\n");
            ASSERT_EQ(::chown(folder.file("X").c_str(), nobody, nobody), 0);
        }
        const std::string a = folder.file("ETR.STK"), b = folder.file("X");
        const std::string converted = convertedExample("ETR");
        {
            OtherUserLoop swapper(
                [&] { ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE); });
            race([&](int) {
                ProgramResult run = convert(folder, "ETR", [] { ::alarm(10); });
                EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 5)
                    << run.exitStatus << run.err;
            });
        }
        int superusers = 0, nobodys = 0;
        for (const std::string& name : folder.names()) {
            if (name == "ETR97.DMP") continue;
            SCOPED_TRACE(name);
            struct stat st;
            ASSERT_EQ(::lstat(folder.file(name).c_str(), &st), 0);
            char value[8];
            bool marked = ::lgetxattr(folder.file(name).c_str(), "user.root", value, 8) > 0;
            ++(st.st_uid == 0 ? superusers : nobodys);
            if (S_ISLNK(st.st_mode)) {
                EXPECT_EQ(st.st_uid, nobody);
            } else if (st.st_uid == 0) {
                EXPECT_EQ(st.st_mode & 07777, 04711u);
                EXPECT_TRUE(marked || !attributes);
                const std::string text = folder.read(name);
                EXPECT_TRUE(text == oldPlot || text == converted);
            } else {
                EXPECT_EQ(st.st_uid, nobody);
                EXPECT_EQ(st.st_mode & 07000, 0u);
                EXPECT_FALSE(marked);
            }
        }
        // The capture and the two files, one each's.
        EXPECT_EQ(folder.names().size(), 3u);
        EXPECT_EQ(superusers, 1);
        EXPECT_EQ(nobodys, 1);
        EXPECT_EQ(leftovers(folder.path), Names{});
    }
}

// An ACL of the kind `setfacl -m u:nobody:-` makes on a 0644 file: everyone may read it but
// nobody.
std::string aclShuttingOutNobody() {
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    const uint32_t version = 2, noId = UINT32_MAX;
    const Entry entries[] = {
        {0x01, 6, noId}, {0x02, 0, nobody}, {0x04, 4, noId}, {0x10, 4, noId}, {0x20, 4, noId}};
    std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
    bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return bytes;
}

// While the superuser replaces a file that everyone but nobody may read, nobody looks for the
// new file in the folder all the time: it must never be able to open it, not even between the
// file's mode and its ACL.
TEST_F(SharedFolder, NewFileIsNeverOpenToOthers) {
    ::chmod(shared.path.c_str(), 0777);
    shared.write("ETR.STK", oldPlot);
    ::chmod(shared.file("ETR.STK").c_str(), 0644);
    if (!HAVE_LINUX_XATTR) GTEST_SKIP() << "this build saves no ACLs";
    const std::string acl = aclShuttingOutNobody();
    if (::setxattr(shared.file("ETR.STK").c_str(), "system.posix_acl_access", acl.data(),
                   acl.size(), 0) != 0)
        GTEST_SKIP() << "the file system here keeps no ACLs";
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const std::string folder = shared.path;
    {
        OtherUserLoop watcher([&] {
            DIR* d = ::opendir(folder.c_str());
            if (d == nullptr) return;
            while (dirent* e = ::readdir(d)) {
                if (e->d_name[0] != '.' || e->d_name[1] == '\0' || e->d_name[1] == '.') continue;
                int fd = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW);
                if (fd >= 0) {
                    (void)!::write(report[1], "!", 1);
                    ::close(fd);
                }
            }
            ::closedir(d);
        });
        race([&](int) { EXPECT_EQ(convert(shared, "ETR").exitStatus, 0); });
    }
    ::close(report[1]);
    char got;
    EXPECT_EQ(::read(report[0], &got, 1), 0) << "nobody opened a new file";
    ::close(report[0]);
    EXPECT_EQ(leftovers(shared.path), Names{});
}

}  // namespace
