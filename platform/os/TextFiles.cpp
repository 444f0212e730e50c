/*
 * Keeps numbered text files: opened by number for Input, Output or Append, written as CRLF lines,
 * read line by line, tested for end and closed. Each public function locks one mutex around a
 * process-wide map from number to stream and mode; failures are recorded through Err() with a
 * runtime error number and return false. Text is UTF-8 in the program and Windows-1252 on disk,
 * converted on each write and read, and opens go through OpenSideFile, which refuses what is not a
 * plain file.
 */
#include "platform/os/TextFiles.h"

#include "platform/automation/Error.h"
#include "platform/os/SideFile.h"
#include "platform/os/Windows1252.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::os {

namespace errors = platform::automation::errors;
using platform::automation::Err;

namespace {

struct OpenText {
    std::FILE* file;
    FileMode mode;
};

std::mutex gMutex;
std::map<int16_t, OpenText> gFiles;

// A missing entry means a missing file for Input, but a missing folder on the path for the
// creating modes; other errors are access errors.
int32_t OpenErrorNumber(int error, FileMode mode) {
    switch (error) {
    case ENOENT: return mode == FileMode::Input ? errors::FileNotFound : errors::PathNotFound;
    case ENOTDIR: return errors::PathNotFound;
    default: return errors::PathFileAccessError;
    }
}

// The open file of `number`, or null with error 52 recorded. Call with gMutex held.
OpenText* Find(int16_t number) {
    auto it = gFiles.find(number);
    if (it != gFiles.end()) return &it->second;
    Err().Raise(errors::BadFileNameOrNumber);
    return nullptr;
}

} // namespace

bool OpenFile(int16_t fileNumber, const std::string& path, FileMode mode) {
    std::lock_guard guard(gMutex);
    if (fileNumber < 1 || fileNumber > 511) {
        Err().Raise(errors::BadFileNameOrNumber);
        return false;
    }
    if (gFiles.count(fileNumber)) {
        Err().Raise(errors::FileAlreadyOpen);
        return false;
    }
    // A file made read-only is not written, whoever runs the program.
    struct stat st;
    if (mode != FileMode::Input && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        Err().Raise(errors::PathFileAccessError);
        return false;
    }
    const int flags = mode == FileMode::Input    ? O_RDONLY
                      : mode == FileMode::Output ? O_WRONLY | O_CREAT | O_TRUNC
                                                 : O_WRONLY | O_CREAT | O_APPEND;
    std::string why;
    const int fd = OpenSideFile(path, flags, 0666, why);
    // An empty why with no descriptor is an ordinary failure left in errno, which is mapped to a
    // number below.
    if (fd < 0 && !why.empty()) {
        // A named pipe, a folder, a device or a link out of the file's folder is not written or read.
        Err().Raise(errors::PathFileAccessError, {}, why);
        return false;
    }
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, mode == FileMode::Input ? "rb" : mode == FileMode::Output ? "wb" : "ab");
    if (!file) {
        // errno is saved first because close may change it; a descriptor that fdopen did not take
        // is closed here.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        Err().Raise(OpenErrorNumber(error, mode));
        return false;
    }
    gFiles[fileNumber] = OpenText{file, mode};
    return true;
}

bool PrintLine(int16_t fileNumber, const std::string& text) {
    std::lock_guard guard(gMutex);
    OpenText* open = Find(fileNumber);
    if (!open) return false;
    if (open->mode == FileMode::Input) {
        Err().Raise(errors::BadFileMode);
        return false;
    }
    std::string bytes = Utf8ToWindows1252(text) + "\r\n";
    // Flushed at once so that a log can be read while the system still writes to it.
    if (std::fwrite(bytes.data(), 1, bytes.size(), open->file) != bytes.size() ||
        std::fflush(open->file) != 0) {
        Err().Raise(57); // Device I/O error
        return false;
    }
    return true;
}

bool LineInput(int16_t fileNumber, std::string& line) {
    std::lock_guard guard(gMutex);
    OpenText* open = Find(fileNumber);
    if (!open) return false;
    if (open->mode != FileMode::Input) {
        Err().Raise(errors::BadFileMode);
        return false;
    }
    // Only an end at the very start of a read is past the end; a last line without a terminator is
    // still returned.
    int c = std::getc(open->file);
    if (c == EOF) {
        Err().Raise(errors::InputPastEndOfFile);
        return false;
    }
    std::string bytes;
    while (c != EOF && c != '\n' && c != '\r') {
        bytes += static_cast<char>(c);
        c = std::getc(open->file);
    }
    // CR, LF and CR LF each end one line: after a CR one LF is swallowed and any other byte is
    // pushed back, so "third\r\rlast" gives "third", "" and "last".
    if (c == '\r') {
        int next = std::getc(open->file);
        if (next != '\n' && next != EOF) std::ungetc(next, open->file);
    }
    line = Windows1252ToUtf8(bytes);
    return true;
}

bool Eof(int16_t fileNumber) {
    std::lock_guard guard(gMutex);
    OpenText* open = Find(fileNumber);
    // An unknown number records 52 through Find and answers true.
    if (!open) return true;
    if (open->mode != FileMode::Input) return true;
    // Peeks one byte and pushes it back for the next LineInput.
    int c = std::getc(open->file);
    if (c == EOF) return true;
    std::ungetc(c, open->file);
    return false;
}

void CloseFile(int16_t fileNumber) {
    std::lock_guard guard(gMutex);
    auto it = gFiles.find(fileNumber);
    if (it == gFiles.end()) return;
    std::fclose(it->second.file);
    gFiles.erase(it);
}

void CloseAllFiles() {
    std::lock_guard guard(gMutex);
    for (auto& [number, open] : gFiles)
        std::fclose(open.file);
    gFiles.clear();
}

int16_t FreeFile() {
    std::lock_guard guard(gMutex);
    // Numbers up to 255 are searched; with all of them in use it records 67 and returns 0.
    for (int16_t n = 1; n <= 255; ++n)
        if (!gFiles.count(n)) return n;
    Err().Raise(67, {}, "Too many files");
    return 0;
}

} // namespace platform::os
