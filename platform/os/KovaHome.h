#pragma once
// The machine folder: every path of the stand-ins lives under it.
#include <filesystem>
#include <string>

namespace platform::os {

// $KOVA_HOME, else ~/.kova, as an absolute path (a relative $KOVA_HOME is taken from the working
// folder); created on first use.
std::filesystem::path KovaHome();
// The same folder, without making it: a program can refuse a folder that is not there yet.
std::filesystem::path KovaHomePath();

// A sub-path of the machine folder, created as a folder when `create` is set.
std::filesystem::path KovaPath(const std::string& relative, bool create = false);

// kova-setup marks the machine folder while it lays it out and takes the mark away at its end: a folder
// that keeps it (the disk ran full, the run was killed) is half laid out, and the programs refuse it.
std::filesystem::path SetupUnfinishedMark();
bool SetupUnfinished();

// Writes a whole file atomically: a temporary file beside it, flushed to disk, then a rename; temporary
// files that writers killed midway left beside it go. A read-only file is not replaced. Returns false
// on failure, with errno set.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes);

} // namespace platform::os
