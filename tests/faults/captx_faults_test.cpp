// CAPTX on failing disks, refused targets, failed memory requests and a stop signal: the exit
// status and report, the old plot file as it was or the new one complete, no temporary file left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/run_error.h"
#include "common/terminal.h"
#include "converter/converter.h"
#include "terminal/tty_terminal.h"
#include "tests/e2e/pty_session.h"
#include "tests/faults/disk_calls.h"
#include "tests/faults/fault_fixture.h"
#include "tests/support/built_programs.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string oldPlot = "the old plot file\r\n";

std::string examples(const char* name) {
    return readFile(fromEnvironment("EXAMPLES") + "/" + name);
}

// A directory with the example capture and an old plot file ETR.STK.
void prepare(const ScratchDirectory& dir) {
    dir.write("ETR97.DMP", examples("ETR97.DMP"));
    dir.write("ETR.STK", oldPlot);
}

ProgramResult runCaptx(const ScratchDirectory& dir, const std::vector<std::string>& args,
                       const std::function<void()>& inChild = {}) {
    return runWithoutTerminal(fromEnvironment("CAPTX"), args, dir.path, inChild);
}

// What a conversion of the example writes as `target` where nothing fails.
std::string convertedExample(const std::string& target) {
    ScratchDirectory clean;
    prepare(clean);
    runCaptx(clean, {"ETR97.DMP", target});
    return clean.read(target + ".STK");
}

class CaptxFaults : public ::testing::Test {
  protected:
    void SetUp() override { prepare(dir); }
    ProgramResult captx(const std::vector<std::string>& args,
                        const std::function<void()>& inChild = {}) {
        return runCaptx(dir, args, inChild);
    }
    ScratchDirectory dir;
};

TEST_F(CaptxFaults, FullDiskLeavesTheOldPlotFileOrNone) {
    // Room for the header lines but not for the rows: the save fails part way.
    auto fullDisk = [] { limitFileSize(1024); };
    ProgramResult run = captx({"ETR97.DMP", "ETR"}, fullDisk);
    expectRunError(run, 101, "writePlotFile ETR.STK");
    EXPECT_EQ(dir.read("ETR.STK"), oldPlot);
    EXPECT_EQ(leftovers(dir.path), Names{});

    std::remove(dir.file("ETR.STK").c_str());
    run = captx({"ETR97.DMP", "ETR"}, fullDisk);
    expectRunError(run, 101, "writePlotFile ETR.STK");
    EXPECT_EQ(dir.names(), Names{"ETR97.DMP"});
}

TEST_F(CaptxFaults, RefusedTargetsAreLeftAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDirectory&)> setUp;
        const char* target;
        int error;
        const char* place;
    } cases[] = {
        {"read-only plot file",
         [](const ScratchDirectory& d) { ::chmod(d.file("ETR.STK").c_str(), 0444); }, "ETR", 5,
         "writePlotFile ETR.STK"},
        {"plot file name taken by a directory",
         [](const ScratchDirectory& d) { fs::create_directory(d.file("DIR.STK")); }, "DIR", 5,
         "writePlotFile DIR.STK"},
        {"missing directory", [](const ScratchDirectory&) {}, "none/ETR", 3,
         "writePlotFile none/ETR.STK"},
        {"path through a plain file", [](const ScratchDirectory& d) { d.write("F", "x"); }, "F/ETR",
         3, "writePlotFile F/ETR.STK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory here;
        prepare(here);
        c.setUp(here);
        const Names before = here.names();
        ProgramResult run = runCaptx(here, {"ETR97.DMP", c.target});
        expectRunError(run, c.error, c.place);
        EXPECT_EQ(here.read("ETR.STK"), oldPlot);
        EXPECT_EQ(here.names(), before);  // no new file, nor a temporary one
        EXPECT_TRUE(!here.exists("DIR.STK") || fs::is_empty(here.file("DIR.STK")));
    }
    // A read-only plot file keeps its permissions too.
    ::chmod(dir.file("ETR.STK").c_str(), 0444);
    captx({"ETR97.DMP", "ETR"});
    EXPECT_EQ(fs::status(dir.file("ETR.STK")).permissions(), fs::perms(0444));
}

