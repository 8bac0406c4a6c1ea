// Speed and memory of large conversions: generates captures of 1,000,000 and 5,000,000 trading
// days (about 68 and 338 MB, screen pages with their headings, prices with fractions), then times
// the built CAPTX on each in turn with `cp` of the same file and with a durable copy (`cp`, then
// `sync` of the copy), reports CAPTX's peak memory against the capture's size and how its time
// grows from the smallest capture to the largest, and times CAPTX on the small example capture.
//
//   captx_bench [--rows N]... [path to CAPTX]
//
// --rows replaces the two sizes with the ones given. CAPTX runs as a batch job would: in a
// session of its own, with no terminal. Exit status 1 when, at any size, CAPTX takes more than 3
// times the durable copy's time (the median of paired runs) or more than 1.2 times the capture's
// size in memory, or when its time grows more than 1.1 times as fast as the number of rows (a
// busy machine can miss these); 2 when a run failed.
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

constexpr double timeLimit = 3.0;
constexpr double memoryLimit = 1.2;
constexpr double growthLimit = 1.1;  // times the growth of the number of rows
constexpr int pairs = 7;
constexpr int exampleRuns = 21;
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
    if (part != 0) {
        if (!text.empty()) text += ' ';
        text += std::to_string(part) + "/" + std::to_string(denominator);
    }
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
    double userSeconds = 0;
    double systemSeconds = 0;
    long peakKilobytes = 0;
    int status = -1;
};

