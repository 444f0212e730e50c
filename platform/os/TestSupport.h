#pragma once
// Test helpers: an environment variable set for the lifetime of the object, and a fresh, private
// machine folder for the lifetime of the object.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::os {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv(); // the variable as it was
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

class TempKovaHome {
public:
    TempKovaHome();
    ~TempKovaHome();
    TempKovaHome(const TempKovaHome&) = delete;
    TempKovaHome& operator=(const TempKovaHome&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<ScopedEnv> home_;
};

// What can stand where a side file belongs, as the rows of a test table, each with a piece of the reason a
// refusal gives: a named pipe, a folder, links to /dev/zero and /dev/null, a dangling link, a link to a
// file of another folder, and a symbolic and a hard link to another plan of the same folder (Office.mpp).
struct SideFileInTheWay {
    const char* kind;
    const char* reason;
};
const std::vector<SideFileInTheWay>& SideFilesInTheWay();
// Lays `kind` at `path`, whatever was there; the links lead to `outside`, a folder other than path's (a
// dangling one to a file not there, which a write through it would make).
void LaySideFileInTheWay(const std::filesystem::path& path, const std::string& kind,
                         const std::filesystem::path& outside);

} // namespace platform::os
