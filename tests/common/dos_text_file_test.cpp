#include "common/dos_text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/run_error.h"
#include "common/save_features.h"
#include "tests/support/scratch_directory.h"

namespace {

std::vector<std::string> readAll(std::string_view bytes, std::size_t maxLength) {
    DosTextReader reader;
    openDosTextBytes(reader, bytes);
    std::vector<std::string> lines;
    while (!endOfDosText(reader)) lines.push_back(readDosLine(reader, maxLength));
    return lines;
}

using Lines = std::vector<std::string>;

class ScratchDir : public ::testing::Test {
  protected:
    std::string path(const char* name) const { return scratch.file(name); }
    std::size_t fileCount() const { return scratch.names().size(); }
    ScratchDirectory scratch;
    std::filesystem::path dir = scratch.path;
};

}  // namespace

TEST(DosTextReader, LineEndsCtrlZAndCutting) {
    struct Case {
        std::string bytes;
        std::size_t max;
        Lines lines;
    } cases[] = {
        {"", 80, {}},
        {"a\r\nb\r\n", 80, {"a", "b"}},
        {"a\rb\r", 80, {"a", "b"}},
        {"a\r\nb\nc\r", 80, {"a", "b\nc"}},  // after a DOS line end a lone LF is ordinary
        {"a\r\r\nb", 80, {"a", "", "b"}},
        {"a\r\n\x1a"
         "b\r\n",
         80,
         {"a"}},  // Ctrl-Z at a line start adds no line
        {"a\r\nbc\x1a"
         "d\r\n",
         80,
         {"a", "bc"}},
        {"abcdef\r\nxy\r\n", 3, {"abc", "xy"}},
        {"abcdef", 3, {"abc"}},
        {std::string("a\0b\r\n", 5), 80, {std::string("a\0b", 3)}},
        {"\r\n\r\n", 80, {"", ""}},
        // Unix text: the first line end is a lone LF, so every LF ends a line; CR still does.
        {"a\nb\nc", 80, {"a", "b", "c"}},
        {"a\nb\r\nc\rd\n", 80, {"a", "b", "c", "d"}},
        {"\n\n", 80, {"", ""}},
        {"abcdef\nxy\n", 3, {"abc", "xy"}},
        {"ab\ncd\x1a\nef\n", 80, {"ab", "cd"}},
        {"a\x1a\nb\n", 80, {"a"}},  // a Ctrl-Z before any line end: nothing is Unix text
    };
    for (const auto& c : cases) EXPECT_EQ(readAll(c.bytes, c.max), c.lines) << c.bytes;
}

TEST_F(ScratchDir, ReadsLongLinesAcrossBufferRefills) {
    std::string longLine(3 * dosTextBufferSize + 7, 'x');
    std::ofstream(path("in.txt"), std::ios::binary) << longLine << "\r\nnext\r\n";
    DosTextReader reader;
    ASSERT_EQ(openDosText(reader, path("in.txt"), "test"), 0);
    EXPECT_EQ(readDosLine(reader, 80), std::string(80, 'x'));
    EXPECT_EQ(readDosLine(reader, 80), "next");
    EXPECT_TRUE(endOfDosText(reader));
    closeDosText(reader);
}

// A CR that is the last byte of a full buffer: its LF is the first byte of the next read and
// still belongs to the line end, in DOS and in Unix text alike.
TEST_F(ScratchDir, LineEndSplitAtTheBufferEdge) {
    for (std::string first : {"", "unix\n"}) {
        std::string head = first + std::string(dosTextBufferSize - 1 - first.size(), 'x');
        std::ofstream(path("in.txt"), std::ios::binary) << head << "\r\n01/02/91 data\r\n";
        DosTextReader reader;
        ASSERT_EQ(openDosText(reader, path("in.txt"), "test"), 0);
        if (!first.empty()) {
            EXPECT_EQ(readDosLine(reader, 80), "unix");
        }
        EXPECT_EQ(readDosLine(reader, 20000).size(), head.size() - first.size());
        EXPECT_EQ(readDosLine(reader, 80), "01/02/91 data") << "first line: " << first;
        EXPECT_TRUE(endOfDosText(reader));
        closeDosText(reader);
    }
}

