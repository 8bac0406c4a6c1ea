// Saving on Windows: the system's own attributes, hard links and wide names.
#include <gtest/gtest.h>
#include <windows.h>

#include "common/dos_name.h"
#include "common/dos_text_file.h"
#include "common/run_error.h"
#include "common/win32_support.h"
#include "tests/support/scratch_directory.h"

namespace {

// Saves the lines as the programs do: 0, or the DOS error number of the run-time error stop.
int save(const std::string& name, std::initializer_list<std::string> lines) {
    // A refused open or write ends in ProgramEnd, whose exitStatus is the DOS error number
    // returned here; a finished save returns 0.
    try {
        // The writer is declared inside the try, so an error stop destroys it while unwinding and
        // the unfinished file is abandoned.
        DosTextWriter writer;
        createDosText(writer, name, "save " + name);
        for (const std::string& line : lines) writeDosLine(writer, line);
        closeDosText(writer);
    } catch (const ProgramEnd& end) {
        return end.exitStatus;
    }
    return 0;
}

BY_HANDLE_FILE_INFORMATION fileInformation(const std::string& name) {
    BY_HANDLE_FILE_INFORMATION info{};
    // Access 0 only reads the file's information, and FILE_FLAG_BACKUP_SEMANTICS lets a folder
    // open as well; if the open fails, info stays all zero.
    HANDLE handle = CreateFileW(wideName(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        GetFileInformationByHandle(handle, &info);
        CloseHandle(handle);
    }
    return info;
}

}  // namespace

TEST(FileSaveWindows, RefusedTargetsStayAsTheyWere) {
    ScratchDirectory scratch;
    const std::string old = dosText({"old"});
    scratch.write("READONLY.STK", old);
    // Setting the read-only attribute replaces the file's other attributes.
    ASSERT_TRUE(SetFileAttributesW(wideName(scratch.file("READONLY.STK")).c_str(),
                                   FILE_ATTRIBUTE_READONLY));
    std::filesystem::create_directory(scratch.file("FOLDER.STK"));
    struct Case {
        const char* name;
        int error;
    } cases[] = {
        {"READONLY.STK", accessDenied},  // the read-only attribute, as under DOS
        {"FOLDER.STK", accessDenied},
        {"MISSING\\NEW.STK", pathNotFound},
    };
    // The missing folder gives pathNotFound, and the read-only file and the folder both give
    // accessDenied.
    for (const auto& c : cases) EXPECT_EQ(save(scratch.file(c.name), {"new"}), c.error) << c.name;
    EXPECT_EQ(scratch.read("READONLY.STK"), old);
    // None of the refusals leaves an extra name in the folder.
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"FOLDER.STK", "READONLY.STK"}));
    // Windows will not delete a read-only file, so the attribute set above is cleared again.
    SetFileAttributesW(wideName(scratch.file("READONLY.STK")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FileSaveWindows, ANewFileAndAReplacedOneLeaveNothingElse) {
    ScratchDirectory scratch;
    ASSERT_EQ(save(scratch.file("NEW.STK"), {"one", "two"}), 0);
    EXPECT_EQ(scratch.read("NEW.STK"), dosText({"one", "two"}));
    // The old text is longer than the new, so the read below also shows that no old tail is left.
    scratch.write("OLD.STK", dosText({"old", "text", "longer than the new"}));
    std::wstring old = wideName(scratch.file("OLD.STK"));
    // Only the hidden attribute is set, and it is checked again after the save.
    ASSERT_TRUE(SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_EQ(save(scratch.file("OLD.STK"), {"new"}), 0);
    EXPECT_EQ(scratch.read("OLD.STK"), dosText({"new"}));
    // The replacement is the same file to the user: its attributes stay.
    EXPECT_TRUE(GetFileAttributesW(old.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"NEW.STK", "OLD.STK"}));
}

TEST(FileSaveWindows, AFileWithSeveralHardLinksIsWrittenInPlace) {
    ScratchDirectory scratch;
    scratch.write("FIRST.STK", dosText({"old"}));
    ASSERT_TRUE(CreateHardLinkW(wideName(scratch.file("SECOND.STK")).c_str(),
                                wideName(scratch.file("FIRST.STK")).c_str(), nullptr));
    // The file index names the file itself; the same index after the save means the bytes were
    // rewritten in place, which is why SECOND.STK sees the new text.
    auto before = fileInformation(scratch.file("FIRST.STK"));
    ASSERT_EQ(save(scratch.file("FIRST.STK"), {"new", "text"}), 0);
    EXPECT_EQ(scratch.read("SECOND.STK"), dosText({"new", "text"}));
    auto after = fileInformation(scratch.file("FIRST.STK"));
    // Both names still lead to the one file.
    EXPECT_EQ(after.nNumberOfLinks, 2u);
    EXPECT_EQ(after.nFileIndexLow, before.nFileIndexLow);
    EXPECT_EQ(after.nFileIndexHigh, before.nFileIndexHigh);
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"FIRST.STK", "SECOND.STK"}));
}

TEST(FileSaveWindows, NamesAreUnicode) {
    ScratchDirectory scratch;
    // The name holds UTF-8 bytes beyond ASCII; the second save replaces the file that the first
    // save made under that name.
    const std::string name = scratch.file("Kurs \xc3\x9c\xe2\x82\xac \xe6\xa0\xaa.STK");
    ASSERT_EQ(save(name, {"text"}), 0);
    ASSERT_EQ(save(name, {"again"}), 0);
    DosTextReader reader;
    ASSERT_EQ(openDosText(reader, name, "read"), 0);
    // Reading back under the same name gives the text of the second save.
    EXPECT_EQ(readDosLine(reader, 80), "again");
}

// The system finds IBM.STK under ibm.STK by itself; the file copied from a DOS disk must keep
// its own name when it is replaced.
TEST(FileSaveWindows, AReplacedFileKeepsItsOwnNamesCase) {
    ScratchDirectory scratch;
    scratch.write("IBM.STK", dosText({"old"}));
    // The case-blind look-up already maps ibm.STK to IBM.STK.
    EXPECT_EQ(caseBlindName(scratch.file("ibm.STK")), scratch.file("IBM.STK"));
    ASSERT_EQ(save(scratch.file("ibm.STK"), {"new"}), 0);
    EXPECT_EQ(scratch.read("IBM.STK"), dosText({"new"}));
    // Only one name remains, in its original case.
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"IBM.STK"}));
}
