// Bytes that vtwcfg sends to the terminal, step by step: the first screen, opening help,
// closing it with a key that acts on nothing, opening it again and closing it with Enter (which
// then acts on the selected item and redraws), and one Down. Every byte costs time on a slow
// link: at 9600 baud about a millisecond.
//
//   screen_bytes [path to vtwcfg [columns rows]]
//
// vtwcfg runs in a pseudo-terminal of 80 x 25 (or the size given) with TERM=xterm-256color and a
// UTF-8 locale, on a scratch copy of the example settings; the bench answers its cursor position
// request as a terminal that draws box drawing characters one column wide would, and leaves its
// cursor style question unanswered, as many terminals do. A step ends when the program has been
// quiet for a while.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr int quietMilliseconds = 300;
constexpr double bitsPerByte = 10.0;  // a start bit, eight data bits, a stop bit
constexpr double baud = 9600.0;
constexpr std::string_view cursorRequest = "\x1b[6n";
constexpr std::string_view narrowAnswer = "\x1b[1;2R";

struct Step {
    const char* name;
    const char* keys;
};
const Step steps[] = {
    {"first screen", ""},
    {"F1: help opens", "\x1bOP"},
    {"F1: help closes", "\x1bOP"},
    {"F1: help opens again", "\x1bOP"},
    {"Enter: help closes, item 1 toggles", "\r"},
    {"Down", "\x1bOB"},
};

// Everything the program writes until it has been quiet for a while.
std::string readUntilQuiet(int master) {
    std::string out;
    pollfd wait{master, POLLIN, 0};
    char buffer[4096];
    while (poll(&wait, 1, quietMilliseconds) > 0) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.find(cursorRequest) != std::string::npos) {
            out.erase(out.find(cursorRequest), cursorRequest.size());
            (void)!write(master, narrowAnswer.data(), narrowAnswer.size());
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : BUILT_VTWCFG;
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("screen_bytes." + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy_file(fs::path(EXAMPLES_FOLDER) / "konphig.sys", dir / "konphig.sys");
    fs::copy_file(fs::path(EXAMPLES_FOLDER) / "vtwcfg.hlp", dir / "vtwcfg.hlp");

    winsize size{};
    size.ws_col = static_cast<unsigned short>(argc > 3 ? std::atoi(argv[2]) : 80);
    size.ws_row = static_cast<unsigned short>(argc > 3 ? std::atoi(argv[3]) : 25);
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        std::perror("forkpty");
        return 1;
    }
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::printf("%-38s %8s %12s\n", "step", "bytes", "at 9600 baud");
    std::size_t total = 0;
    for (const Step& step : steps) {
        (void)!write(master, step.keys, std::string_view(step.keys).size());
        std::size_t bytes = readUntilQuiet(master).size();
        total += bytes;
        std::printf("%-38s %8zu %10.2f s\n", step.name, bytes, bytes * bitsPerByte / baud);
    }
    std::printf("%-38s %8zu %10.2f s\n", "all steps", total, total * bitsPerByte / baud);
    (void)!write(master, "\x1bOR", 3);  // F3: quit without saving
    readUntilQuiet(master);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    close(master);
    fs::remove_all(dir);
    return 0;
}
