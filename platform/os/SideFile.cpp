#include "platform/os/SideFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform::os {

namespace {

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(mode)) return "a device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string text = real;
    ::free(real);
    return text;
}

} // namespace

std::string SideFileDamage(const std::string& path, int64_t limit) {
    struct stat entry;
    if (::lstat(path.c_str(), &entry) != 0)
        return errno == ENOENT || errno == ENOTDIR ? std::string()
                                                    : "it cannot be examined: " + std::string(std::strerror(errno));
    struct stat file = entry;
    std::string link;
    if (S_ISLNK(entry.st_mode)) {
        std::error_code ec;
        link = "it is a symbolic link to " + std::filesystem::read_symlink(path, ec).string();
        if (::stat(path.c_str(), &file) != 0) return link + ", which does not exist";
    }
    if (!S_ISREG(file.st_mode))
        return (link.empty() ? "it is " : link + ", ") + KindOf(file.st_mode) + ", not a file";
    if (!link.empty()) {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        const std::string realFolder = RealPath(folder.empty() ? "." : folder.string());
        const std::string target = RealPath(path);
        if (realFolder.empty() || target.empty() || std::filesystem::path(target).parent_path() != realFolder)
            return link + ", a file outside the folder " + (folder.empty() ? std::string(".") : folder.string());
    }
    if (limit >= 0 && file.st_size > limit)
        return "it holds " + std::to_string(file.st_size) + " bytes, more than the " + std::to_string(limit) +
               " a file of its kind may hold";
    return {};
}

int OpenSideFile(const std::string& path, int flags, mode_t mode, std::string& why) {
    why = SideFileDamage(path);
    if (!why.empty()) {
        errno = EINVAL;
        return -1;
    }
    struct stat entry;
    const bool exists = ::lstat(path.c_str(), &entry) == 0;
    int how = flags | O_NONBLOCK | O_CLOEXEC;
    if (!exists) {
        if (!(flags & O_CREAT)) {
            errno = ENOENT;
            return -1;
        }
        // Made here or not at all: a link put in its place meanwhile is not followed.
        how |= O_EXCL;
    } else if (!S_ISLNK(entry.st_mode)) {
        how |= O_NOFOLLOW;
    }
    const int fd = ::open(path.c_str(), how, mode);
    if (fd < 0) return -1;
    struct stat file;
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        why = "it is " + KindOf(file.st_mode) + ", not a file";
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace platform::os