// Lines handed out as views where they lie whole in the buffer, gathered where they run over
// its end: read from a file, every placement of short lines, line ends and a Ctrl-Z around the
// buffer's edge gives the lines that the same bytes give read whole from memory.
TEST_F(ScratchDir, LinesAroundTheBufferEdgeReadAsFromMemory) {
    for (std::string end : {"\r\n", "\r", "\n"})
        for (std::size_t shift = 0; shift < 32; ++shift) {
            std::string bytes = "first" + end + std::string(dosTextBufferSize - 40 + shift, 'x');
            for (const std::string& line : Lines{"", "cd", "", "efghij", "op",
                                                 std::string(dosTextBufferSize, 'y'), "kl\x1amn"})
                bytes += line + end;
            std::ofstream(path("in.txt"), std::ios::binary) << bytes;
            DosTextReader reader;
            ASSERT_EQ(openDosText(reader, path("in.txt"), "test"), 0);
            std::string spill;
            Lines lines;
            while (!endOfDosText(reader)) lines.emplace_back(readDosLineView(reader, 4, spill));
            closeDosText(reader);
            EXPECT_EQ(lines, readAll(bytes, 4)) << "shift " << shift << ", end " << end.size();
            EXPECT_EQ(lines.back(), "kl") << "shift " << shift;
        }
}

// A file of many buffers, fetched from the system many buffers at a time: lines of every
// length up to past a buffer, with every kind of line end, fall across the edges of buffers and
// of fetched blocks alike, and read (line after line until the end) as the same bytes do from
// memory.
TEST_F(ScratchDir, LargeFileReadsAsFromMemory) {
    for (std::string end : {"\r\n", "\r", "\n"}) {
        std::string bytes = "first" + end;
        uint32_t state = 18;
        while (bytes.size() < 80 * dosTextBufferSize) {
            state = state * 1103515245u + 12345u;
            std::size_t length = (state >> 8) % 97;
            if ((state >> 20) % 50 == 0) length = dosTextBufferSize + (state >> 4) % 100;
            bytes += std::string(length, static_cast<char>('a' + (state >> 16) % 26)) + end;
        }
        bytes += "last";
        std::ofstream(path("in.txt"), std::ios::binary) << bytes;
        DosTextReader reader;
        ASSERT_EQ(openDosText(reader, path("in.txt"), "test"), 0);
        std::string spill;
        std::string_view line;
        Lines lines;
        while (nextDosLineView(reader, 90, spill, line)) lines.emplace_back(line);
        closeDosText(reader);
        EXPECT_EQ(lines, readAll(bytes, 90)) << "end " << end.size();
        EXPECT_EQ(lines.back(), "last");
    }
}

TEST_F(ScratchDir, OpenReportsDosErrors) {
    DosTextReader reader;
    EXPECT_EQ(openDosText(reader, path("missing"), "test"), fileNotFound);
    EXPECT_EQ(openDosText(reader, path("nodir/file"), "test"), fileNotFound);
    EXPECT_EQ(openDosText(reader, dir.string(), "test"), accessDenied);
    std::ofstream(path("plain")) << "x";
    EXPECT_EQ(openDosText(reader, path("plain") + "/file", "test"), pathNotFound);
}

