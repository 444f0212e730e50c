// Side files are opened only as regular files of one name: a named pipe, a folder, a device, any symbolic
// link and a file with several names are refused at once with their reason, by the numbered text files (the
// log) and the record files (the caches) alike, and nothing is written through a dangling link.
#include "platform/os/SideFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/automation/Error.h"
#include "platform/os/RandomFile.h"
#include "platform/os/TestSupport.h"
#include "platform/os/TextFiles.h"

namespace platform::os {
namespace {

namespace fs = std::filesystem;
using platform::automation::Err;

class SideFileTest : public ::testing::Test {
protected:
    fs::path Folder() const { return home.path() / "plans"; }
    fs::path Outside() const { return home.path() / "elsewhere"; }
    void SetUp() override { fs::create_directories(Folder()); }
    TempKovaHome home;
};

TEST_F(SideFileTest, WhatIsNoRegularFileOfItsFolderIsRefusedAtOnceByEveryOpen) {
    const fs::path path = Folder() / "Bridge.log";
    for (const SideFileInTheWay& row : SideFilesInTheWay()) {
        SCOPED_TRACE(row.kind);
        LaySideFileInTheWay(path, row.kind, Outside());
        EXPECT_NE(SideFileDamage(path.string()).find(row.reason), std::string::npos) << SideFileDamage(path.string());
        for (const int flags : {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_APPEND}) {
            std::string why;
            EXPECT_EQ(OpenSideFile(path.string(), flags, 0644, why), -1);
            EXPECT_NE(why.find(row.reason), std::string::npos) << why;
        }
        for (const FileMode mode : {FileMode::Input, FileMode::Output, FileMode::Append}) {
            Err().Clear();
            EXPECT_FALSE(OpenFile(9, path.string(), mode));
            EXPECT_EQ(Err().Number, 75);
            EXPECT_NE(Err().Description.find(row.reason), std::string::npos) << Err().Description;
            CloseFile(9);
        }
        for (const RandomAccess access : {RandomAccess::Read, RandomAccess::Write, RandomAccess::ReadWrite}) {
            RandomFile file;
            Err().Clear();
            EXPECT_FALSE(file.Open(path.string(), 38, access));
            EXPECT_EQ(Err().Number, 75);
        }
        // Nothing was made where the dangling link leads, nor written into another folder's file.
        EXPECT_FALSE(fs::exists(Outside() / "Bridge.log") && row.kind == std::string("dangling"));
        if (row.kind == std::string("outside")) {
            std::ifstream in(Outside() / "Bridge.log");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "another folder's file\n");
        }
        if (row.kind == std::string("inside") || row.kind == std::string("hardlink")) {
            std::ifstream in(Folder() / "Office.mpp");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "another plan\n") << "the other plan was written";
        }
    }
    Err().Clear();
}

TEST_F(SideFileTest, ARegularFileOfOneNameAndAMissingFileAreUsable) {
    const fs::path path = Folder() / "Bridge.lco";
    EXPECT_EQ(SideFileDamage(path.string()), "");
    std::string why;
    EXPECT_EQ(OpenSideFile(path.string(), O_RDONLY, 0, why), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(why, "");
    std::ofstream(path) << "0123456789";
    EXPECT_EQ(SideFileDamage(path.string()), "");
    const int fd = OpenSideFile(path.string(), O_WRONLY | O_APPEND, 0, why);
    ASSERT_GE(fd, 0) << why;
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "the file is used as an ordinary one once open";
    EXPECT_EQ(::write(fd, "ab", 2), 2);
    ::close(fd);
    EXPECT_EQ(fs::file_size(path), 12u);
    // Emptied on an open that asks for it, once it is known to be the file itself.
    const int again = OpenSideFile(path.string(), O_WRONLY | O_TRUNC, 0, why);
    ASSERT_GE(again, 0) << why;
    ::close(again);
    EXPECT_EQ(fs::file_size(path), 0u);
    std::ofstream(path) << "0123456789ab";
    // Beyond its bound a file is refused, with its size.
    EXPECT_EQ(SideFileDamage(path.string(), 12), "");
    EXPECT_EQ(SideFileDamage(path.string(), 11), "it holds 12 bytes, more than the 11 a file of its kind may hold");
}

// A program started with its standard input closed gets descriptor 0 for the first file it opens: the
// side file is opened and written all the same.
TEST_F(SideFileTest, TheLowestDescriptorIsAnOpenFileToo) {
    const fs::path path = Folder() / "Bridge.log";
    const int input = ::dup(0);
    ASSERT_GE(input, 0);
    ::close(0);
    std::string why;
    const int fd = OpenSideFile(path.string(), O_WRONLY | O_CREAT | O_APPEND, 0644, why);
    const bool written = fd >= 0 && ::write(fd, "ab", 2) == 2;
    if (fd >= 0) ::close(fd);
    ::dup2(input, 0);
    ::close(input);
    EXPECT_EQ(fd, 0) << why;
    EXPECT_TRUE(written);
    EXPECT_EQ(why, "");
}

} // namespace
} // namespace platform::os
