#pragma once
// Opening the files a program keeps beside its data (a plan's log, journal and caches): only a regular
// file with one name is opened, without waiting (a named pipe would hold the open until someone writes
// to it), and never through a symbolic link, wherever it leads, nor under a name another file shares (a
// hard link): a write through it would land in another folder, a file of another plan (Office.mpp
// beside Bridge.mpp) or a new file elsewhere.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace platform::os {

// No bound on the file's size.
inline constexpr int64_t kAnySize = -1;

// Why the file at `path` is no usable side file, in words for the user ("it is a named pipe (FIFO),
// not a file"); "" when nothing is there or it is a regular file of one name of at most `limit` bytes.
std::string SideFileDamage(const std::string& path, int64_t limit = kAnySize);

// Opens the side file at `path` with the open flags `flags` (O_CREAT makes a missing file, never through
// a link) and returns its descriptor, blocking as usual from then on. -1 with errno set when the open
// fails as an ordinary open would (ENOENT for a missing file); -1 with errno EINVAL and `why` set when
// the file is no usable side file (SideFileDamage's words).
int OpenSideFile(const std::string& path, int flags, mode_t mode, std::string& why);

} // namespace platform::os