TEST_F(ScratchDir, WritesCrLfLinesAndReplacesKeepingMode) {
    std::ofstream(path("out.txt")) << "old";
    ::chmod(path("out.txt").c_str(), 0640);
    {
        DosTextWriter writer;
        createDosText(writer, path("out.txt"), "test out.txt");
        writeDosLine(writer, "xyz");
        writeDosLine(writer, "");
        closeDosText(writer);
    }
    EXPECT_EQ(readFile(path("out.txt")), "xyz\r\n\r\n");
    struct stat st;
    ASSERT_EQ(::stat(path("out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(fileCount(), 1u);
}

TEST_F(ScratchDir, LargeOutputCrossesTheBuffer) {
    std::string expected;
    {
        DosTextWriter writer;
        createDosText(writer, path("big.txt"), "test");
        for (int i = 0; i < 5000; ++i) {
            std::string line(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
            writeDosLine(writer, line);
            expected += line + "\r\n";
        }
        writeDosLine(writer, std::string(3 * dosTextBufferSize, 'q'));
        expected += std::string(3 * dosTextBufferSize, 'q') + "\r\n";
        // Past several megabytes, from where the file goes to the disk as it grows.
        for (int i = 0; i < 200; ++i) {
            std::string line(50000, static_cast<char>('A' + i % 26));
            writeDosLine(writer, line);
            expected += line + "\r\n";
        }
        closeDosText(writer);
    }
    EXPECT_EQ(readFile(path("big.txt")), expected);
}

TEST_F(ScratchDir, ReadOnlyFileIsRefusedAndKept) {
    std::ofstream(path("ro.txt")) << "keep";
    ::chmod(path("ro.txt").c_str(), 0444);
    DosTextWriter writer;
    try {
        createDosText(writer, path("ro.txt"), "save ro.txt");
        FAIL() << "a read-only file was opened for writing";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitStatus, accessDenied);
        EXPECT_EQ(end.report, "Runtime error 005 at save ro.txt.");
    }
    EXPECT_EQ(readFile(path("ro.txt")), "keep");
    EXPECT_EQ(fileCount(), 1u);
}

TEST_F(ScratchDir, UnfinishedFileLeavesTheOldOneAndNoTrace) {
    std::ofstream(path("f.txt")) << "old";
    {
        DosTextWriter writer;
        createDosText(writer, path("f.txt"), "test");
        writeDosLine(writer, "half");
        EXPECT_EQ(readFile(path("f.txt")), "old");
        // The new file has no name until it is complete where the system allows.
        EXPECT_EQ(fileCount(), HAVE_O_TMPFILE ? 1u : 2u);
    }  // abandoned, as when an error stop unwinds
    EXPECT_EQ(readFile(path("f.txt")), "old");
    EXPECT_EQ(fileCount(), 1u);
}

TEST_F(ScratchDir, DirectoryAndMissingDirectoryTargets) {
    std::filesystem::create_directory(path("sub"));
    for (auto [name, error] : {std::pair{path("sub"), int{accessDenied}},
                               std::pair{path("nodir/x.txt"), int{pathNotFound}}}) {
        DosTextWriter writer;
        try {
            createDosText(writer, name, "test");
            FAIL() << name;
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.exitStatus, error) << name;
        }
    }
}

TEST_F(ScratchDir, SymbolicLinkIsWrittenThrough) {
    std::ofstream(path("real.txt")) << "old";
    std::filesystem::create_symlink("real.txt", path("link.txt"));
    {
        DosTextWriter writer;
        createDosText(writer, path("link.txt"), "test");
        writeDosLine(writer, "new");
        closeDosText(writer);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.txt")));
    EXPECT_EQ(readFile(path("real.txt")), "new\r\n");
}

TEST_F(ScratchDir, ReaderClosesItsFileWhenDestroyed) {
    std::ofstream(path("in.txt")) << "a\r\n";
    int fd;
    {
        DosTextReader reader;
        ASSERT_EQ(openDosText(reader, path("in.txt"), "test"), 0);
        fd = reader.fd;
        // Opening another file closes the first.
        ASSERT_EQ(openDosText(reader, path("in.txt"), "test"), 0);
        if (reader.fd != fd) {
            EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
        }
        fd = reader.fd;
    }  // left unclosed, as when an error stop unwinds
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}