double secondsOf(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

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
    run.userSeconds = secondsOf(usage.ru_utime);
    run.systemSeconds = secondsOf(usage.ru_stime);
    run.peakKilobytes = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// A program run again and again, each time writing `output` afresh, as the first run did.
struct Series {
    std::vector<std::string> argv;
    std::string output;
    std::vector<Run> runs;
};

void runOnce(const std::string& directory, Series& series) {
    std::filesystem::remove(directory + "/" + series.output);
    series.runs.push_back(timed(directory, series.argv));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Field>
double medianOf(const Series& series, Field field) {
    std::vector<double> values;
    for (const Run& run : series.runs) values.push_back(run.*field);
    return median(values);
}

long peakOf(const Series& series) {
    long peak = 0;
    for (const Run& run : series.runs) peak = std::max(peak, run.peakKilobytes);
    return peak;
}

bool allSucceeded(const Series& series) {
    return std::all_of(series.runs.begin(), series.runs.end(),
                       [](const Run& run) { return run.status == 0; });
}

void report(const char* name, const Series& series) {
    std::printf("%-13s%.3f s wall, %.3f s user, %.3f s system (medians of %zu)\n", name,
                medianOf(series, &Run::seconds), medianOf(series, &Run::userSeconds),
                medianOf(series, &Run::systemSeconds), series.runs.size());
}

// One capture size: its capture, its runs, and what they show.
struct Size {
    int rows = 0;
    std::uintmax_t captureBytes = 0;
    Series cp, durable, converter;
    std::vector<double> ratios;  // CAPTX's time over the durable copy's, pair by pair
};

struct SizeResult {
    int rows = 0;
    double captxSeconds = 0;    // median
    double durableSeconds = 0;  // median
    double ratio = 0;           // median of the pairs' ratios
    double memory = 0;          // peak memory / capture size
    bool succeeded = false;
};

// The capture of the size (short DOS names: CAPTX cuts them to 12 characters) and its runs:
// a plain copy and a durable one (the copy flushed to the disk, as CAPTX flushes its plot file)
// as the yardsticks.
Size prepare(const std::string& directory, const std::string& captx, int rows, int number) {
    std::string n = std::to_string(number);
    std::string capture = "cap" + n + ".dmp";
    writeCapture(directory + "/" + capture, rows);
    Size size;
    size.rows = rows;
    size.captureBytes = std::filesystem::file_size(directory + "/" + capture);
    size.cp = {{"cp", capture, "copy" + n + ".dmp"}, "copy" + n + ".dmp", {}};
    size.durable = {{"sh", "-c", "cp " + capture + " dur" + n + ".dmp && sync dur" + n + ".dmp"},
                    "dur" + n + ".dmp",
                    {}};
    size.converter = {{captx, capture, "bench" + n}, "bench" + n + ".STK", {}};
    return size;
}

// Each CAPTX run is paired with a durable copy just before it, so that both see the same load
// on the machine; the ratio is the median of the pairs'.
void runPair(const std::string& directory, Size& size) {
    runOnce(directory, size.cp);
    runOnce(directory, size.durable);
    runOnce(directory, size.converter);
    size.ratios.push_back(size.converter.runs.back().seconds / size.durable.runs.back().seconds);
}

SizeResult report(const std::string& directory, const Size& size) {
    std::error_code noPlotFile;  // CAPTX failed: the runs say so below
    auto plotBytes =
        std::filesystem::file_size(directory + "/" + size.converter.output, noPlotFile);
    if (noPlotFile) plotBytes = 0;
    SizeResult result;
    result.rows = size.rows;
    result.captxSeconds = medianOf(size.converter, &Run::seconds);
    result.durableSeconds = medianOf(size.durable, &Run::seconds);
    result.ratio = median(size.ratios);
    long peak = peakOf(size.converter);
    result.memory = static_cast<double>(peak) * 1024.0 / static_cast<double>(size.captureBytes);
    result.succeeded =
        allSucceeded(size.converter) && allSucceeded(size.cp) && allSucceeded(size.durable);
    std::printf("capture      %d rows, %.1f MB; plot file %.1f MB\n", size.rows,
                static_cast<double>(size.captureBytes) / 1e6, static_cast<double>(plotBytes) / 1e6);
    report("cp", size.cp);
    report("cp + sync", size.durable);
    report("CAPTX", size.converter);
    std::printf("time         %.2f x cp + sync (at most %.1f), %.1f x cp\n", result.ratio,
                timeLimit, result.captxSeconds / medianOf(size.cp, &Run::seconds));
    std::printf("peak memory  %.1f MB, %.2f x the capture (at most %.1f)\n\n",
                static_cast<double>(peak) / 1024.0, result.memory, memoryLimit);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    std::string captx = BUILT_CAPTX;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--rows" && i + 1 < argc) {
            sizes.push_back(std::atoi(argv[++i]));
            if (sizes.back() <= 0) {
                std::fprintf(stderr, "captx_bench: --rows takes a number of rows above 0\n");
                return 2;
            }
        } else if (arg.starts_with("-")) {
            std::fprintf(stderr, "usage: captx_bench [--rows N]... [path to CAPTX]\n");
            return 2;
        } else {
            captx = std::filesystem::absolute(arg).string();  // CAPTX runs in a scratch folder
        }
    }
    if (sizes.empty()) sizes = {1000000, 5000000};
    std::sort(sizes.begin(), sizes.end());

    std::string directory =
        (std::filesystem::temp_directory_path() / "captx-bench-XXXXXX").string();
    if (::mkdtemp(directory.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    // The sizes take turns, pair by pair, so that a change of load on the machine falls on
    // all of them alike and the growth from one to the next is not a change of load.
    std::vector<Size> runs;
    for (int rows : sizes)
        runs.push_back(prepare(directory, captx, rows, static_cast<int>(runs.size()) + 1));
    for (int i = 0; i < pairs; ++i)
        for (Size& size : runs) runPair(directory, size);
    std::vector<SizeResult> results;
    for (const Size& size : runs) results.push_back(report(directory, size));
    std::filesystem::copy_file(EXAMPLE_CAPTURE, directory + "/example.dmp");
    Series example{{captx, "example.dmp", "example"}, "example.STK", {}};
    for (int i = 0; i < exampleRuns; ++i) runOnce(directory, example);
    std::filesystem::remove_all(directory);

    bool met = true;
    for (const SizeResult& result : results)
        met = met && result.ratio <= timeLimit && result.memory <= memoryLimit;
    const SizeResult& smallest = results.front();
    const SizeResult& largest = results.back();
    if (results.size() > 1) {
        double rowGrowth = static_cast<double>(largest.rows) / smallest.rows;
        double growth = largest.captxSeconds / smallest.captxSeconds;
        std::printf("growth       %.2f x from %d to %d rows (at most %.2f); cp + sync %.2f x\n",
                    growth, smallest.rows, largest.rows, growthLimit * rowGrowth,
                    largest.durableSeconds / smallest.durableSeconds);
        met = met && growth <= growthLimit * rowGrowth;
    }
    report("example", example);
    bool failed = !allSucceeded(example);
    for (const SizeResult& result : results) failed = failed || !result.succeeded;
    if (failed) {
        std::printf("A RUN FAILED\n");
        return 2;
    }
    std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
    return met ? 0 : 1;
}
