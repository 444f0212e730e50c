/*
 * Implements RandomFile over a plain file descriptor. Record n starts at byte (n-1)·length and is
 * read and written with pread and pwrite, so the descriptor's own offset is never used. next_
 * holds the current record for Put and Get without a number, and for Eof. Open checks its
 * arguments, maps the access mode to open flags and sorts failures into the runtime's error
 * numbers. Usable checks open state and mode before every Put and Get. A process-wide counter
 * counts the records read successfully.
 */
#include "platform/os/RandomFile.h"

#include "platform/automation/Error.h"
#include "platform/os/SideFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::os {

namespace errors = platform::automation::errors;
using platform::automation::Err;

namespace {
constexpr int32_t kBadRecordLength = 59;
constexpr int32_t kBadRecordNumber = 63;
} // namespace

bool RandomFile::Open(const std::string& path, size_t recordLength, RandomAccess access) {
    if (IsOpen()) {
        Err().Raise(errors::FileAlreadyOpen);
        return false;
    }
    if (recordLength == 0) {
        Err().Raise(kBadRecordLength, {}, "Bad record length");
        return false;
    }
    int flags = access == RandomAccess::Read ? O_RDONLY : access == RandomAccess::Write ? O_WRONLY : O_RDWR;
    // Only the writing modes create a file, so opening a missing file for Read fails with ENOENT.
    if (access != RandomAccess::Read) flags |= O_CREAT;
    std::string why;
    int fd = OpenSideFile(path, flags, 0666, why);
    if (fd < 0 && !why.empty()) {
        // A named pipe, a folder, a device or a link out of the file's folder: no record file.
        Err().Raise(errors::PathFileAccessError, {}, why);
        return false;
    }
    if (fd < 0) {
        int error = errno;
        std::error_code ec;
        auto folder = std::filesystem::path(path).parent_path();
        // A bare file name counts as being in an existing folder. ENOENT in an existing folder
        // gives FileNotFound; "missing/x.dat" with no folder "missing" gives PathNotFound.
        bool folderExists = folder.empty() || std::filesystem::is_directory(folder, ec);
        Err().Raise(error == ENOENT && folderExists       ? errors::FileNotFound
                    : error == ENOENT || error == ENOTDIR ? errors::PathNotFound
                                                          : errors::PathFileAccessError);
        return false;
    }
    fd_ = fd;
    length_ = recordLength;
    // A freshly opened file starts at record 1.
    next_ = 1;
    access_ = access;
    return true;
}

void RandomFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    // Setting fd_ to -1 makes IsOpen false and lets Close be called again.
    fd_ = -1;
}

bool RandomFile::Usable(bool forWriting) const {
    if (!IsOpen()) {
        Err().Raise(errors::BadFileNameOrNumber);
        return false;
    }
    // Writing to a Read file, or reading from a Write file, gives BadFileMode; ReadWrite passes
    // both checks.
    if (access_ == (forWriting ? RandomAccess::Read : RandomAccess::Write)) {
        Err().Raise(errors::BadFileMode);
        return false;
    }
    return true;
}

bool RandomFile::Put(const FixedRecord& record) {
    return Put(static_cast<int32_t>(next_), record);
}

bool RandomFile::Put(int32_t recordNumber, const FixedRecord& record) {
    if (!Usable(true)) return false;
    if (recordNumber < 1) {
        Err().Raise(kBadRecordNumber, {}, "Bad record number");
        return false;
    }
    // A record longer than the slot is refused. A shorter one writes only its own bytes, and the
    // rest of the slot keeps what the file held.
    if (record.Length() > length_) {
        Err().Raise(kBadRecordLength, {}, "Bad record length");
        return false;
    }
    // The multiplication is done in off_t so large record numbers do not overflow int; with length
    // 10, record 3 starts at byte 20.
    off_t at = static_cast<off_t>(recordNumber - 1) * static_cast<off_t>(length_);
    const std::string& bytes = record.Bytes();
    // A short write counts as failure and records error 57.
    if (::pwrite(fd_, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size())) {
        Err().Raise(57); // Device I/O error
        return false;
    }
    next_ = int64_t(recordNumber) + 1;
    return true;
}

namespace {
int64_t recordsRead = 0;
} // namespace

int64_t RandomFile::RecordsRead() {
    return recordsRead;
}

bool RandomFile::Get(FixedRecord& record) {
    return Get(static_cast<int32_t>(next_), record);
}

bool RandomFile::Get(int32_t recordNumber, FixedRecord& record) {
    if (!Usable(false)) return false;
    if (recordNumber < 1) {
        Err().Raise(kBadRecordNumber, {}, "Bad record number");
        return false;
    }
    if (record.Length() > length_) {
        Err().Raise(kBadRecordLength, {}, "Bad record length");
        return false;
    }
    // The position moves on before the end check, so a Get past the end still advances it and Eof
    // turns true.
    next_ = int64_t(recordNumber) + 1;
    // A record beyond the last whole one returns false with no error and leaves the buffer as it
    // was.
    if (recordNumber > RecordCount()) return false;
    std::string bytes(record.Length(), '\0');
    off_t at = static_cast<off_t>(recordNumber - 1) * static_cast<off_t>(length_);
    if (::pread(fd_, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size())) return false;
    // The buffer is replaced only after a complete read.
    record.Bytes() = std::move(bytes);
    ++recordsRead;
    return true;
}

bool RandomFile::Eof() const {
    // A closed file counts as at its end. With length 10 and 25 bytes there are 2 records, so
    // next_ = 3 is past the end.
    return !IsOpen() || next_ > RecordCount();
}

int64_t RandomFile::Lof() const {
    struct stat st;
    if (!IsOpen() || ::fstat(fd_, &st) != 0) return 0;
    return st.st_size;
}

int32_t RandomFile::RecordCount() const {
    // length_ is 0 until the first Open, which this guard covers. A closed file has a Lof of 0, so
    // the count is 0 too.
    return length_ ? static_cast<int32_t>(Lof() / static_cast<int64_t>(length_)) : 0;
}

} // namespace platform::os
