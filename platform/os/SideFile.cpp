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

// A file with several names may be another plan or another plan's side file under its other name.
std::string HardLinkDamage(nlink_t names) {
    return "it is a file with " + std::to_string(names) +
           " names (a hard link), and a side file is never written through a name another file shares";
}

} // namespace

std::string SideFileDamage(const std::string& path, int64_t limit) {
    struct stat entry;
    if (::lstat(path.c_str(), &entry) != 0)
        return errno == ENOENT || errno == ENOTDIR ? std::string()
                                                    : "it cannot be examined: " + std::string(std::strerror(errno));
    if (S_ISLNK(entry.st_mode)) {
        std::error_code ec;
        const std::string link = "it is a symbolic link to " + std::filesystem::read_symlink(path, ec).string();
        struct stat file;
        if (::stat(path.c_str(), &file) != 0) return link + ", which does not exist";
        if (!S_ISREG(file.st_mode)) return link + ", " + KindOf(file.st_mode) + ", not a file";
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        const std::string realFolder = RealPath(folder.empty() ? "." : folder.string());
        const std::string target = RealPath(path);
        if (realFolder.empty() || target.empty() || std::filesystem::path(target).parent_path() != realFolder)
            return link + ", a file outside the folder " + (folder.empty() ? std::string(".") : folder.string());
        // Even within the folder the file it leads to may be another plan or another plan's side file.
        return link + ", and a side file is never written through a link";
    }
    if (!S_ISREG(entry.st_mode)) return "it is " + KindOf(entry.st_mode) + ", not a file";
    if (entry.st_nlink > 1) return HardLinkDamage(entry.st_nlink);
    if (limit >= 0 && entry.st_size > limit)
        return "it holds " + std::to_string(entry.st_size) + " bytes, more than the " + std::to_string(limit) +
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
    // Never through a link: one put in the file's place since it was examined makes the open fail.
    // Emptied only once it is known to be the file itself, not another name of it.
    int how = (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW;
    if (!exists) {
        if (!(flags & O_CREAT)) {
            errno = ENOENT;
            return -1;
        }
        // Made here or not at all.
        how |= O_EXCL;
    }
    const int fd = ::open(path.c_str(), how, mode);
    if (fd < 0) {
        if (errno == ELOOP) {
            why = "it is a symbolic link, and a side file is never written through a link";
            errno = EINVAL;
        }
        return -1;
    }
    struct stat file;
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_nlink > 1) {
        why = S_ISREG(file.st_mode) ? HardLinkDamage(file.st_nlink) : "it is " + KindOf(file.st_mode) + ", not a file";
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace platform::os
