// The Windows build's programs in wine's console inside tmux. Wine started in a Unix terminal
// shows its console there through an emulation of its own and turns the terminal's key
// sequences into console key records, so the Windows console layer is driven end to end: key
// records in, WriteConsoleOutputW cells out. The programs come from WINDOWS_BIN, the folder
// where a Windows build put vtwcfg.exe and CAPTX.exe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "tests/e2e/tmux_session.h"
#include "tests/support/built_programs.h"

namespace {

// Wine's console knows Home and End as "ESC [ H" and "ESC [ F", not as tmux's "ESC [ 1 ~" and
// "ESC [ 4 ~": those two go in as the bytes themselves.
const std::string homeKey = "\x1b[H";
const std::string endKey = "\x1b[F";
constexpr char keyLine[] = "    F1 = Help                F3 = quit              F5 = save changes";

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs a wine tool with the test's prefix, its output thrown away; true when it succeeded.
bool runWineTool(const std::string& prefix, std::vector<std::string> command) {
    pid_t child = fork();
    if (child == 0) {
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        setenv("WINEPREFIX", prefix.c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        unsetenv("DISPLAY");
        std::vector<char*> argv;
        for (std::string& a : command) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One wine prefix for all the tests (making one takes a while), removed afterwards with its
// wineserver ended.
class WineConsole : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const char* bin = std::getenv("WINDOWS_BIN");
        if (!onPath("wine") || !onPath("wineserver"))
            missing = "wine is not installed";
        else if (!Tmux::available())
            missing = "tmux is not installed";
        else if (bin == nullptr || *bin == '\0')
            missing = "WINDOWS_BIN is not set: point it at the bin folder of a Windows build";
        if (!missing.empty()) return;
        programs = std::filesystem::absolute(bin).string();  // the pane runs elsewhere
        prefix = std::make_unique<ScratchDirectory>();
        if (!runWineTool(prefixPath(), {"wineboot", "-i"}))
            missing = "wine could not set up a prefix";
    }
    static void TearDownTestSuite() {
        if (!prefix) return;
        runWineTool(prefixPath(), {"wineserver", "-k"});
        runWineTool(prefixPath(), {"wineserver", "-w"});
        prefix.reset();
    }
    void SetUp() override {
        if (!missing.empty()) GTEST_SKIP() << missing;
        dir.write("vtwcfg.hlp", readExample("vtwcfg.hlp"));
    }

    static std::string prefixPath() { return prefix->path + "/wine"; }
    // A program of the Windows build in a pane of `columns` x `rows`; wine takes its console's
    // size from it.
    bool start(Tmux& tmux, const std::vector<std::string>& command, int columns = 80,
               int rows = 25) {
        tmux.patience = 60s;  // wine starts slowly on a busy machine
        tmux.shellIgnoresCtrlC = true;
        std::vector<std::string> wine = {"env",
                                         "-u",
                                         "DISPLAY",
                                         "WINEPREFIX=" + prefixPath(),
                                         "WINEDEBUG=-all",
                                         "wine",
                                         programs + "/" + command[0]};
        wine.insert(wine.end(), command.begin() + 1, command.end());
        return tmux.start(dir.path, wine, columns, rows);
    }

    static inline std::string missing;
    static inline std::string programs;
    static inline std::unique_ptr<ScratchDirectory> prefix;
    ScratchDirectory dir;
};

}  // namespace

TEST_F(WineConsole, ThroughEveryScreenAndSave) {
    dir.write("konphig.sys", readExample("konphig.sys"));
    Tmux tmux(dir);
    ASSERT_TRUE(start(tmux, {"vtwcfg.exe"}));
    ASSERT_TRUE(tmux.waitForRow(24, 1, keyLine));
    // Code page 437's arrows as their glyphs; yellow on blue (0x1E) and cyan (3) as the console's
    // own bits.
    EXPECT_EQ(tmux.rows()[3], "                   Use ↑↓. [Enter] toggles or selects");
    std::vector<std::string> coloured = tmux.rows(true);
    EXPECT_TRUE(coloured[0].starts_with("\x1b[93m\x1b[44m")) << coloured[0];
    EXPECT_NE(coloured[3].find("\x1b[36mUse"), std::string::npos) << coloured[3];

    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForRow(11, 20, "Program Sounds........OFF"));
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitForRow(8, 11, "THE SETTINGS SCREEN"));
    EXPECT_TRUE(tmux.rowFrom(7, 10).starts_with("╔═══════════════════════ Help Screen ═══"));
    EXPECT_TRUE(tmux.rowFrom(8, 10).starts_with("║THE SETTINGS SCREEN"));
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitUntil([&] { return tmux.rows()[7].empty(); }));
    tmux.sendKeys({"-l", endKey});
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForRow(11, 20, "Border Color..........WHITE"));
    tmux.sendKeys({"Down", "Enter"});
    ASSERT_TRUE(tmux.waitForRow(12, 20, "First Plot Color......CYAN"));
    tmux.sendKeys({"F3"});
    ASSERT_TRUE(tmux.waitForRow(15, 20, "Go To Custom Color Menu"));
    tmux.sendKeys({"-l", homeKey});
    tmux.sendKeys({"Up", "Up", "Enter"});
    ASSERT_TRUE(tmux.waitForRow(14, 42, "Enter Editor Name:"));
    tmux.sendKeys({"-l", "vi"});
    ASSERT_TRUE(tmux.waitForRow(14, 61, "vi"));
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForRow(14, 20, "Text Editor...........vi"));
    tmux.sendKeys({"F5"});
    ASSERT_EQ(tmux.waitForExit(), 0);
    // The user's screen buffer is back: the settings screen does not stay behind.
    for (const std::string& row : tmux.rows())
        EXPECT_EQ(row.find("Varnock"), std::string::npos) << row;
    EXPECT_EQ(dir.read("konphig.sys").substr(0, 20), "OFF\r\nAUTO\r\nDEFAULT\r\n");
    EXPECT_NE(dir.read("konphig.sys").find("\r\nvi\r\n"), std::string::npos);
    EXPECT_NE(dir.read("konphig.sys").find("\r\nWHITE\r\nCYAN\r\n"), std::string::npos);
}

