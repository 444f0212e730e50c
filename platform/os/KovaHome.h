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
// The mark names the process laying the folder out ("process=PID"): while that kova-setup runs the folder
// is being laid out now, not left half done.
std::filesystem::path SetupUnfinishedMark();
bool SetupUnfinished();
// The mark's text for the running process.
std::string SetupMarkText();
// The kova-setup that is laying out the machine folder now, or 0 when none is (no mark, or one that a
// run that ended without finishing left behind).
long SetupRunningNow();
// Waits while a kova-setup lays out the machine folder, at most `seconds`: true when none does any more.
bool WaitForRunningSetup(int seconds);

// Writes a whole file atomically: a temporary file beside it, flushed to disk, then a rename; temporary
// files that writers killed midway left beside it go. A read-only file is not replaced. Returns false
// on failure, with errno set.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes);

} // namespace platform::os
