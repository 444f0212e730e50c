/*
 * Gives tests a temporary folder named by KOVA_HOME for their lifetime, and lays at a path each
 * kind of object that a side file open must refuse. TempKovaHome owns a ScopedEnv that sets the
 * variable and later puts back its earlier value or absence. SideFilesInTheWay() pairs each kind
 * that LaySideFileInTheWay can build with a piece of the expected refusal text.
 */
#include "platform/os/TestSupport.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace platform::os {

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Only a set variable is remembered, so an unset one is unset again rather than set to empty.
    if (const char* env = std::getenv(name)) previous_ = env;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (previous_)
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

TempKovaHome::TempKovaHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kova-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
    home_.emplace("KOVA_HOME", path_.string());
}

TempKovaHome::~TempKovaHome() {
    // The variable goes back to its earlier state before the folder it named is removed.
    home_.reset();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

const std::vector<SideFileInTheWay>& SideFilesInTheWay() {
    static const std::vector<SideFileInTheWay> rows = {
        {"fifo", "it is a named pipe (FIFO), not a file"},
        {"folder", "it is a folder, not a file"},
        {"zero", "it is a symbolic link to /dev/zero, a device, not a file"},
        {"null", "it is a symbolic link to /dev/null, a device, not a file"},
        {"dangling", ", which does not exist"},
        {"outside", ", a file outside the folder"},
        {"inside", "it is a symbolic link to Office.mpp, and a side file is never written through a link"},
        {"hardlink", "it is a file with 2 names (a hard link)"},
    };
    return rows;
}

void LaySideFileInTheWay(const std::filesystem::path& path, const std::string& kind,
                         const std::filesystem::path& outside) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Whatever stands at path goes first, a folder with its contents too; errors are ignored, so a
    // missing path is fine.
    fs::remove_all(path, ec);
    fs::create_directories(outside, ec);
    if (kind == "fifo") {
        if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path.string());
    } else if (kind == "folder") {
        fs::create_directories(path);
    } else if (kind == "zero" || kind == "null") {
        fs::create_symlink("/dev/" + kind, path);
    } else if (kind == "dangling") {
        // The target is removed so the link surely dangles, and the test can then check that a
        // write did not create it.
        fs::remove(outside / path.filename(), ec);
        fs::create_symlink(outside / path.filename(), path);
    } else if (kind == "outside") {
        std::ofstream(outside / path.filename(), std::ios::binary | std::ios::trunc) << "another folder's file\n";
        fs::create_symlink(outside / path.filename(), path);
    } else if (kind == "inside" || kind == "hardlink") {
        // Another plan of the same folder under the side file's name.
        const fs::path other = path.parent_path() / "Office.mpp";
        std::ofstream(other, std::ios::binary | std::ios::trunc) << "another plan\n";
        if (kind == "inside")
            fs::create_symlink("Office.mpp", path);
        else
            fs::create_hard_link(other, path);
    } else {
        // An unknown kind throws instead of leaving the path as it was.
        throw std::runtime_error("no side file in the way called " + kind);
    }
}

} // namespace platform::os