TEST_F(WineConsole, CtrlCEndsWithoutSaving) {
    const std::string settings = readExample("konphig.sys");
    dir.write("konphig.sys", settings);
    Tmux tmux(dir);
    ASSERT_TRUE(start(tmux, {"vtwcfg.exe"}));
    ASSERT_TRUE(tmux.waitForRow(24, 1, keyLine));
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForRow(11, 20, "Program Sounds........OFF"));
    tmux.sendKeys({"C-c"});
    EXPECT_EQ(tmux.waitForExit(), 130);
    for (const std::string& row : tmux.rows())
        EXPECT_EQ(row.find("Varnock"), std::string::npos) << row;
    EXPECT_EQ(dir.read("konphig.sys"), settings);
}

TEST_F(WineConsole, RunTimeErrorStopsWithItsNumber) {
    Tmux tmux(dir);
    ASSERT_TRUE(start(tmux, {"vtwcfg.exe"}));
    ASSERT_EQ(tmux.waitForExit(), 2);
    std::vector<std::string> rows = tmux.rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Runtime error 002 at loadSettings konphig.sys."),
              rows.end());
    EXPECT_FALSE(dir.exists("konphig.sys"));
}

TEST_F(WineConsole, SmallConsoleShowsTheNoticeAndTakesNoKeys) {
    const std::string settings = readExample("konphig.sys");
    dir.write("konphig.sys", settings);
    // F3 quits there as on the settings screen; Ctrl-C as everywhere.
    const struct {
        const char* key;
        int status;
    } waysOut[] = {{"F3", 0}, {"C-c", 130}};
    for (const auto& way : waysOut) {
        SCOPED_TRACE(way.key);
        ScratchDirectory sockets;  // a tmux server of its own: the last one may still be going
        Tmux tmux(sockets);
        ASSERT_TRUE(start(tmux, {"vtwcfg.exe"}, 70, 20));
        ASSERT_TRUE(tmux.waitForRow(
            1, 1, "The terminal is 70x20; vtwcfg needs at least 80x25. Make it larger, or"));
        EXPECT_EQ(tmux.rows()[1], "press F3 or Ctrl-C to quit without saving.");
        // F5 would save: typed while the screen cannot be seen, it is dropped.
        tmux.sendKeys({"Enter", "F5"});
        tmux.sendKeys({way.key});
        EXPECT_EQ(tmux.waitForExit(), way.status);
        EXPECT_EQ(dir.read("konphig.sys"), settings);
    }
}

// CAPTX.exe writes on the user's screen buffer: the progress screen stays after it, the shell
// goes on below it with the cursor shown.
TEST_F(WineConsole, CaptxKeepsItsProgressScreen) {
    dir.write("ETR97.DMP", readExample("ETR97.DMP"));
    Tmux tmux(dir);
    ASSERT_TRUE(start(tmux, {"CAPTX.exe", "ETR97.DMP", "etr"}));
    ASSERT_EQ(tmux.waitForExit(), 0);
    std::vector<std::string> rows = tmux.rows();
    EXPECT_EQ(rows[4], "         Converting ETR97.DMP from Dow Jones screen capture");
    EXPECT_EQ(rows[5], "         to Varnock Tickers Workbench data format.");
    ASSERT_EQ(rows[7].size(), 23u);
    EXPECT_EQ(rows[7].substr(0, 22), "         Sorting..... ");
    EXPECT_NE(std::string(".oO0").find(rows[7][22]), std::string::npos) << rows[7];
    EXPECT_EQ(rows[9], "         Done!");
    EXPECT_EQ(rows[10], "exit status 0");
    EXPECT_TRUE(dir.exists("etr.STK"));
}
