// A save ended at any moment, by a kill or by any signal that ends a program, leaves the folder
// with the old file or the whole new one and nothing else. In place, a kill may come in the
// middle of the write: then a whole copy of the old contents lies beside the file, with the
// file's owner and mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/save_features.h"
#include "tests/faults/save_checks.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Starts CAPTX's conversion of ETR97.DMP into ETR.STK in `dir`, in a child process of its own.
pid_t startConversion(const ScratchDirectory& dir) {
    pid_t child = ::fork();
    if (child != 0) return child;
    rlimit noCore{0, 0};  // Ctrl-\ dumps no core file into the folder
    ::setrlimit(RLIMIT_CORE, &noCore);
    int devNull = ::open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) ::dup2(devNull, fd);
    if (::chdir(dir.path.c_str()) != 0) ::_exit(126);
    Console console;
    NoTerminal terminal;
    ::_exit(runProgram([&] { runConverter(console, terminal, "ETR97.DMP ETR"); }, [] {}));
}

struct Killed {
    const char* name;
    bool inPlace;
    int sig;
};

TEST(UnfinishedFiles, SignalAtARandomMomentLeavesAWholeFile) {
    const std::string capture = captureOfRows(40000);  // about 2 MB of plot file: a while
    const Killed cases[] = {
        {"replaced, SIGKILL", false, SIGKILL}, {"replaced, SIGQUIT", false, SIGQUIT},
        {"replaced, SIGALRM", false, SIGALRM}, {"replaced, SIGUSR1", false, SIGUSR1},
        {"in place, SIGKILL", true, SIGKILL},  {"in place, SIGTERM", true, SIGTERM},
    };
    std::mt19937 random(std::random_device{}());
    for (const Killed& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sig == SIGKILL && !c.inPlace && !HAVE_O_TMPFILE) {
            std::printf(
                "skipped %s: a kill cannot be handled, and this system has no unnamed "
                "new files (O_TMPFILE)\n",
                c.name);
            continue;
        }
        ScratchDirectory dir;
        dir.write("ETR97.DMP", capture);
        dir.write("ETR.STK", oldPlot);
        if (c.inPlace) fs::create_hard_link(dir.file("ETR.STK"), dir.file("other.stk"));
        // How long a whole conversion takes here: the signals fall within it.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(convert(dir, "ETR").exitStatus, 0);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        const std::string converted = dir.read("ETR.STK");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (int run = 0; run < 40 && std::chrono::steady_clock::now() < end && !HasFailure();
             ++run) {
            dir.write("ETR.STK", oldPlot);
            const Identity before = identityOf(dir.file("ETR.STK"));
            std::chrono::microseconds delay(random() % (took.count() + 1));
            pid_t child = startConversion(dir);
            ASSERT_GT(child, 0);
            std::this_thread::sleep_for(delay);
            ::kill(child, c.sig);
            ::waitpid(child, nullptr, 0);
            SCOPED_TRACE("run " + std::to_string(run));
            // A kill during an in-place write may leave the file part written; then the
            // whole old contents lie beside it.
            const std::string text = dir.read("ETR.STK");
            const Names left = leftovers(dir.path);
            if (text != oldPlot && text != converted) {
                EXPECT_TRUE(c.inPlace && c.sig == SIGKILL && left.size() == 1)
                    << text.size() << " bytes, and no copy of the old contents";
            }
            expectSameFile(before, identityOf(dir.file("ETR.STK")), c.inPlace);
            for (const std::string& name : left) {
                // A kill is never handled: without unnamed files it can leave the copy being
                // made; with them, only the whole new file in the moment between its naming and
                // its taking the old one's place (Linux cannot link over a name).
                if (c.sig == SIGKILL && name.rfind(".vtw-", 0) == 0 &&
                    (text == oldPlot || text == converted) &&
                    (!HAVE_O_TMPFILE || dir.read(name) == converted)) {
                    fs::remove(dir.file(name));
                    continue;
                }
                EXPECT_TRUE(c.inPlace && name.rfind(".ETR.STK.old-", 0) == 0) << name;
                EXPECT_EQ(dir.read(name), oldPlot) << name;
                Identity copy = identityOf(dir.file(name)), file = identityOf(dir.file("ETR.STK"));
                EXPECT_EQ(copy.owner, file.owner);
                EXPECT_EQ(copy.group, file.group);
                EXPECT_EQ(copy.mode, file.mode);
                fs::remove(dir.file(name));
            }
        }
    }
}

}  // namespace
