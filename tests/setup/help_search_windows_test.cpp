// The help search on Windows: PATH split at ";", "\" between a folder and the name, as under DOS.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/win32_support.h"
#include "setup/help.h"
#include "tests/support/scratch_directory.h"

TEST(HelpFileCandidatesWindows, CurrentFolderThenEachPathEntry) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(helpFileCandidates(nullptr), Names{"vtwcfg.hlp"});
    EXPECT_EQ(helpFileCandidates(""), Names{"vtwcfg.hlp"});
    // An empty entry is the root; a folder ending in "\" or a bare drive takes no second "\".
    EXPECT_EQ(helpFileCandidates("C:\\vtw;;D:\\;E:;F:/tools"),
              (Names{"vtwcfg.hlp", "C:\\vtw\\vtwcfg.hlp", "\\vtwcfg.hlp", "D:\\vtwcfg.hlp",
                     "E:vtwcfg.hlp", "F:/tools\\vtwcfg.hlp"}));
}

TEST(HelpFileCandidatesWindows, TheFirstRegularFileAlongPathIsFound) {
    ScratchDirectory scratch;
    std::filesystem::create_directory(scratch.file("first"));
    std::filesystem::create_directory(scratch.file("first/vtwcfg.hlp"));  // a folder: passed by
    std::filesystem::create_directory(scratch.file("second"));
    scratch.write("second/vtwcfg.hlp", "NC1\r\n");
    ScratchWorkingDirectory elsewhere;
    const wchar_t* saved = _wgetenv(L"PATH");
    std::wstring savedPath = saved != nullptr ? saved : L"";
    std::string folder = std::filesystem::path(scratch.path).make_preferred().string();
    std::wstring path = wideName(folder + "\\missing;" + folder + "\\first;" + folder + "\\second");
    _wputenv_s(L"PATH", path.c_str());
    auto found = findHelpFile();
    _wputenv_s(L"PATH", savedPath.c_str());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, folder + "\\second\\vtwcfg.hlp");
}
