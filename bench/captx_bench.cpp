// Speed and memory of a large conversion: generates a capture of 1,000,000 trading days (about
// 60 MB, screen pages with their headings, prices with fractions), then times the built CAPTX
// on it beside `cp` of the same file and reports CAPTX's peak memory against the capture's size.
//
//   captx_bench [path to CAPTX] [rows]
//
// CAPTX runs as a batch job would: in a session of its own, with no terminal. Exit status 1
// when CAPTX takes more than 20 times cp's time or more than 3 times the capture's size.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double timeLimit = 20.0;
constexpr double memoryLimit = 3.0;
constexpr int runs = 3;
constexpr int rowsPerPage = 18;

std::string rightAligned(const std::string& text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

std::string twoDigits(int value) {
    return {char('0' + value / 10 % 10), char('0' + value % 10)};
}

// A price in sixteenths as the quotes screen writes it: whole number, fraction, or both.
std::string priceField(int sixteenths) {
    int whole = sixteenths / 16, part = sixteenths % 16, denominator = 16;
    while (part != 0 && part % 2 == 0) {
        part /= 2;
        denominator /= 2;
    }
    std::string text = whole != 0 || part == 0 ? std::to_string(whole) : "";
    if (part != 0)
        text +=
            (text.empty() ? "" : " ") + std::to_string(part) + "/" + std::to_string(denominator);
    return rightAligned(text, 10);
}

// Trading days backwards from 12/31/99, newest first as the screen lists them; two-digit years
// wrap round the century, so a million days repeat every date many times.
void writeCapture(const std::string& name, int rows) {
    std::mt19937 random(1997);
    std::string out;
    out.reserve(static_cast<std::size_t>(rows) * 60 + 1024);
    int year = 99, month = 12, day = 31;
    int close = 27 * 16;
    for (int row = 0; row < rows; ++row) {
        if (row % rowsPerPage == 0) {
            if (row != 0) out += "\r\nPRESS RETURN FOR MORE\r\n\r\n";
            out += "HISTORICAL QUOTES                                                     PAGE" +
                   rightAligned(std::to_string(row / rowsPerPage + 1), 4) + "\r\n";
            out += "ENTERGY CORP (ETR)  NYSE\r\nDATES SHOWN  FROM 08/12/97 TO 07/18/97\r\n\r\n";
            out += "  DATE          HIGH       LOW     CLOSE    VOLUME\r\n";
            out += "--------   --------- --------- --------- ---------\r\n";
        }
        std::string date = twoDigits(month) + "/" + twoDigits(day) + "/" + twoDigits(year);
        if (random() % 1000 == 0) {
            out += date + std::string(22, ' ') + "NOT TRADED\r\n";
        } else {
            close = std::max(16, close + static_cast<int>(random() % 17) - 8);
            int high = close + static_cast<int>(random() % 12);
            int low = std::max(1, close - static_cast<int>(random() % 12));
            out += date + "  " + priceField(high) + priceField(low) + priceField(close) +
                   rightAligned(std::to_string(100000 + random() % 3000000), 10) + "\r\n";
        }
        if (--day == 0) {
            day = 28;
            if (--month == 0) {
                month = 12;
                year = (year + 99) % 100;
            }
        }
    }
    out += "\r\nEND OF HISTORICAL QUOTES\r\n\r\n";
    std::ofstream(name, std::ios::binary)
        .write(out.data(), static_cast<std::streamsize>(out.size()));
}

struct Run {
    double seconds = 0;
    long peakKilobytes = 0;
    int status = -1;
};

// Runs a program in `directory` without a terminal and measures it alone (wait4).
Run timed(const std::string& directory, const std::vector<std::string>& argv) {
    auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        int devNull = ::open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2}) ::dup2(devNull, fd);
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKilobytes = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The best time of a few runs, each writing `output` afresh, as the first run did.
Run best(const std::string& directory, const std::vector<std::string>& argv,
         const std::string& output) {
    Run result;
    for (int i = 0; i < runs; ++i) {
        std::filesystem::remove(directory + "/" + output);
        Run run = timed(directory, argv);
        if (i == 0 || run.seconds < result.seconds) result.seconds = run.seconds;
        result.peakKilobytes = std::max(result.peakKilobytes, run.peakKilobytes);
        result.status = std::max(result.status, run.status);
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    std::string captx = argc > 1 ? argv[1] : BUILT_CAPTX;
    int rows = argc > 2 ? std::atoi(argv[2]) : 1000000;
    std::string directory =
        (std::filesystem::temp_directory_path() / "captx-bench-XXXXXX").string();
    if (::mkdtemp(directory.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    writeCapture(directory + "/capture.dmp", rows);
    auto captureBytes = std::filesystem::file_size(directory + "/capture.dmp");

    Run cp = best(directory, {"cp", "capture.dmp", "copy.dmp"}, "copy.dmp");
    Run converter = best(directory, {captx, "capture.dmp", "bench"}, "bench.STK");
    auto plotBytes = std::filesystem::file_size(directory + "/bench.STK");
    std::filesystem::remove_all(directory);

    double ratio = converter.seconds / cp.seconds;
    double memory =
        static_cast<double>(converter.peakKilobytes) * 1024.0 / static_cast<double>(captureBytes);
    std::printf("capture      %d rows, %.1f MB; plot file %.1f MB\n", rows, captureBytes / 1e6,
                plotBytes / 1e6);
    std::printf("cp           %.3f s (best of %d)\n", cp.seconds, runs);
    std::printf("CAPTX        %.3f s (best of %d), exit status %d\n", converter.seconds, runs,
                converter.status);
    std::printf("time         %.1f x cp (at most %.0f)\n", ratio, timeLimit);
    std::printf("peak memory  %.1f MB, %.2f x the capture (under %.0f)\n",
                converter.peakKilobytes / 1024.0, memory, memoryLimit);
    bool met =
        converter.status == 0 && cp.status == 0 && ratio <= timeLimit && memory < memoryLimit;
    std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
    return met ? 0 : 1;
}