TEST_F(CaptxFaults, SymbolicLinksAreWrittenThrough) {
    // One link to an old file in another directory, one to a file not there yet.
    fs::create_directory(dir.file("data"));
    dir.write("data/etr.stk", oldPlot);
    std::remove(dir.file("ETR.STK").c_str());
    fs::create_symlink("data/etr.stk", dir.file("ETR.STK"));
    fs::create_symlink(dir.file("data/new.stk"), dir.file("NEW.STK"));

    for (const char* target : {"ETR", "NEW"}) {
        ProgramResult run = captx({"ETR97.DMP", target});
        EXPECT_EQ(run.exitStatus, 0) << target;
        EXPECT_EQ(run.err, "") << target;
    }
    EXPECT_TRUE(fs::is_symlink(dir.file("ETR.STK")));
    EXPECT_TRUE(fs::is_symlink(dir.file("NEW.STK")));
    EXPECT_EQ(dir.read("data/etr.stk"), convertedExample("ETR"));
    EXPECT_EQ(dir.read("data/new.stk"), convertedExample("NEW"));
    EXPECT_EQ(leftovers(dir.path), Names{});
    EXPECT_EQ(leftovers(dir.file("data")), Names{});
}

TEST_F(CaptxFaults, FailedMemoryRequestIsError203) {
    if (addressSanitizer) GTEST_SKIP() << "memory cannot be limited under AddressSanitizer";
    // A million rows need some 50 MB; the program gets 32.
    std::string capture;
    for (int i = 0; i < 1'000'000; ++i) capture += "01/02/91\r\n";
    dir.write("MANY.DMP", capture);
    ProgramResult run = captx({"MANY.DMP", "ETR"}, [] {
        rlimit limit{32 << 20, 32 << 20};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(setUpFailed);
    });
    EXPECT_EQ(run.exitStatus, 203);
    EXPECT_EQ(run.err.rfind("Runtime error 203 at ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    EXPECT_EQ(dir.read("ETR.STK"), oldPlot);
    EXPECT_EQ(leftovers(dir.path), Names{});
}

// Every stop signal (every signal that ends a program by default), with and without a terminal,
// when the new plot file is complete but has not yet taken the old one's place: the old file
// stays and the new one goes. Ctrl-\ ends the program by its signal, the others with exit
// status 128 + signal.
TEST_F(CaptxFaults, StopSignalInTheMiddleOfASaveLeavesTheOldPlotFile) {
    for (bool withTerminal : {false, true}) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                        SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGRTMIN, SIGRTMAX}) {
            SCOPED_TRACE(std::string(withTerminal ? "terminal, " : "no terminal, ") +
                         strsignal(sig));
            ScratchDirectory here;
            prepare(here);
            auto convert = [sig, withTerminal] {
                rlimit noCore{0, 0};
                ::setrlimit(RLIMIT_CORE, &noCore);
                raiseAtNextFsync(sig);
                Console console;
                NoTerminal noTerminal;
                auto tty = withTerminal ? openTtyTerminal(ScreenUse::normalScreen) : nullptr;
                Terminal& terminal = tty ? *tty : noTerminal;
                return runProgram([&] { runConverter(console, terminal, "ETR97.DMP ETR"); },
                                  [&] { tty.reset(); });
            };
            int status;
            if (withTerminal) {
                SessionOptions options;
                options.body = convert;
                options.directory = here.path;
                PtySession session(options);
                ASSERT_TRUE(session.waitForExit());
                status = session.exitCode() < 0 ? 128 - session.exitCode() : session.exitCode();
                EXPECT_NE(session.output(), "");  // it held the terminal
                termios modes = session.terminalModes();
                EXPECT_TRUE(modes.c_lflag & ECHO);
                EXPECT_TRUE(session.screen().cursorVisible);
            } else {
                ProgramResult run = runInNewProcess(here.path, convert);
                status = run.exitStatus;
                EXPECT_EQ(run.err, "");
            }
            EXPECT_EQ(status, 128 + sig);
            EXPECT_EQ(here.read("ETR.STK"), oldPlot);
            EXPECT_EQ(leftovers(here.path), Names{});
        }
    }
}

}  // namespace
