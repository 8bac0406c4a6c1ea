// What the save tests share: a file's identity (inode, owner, group, links, mode, extended
// attributes), the conversion of the example capture run as CAPTX runs it, in a new process,
// and the plot file it writes where nothing fails.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "common/console.h"
#include "common/run_error.h"
#include "common/terminal.h"
#include "converter/converter.h"
#include "tests/faults/fault_fixture.h"
#include "tests/support/built_programs.h"

inline const std::string oldPlot = "the old plot file\r\n";
inline constexpr uid_t nobody = 65534;

// What makes a file the file it is.
struct Identity {
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    nlink_t links = 0;
    mode_t mode = 0;  // type and permission bits
    std::map<std::string, std::string> attributes;
};

inline Identity identityOf(const std::string& path) {
    Identity id;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return id;
    id = {st.st_ino, st.st_uid, st.st_gid, st.st_nlink, st.st_mode, {}};
    char names[4096];
    ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        ssize_t length = ::getxattr(path.c_str(), names + at, value, sizeof value);
        id.attributes[names + at] =
            std::string(value, static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
    }
    return id;
}

// The same file (`sameInode`), or a new one that took its place in every other respect.
inline void expectSameFile(const Identity& before, const Identity& after, bool sameInode) {
    if (sameInode) {
        EXPECT_EQ(after.inode, before.inode);
    }
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.attributes, before.attributes);
}

inline std::string examples(const char* name) {
    return readExample(name);
}

// A capture of `rows` trading days, for a plot file of about 55 bytes a row.
inline std::string captureOfRows(int rows) {
    std::string text;
    for (int i = 0; i < rows; ++i) {
        char line[64];
        std::snprintf(line, sizeof line,
                      "%02d/%02d/%02d      12 3/8     12 1/8     12 1/4  %8d\r\n", i % 12 + 1,
                      i % 28 + 1, 90 - i / 336 % 90, i);
        text += line;
    }
    return text;
}

// The plot file that a conversion of the example into `target` writes where nothing fails.
inline std::string convertedExample(const std::string& target) {
    ScratchDirectory clean;
    clean.write("ETR97.DMP", examples("ETR97.DMP"));
    runWithoutTerminal(fromEnvironment("CAPTX"), {"ETR97.DMP", target}, clean.path);
    return clean.read(target + ".STK");
}

// The converter as CAPTX runs it without a terminal, in a new process in `dir`, after
// `setUp` there (as root, before any privileges are dropped).
inline ProgramResult convert(const ScratchDirectory& dir, const std::string& target,
                             const std::function<void()>& setUp = {}) {
    return runInNewProcess(dir.path, [&] {
        rlimit noCore{0, 0};  // Ctrl-\ dumps no core file into the folder
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (setUp) setUp();
        Console console;
        NoTerminal terminal;
        return runProgram([&] { runConverter(console, terminal, "ETR97.DMP " + target); }, [] {});
    });
}

// The superuser's files for another user: `nobody` may write them, not give them away.
inline bool superuser() {
    return ::geteuid() == 0;
}

// An ACL of the kind `setfacl -m u:nobody:rw` makes, in the system's binary form.
inline std::string aclGivingNobodyWrite() {
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    const uint32_t version = 2, noId = UINT32_MAX;
    const Entry entries[] = {
        {0x01, 6, noId}, {0x02, 6, nobody}, {0x04, 4, noId}, {0x10, 6, noId}, {0x20, 4, noId}};
    std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
    bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return bytes;
}
