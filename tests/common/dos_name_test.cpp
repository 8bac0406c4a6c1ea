// The case-blind look-up of DOS names, and the opens and replaces that go through it.
#include "common/dos_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/dos_text_file.h"
#include "tests/support/scratch_directory.h"

namespace {

using Names = std::vector<std::string>;

// Files, and folders where a name ends with "/".
void make(const ScratchDirectory& in, const Names& names) {
    for (const std::string& name : names) {
        if (name.ends_with("/"))
            std::filesystem::create_directories(in.file(name));
        else
            in.write(name, name);
    }
}

class CaseBlindName : public ::testing::Test {
  protected:
    void make(const Names& names) { ::make(scratch, names); }
    ScratchDirectory scratch;
};

}  // namespace

TEST_F(CaseBlindName, TheExactNameThenTheFirstInByteOrderThenTheNameAsGiven) {
    struct Case {
        const char* what;
        Names files;
        std::string asked;
        std::string found;
    } cases[] = {
        {"the exact name wins", {"IBM.STK", "ibm.STK", "ibm.stk"}, "ibm.STK", "ibm.STK"},
        {"one other case", {"KONPHIG.SYS"}, "konphig.sys", "KONPHIG.SYS"},
        {"several: the first in byte order",
         {"ibm.stk", "Ibm.Stk", "IBM.STK", "iBM.STK"},
         "ibm.STK",
         "IBM.STK"},
        {"a directory counts as a name", {"VTWCFG.HLP/"}, "vtwcfg.hlp", "VTWCFG.HLP"},
        {"no such name: as given", {"ibm.dmp~", "ibm.dm", "xibm.dmp"}, "ibm.dmp", "ibm.dmp"},
        // Case beyond ASCII is not folded: not in UTF-8 (É, é), not in Latin-1 bytes, whose
        // capitals lie 32 below their small letters as ASCII's do.
        {"UTF-8 letters",
         {"\xC3\x89T\xC3\x89.DMP"},
         "\xC3\xA9T\xC3\xA9.DMP",
         "\xC3\xA9T\xC3\xA9.DMP"},
        {"Latin-1 letters", {"\xC9T\xC9.DMP"}, "\xE9T\xE9.DMP", "\xE9T\xE9.DMP"},
        {"beyond ASCII as it stands, ASCII folded",
         {"\xC9t\xC9.dmp"},
         "\xC9T\xC9.DMP",
         "\xC9t\xC9.dmp"},
        {"in a folder, the folder as given",
         {"DATA/", "DATA/IBM.DMP"},
         "DATA/ibm.dmp",
         "DATA/IBM.DMP"},
        {"a folder of another case is not searched",
         {"DATA/", "DATA/IBM.DMP"},
         "data/ibm.dmp",
         "data/ibm.dmp"},
        {"a folder that is a file", {"IBM.DMP"}, "IBM.DMP/x", "IBM.DMP/x"},
        {"no name at the end", {"DATA/"}, "data/", "data/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchWorkingDirectory here;  // names without a folder are in the current one
        ::make(here, c.files);
        EXPECT_EQ(caseBlindName(c.asked), c.found);
    }
}

TEST_F(CaseBlindName, APathKeepsItsFormAndASymbolicLinkIsAName) {
    make({"sub/", "sub/KONPHIG.SYS"});
    std::filesystem::create_symlink("nowhere", scratch.file("IBM.STK"));
    EXPECT_EQ(caseBlindName(scratch.file("sub/konphig.sys")), scratch.file("sub/KONPHIG.SYS"));
    EXPECT_EQ(caseBlindName(scratch.file("ibm.stk")), scratch.file("IBM.STK"));
}

// A folder that may be entered but not listed: the name cannot be looked up, and stays.
TEST_F(CaseBlindName, AFolderThatCannotBeListedLeavesTheName) {
    make({"sub/", "sub/KONPHIG.SYS"});
    ASSERT_EQ(::chmod(scratch.file("sub").c_str(), 0300), 0);
    std::error_code error;
    std::filesystem::directory_iterator listing(scratch.file("sub"), error);
    if (!error) GTEST_SKIP() << "the superuser lists a folder without read permission";
    EXPECT_EQ(caseBlindName(scratch.file("sub/konphig.sys")), scratch.file("sub/konphig.sys"));
}

TEST_F(CaseBlindName, OpensAndReplacesGoThroughIt) {
    scratch.write("KONPHIG.SYS", "ON\r\nAUTO\r\n");
    scratch.write("IBM.STK", "old\r\n");
    ::chmod(scratch.file("IBM.STK").c_str(), 0604);
    DosTextReader reader;
    ASSERT_EQ(openDosText(reader, scratch.file("konphig.sys"), "test"), 0);
    EXPECT_EQ(readDosLine(reader, 25), "ON");
    closeDosText(reader);
    DosTextWriter writer;
    createDosText(writer, scratch.file("ibm.STK"), "test");
    writeDosLine(writer, "new");
    closeDosText(writer);
    EXPECT_EQ(scratch.read("IBM.STK"), "new\r\n");
    struct stat st;
    ASSERT_EQ(::stat(scratch.file("IBM.STK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);  // the same file, kept as it was
    // A new file gets the name as given.
    createDosText(writer, scratch.file("new.STK"), "test");
    closeDosText(writer);
    EXPECT_EQ(scratch.names(), (Names{"IBM.STK", "KONPHIG.SYS", "new.STK"}));
}
