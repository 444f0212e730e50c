/*
 * Lays out a machine folder and drives the layout from a command line. RunProgram parses the
 * options, points KOVA_HOME at the chosen folder and checks the registry for damage. LayOutMachine
 * then writes an unfinished mark, runs LayOutSteps, and removes the mark only when every step
 * succeeded. LayOutSteps places the planning program (linked from the build, or stamped with
 * another version), writes its App Paths entry and settings, and starts and quits the planning
 * program so that it writes its global template. It then places the integration's files and
 * registers its class. Each step reports a failure on err and ends the run at once.
 */
#include "tools/kova-setup/Setup.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "integration/core/IntegrationFunctions.h"
#include "integration/core/KovaMSP.h"
#include "platform/automation/Error.h"
#include "platform/msproject/Application.h"
#include "platform/os/KovaHome.h"
#include "platform/os/Registry.h"
#include "tools/winproj/Host.h"
#include "tools/winproj/MachineSettings.h"

namespace kova_setup {

namespace fs = std::filesystem;
namespace os = platform::os;
using platform::automation::Err;

namespace {

// The names the program files take inside msproject/ and kova/ of the machine folder, whatever the
// build's own files are called.
constexpr char kProgramFile[] = "WinProj.exe";
constexpr char kServerFile[] = "Grantry.exe";

// An App Paths entry as an installation writes it.
bool RegisterAppPath(const std::string& key, const fs::path& program) {
    // The default value holds the program file's full path and "Path" holds its folder, e.g.
    // /h/msproject/WinProj.exe and /h/msproject; when the first write fails, the second is not
    // tried.
    return os::RegistrySetString(os::HKEY_LOCAL_MACHINE, key, "", program.string()) &&
           os::RegistrySetString(os::HKEY_LOCAL_MACHINE, key, "Path", program.parent_path().string());
}

} // namespace

bool ParseVersion(const std::string& text, os::FileVersion& version) {
    // Splits on each dot, so "11..0" gives an empty middle part and "" gives one empty part, and
    // both are rejected below; more than four parts is rejected before any number is read.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '.')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    if (parts.size() > 4) return false;
    uint16_t numbers[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // At most five digits keeps stoul from throwing on a huge digit string; 65536 passes this
        // check and is caught by the range test below.
        if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long value = std::stoul(part);
        if (value > 65535) return false;
        numbers[i] = static_cast<uint16_t>(value);
    }
    // version is written only on success, so a failed parse leaves the caller's value as it was.
    version = {numbers[0], numbers[1], numbers[2], numbers[3]};
    return true;
}

namespace {

// The reason of the last failed file operation, as the system words it ("No space left on device").
std::string Reason(int error) {
    return std::strerror(error);
}

// The registry's own account of a write that failed, else the system's reason.
std::string RegistryReason(int error) {
    const std::string problem = os::RegistryLastProblem();
    return problem.empty() ? Reason(error) : problem;
}

// Declared ahead because LayOutMachine, defined between here and its body, calls it.
bool LayOutSteps(const SetupOptions& options, std::ostream& out, std::ostream& err);

// Copies a file whole, or not at all, keeping its permissions; false with the reason.
bool CopyFile(const fs::path& from, const fs::path& to, std::string& reason) {
    std::string bytes;
    if (!os::ReadWholeFile(from, bytes)) {
        reason = "cannot read " + from.string();
        return false;
    }
    // errno is cleared first, so the reason describes this write and not an earlier failure.
    errno = 0;
    if (!os::WriteFileAtomically(to, bytes)) {
        reason = Reason(errno);
        return false;
    }
    std::error_code ec;
    // An error while copying the permissions is ignored: the bytes are in place, so the copy still
    // counts as done.
    fs::permissions(to, fs::status(from, ec).permissions(), ec);
    return true;
}

// Places a program file of the build as a link to it, so that a machine folder costs kilobytes: a hard
// link, else (another file system) a symbolic link, else (a file system without links) a copy. A link is
// made under a temporary name and renamed into place: the folder holds the old file or the new one.
// Whatever writes a program file of the folder replaces it the same way, never writing into it (which
// would write into the build's own). False with the reason.
bool PlaceFile(const fs::path& from, const fs::path& to, std::string& reason) {
    std::error_code ec;
    // An absolute source keeps a symbolic link valid from the machine folder, even when the
    // build's file was named relative to the working folder.
    const fs::path source = fs::absolute(from, ec);
    struct stat wanted {
    }, placed{};
    if (ec || ::stat(source.c_str(), &wanted) != 0) {
        reason = "cannot read " + from.string();
        return false;
    }
    // The same device and inode means the destination already is the build's file (a hard link, or
    // a symbolic link that stat follows), so a rerun changes nothing.
    if (::stat(to.c_str(), &placed) == 0 && placed.st_dev == wanted.st_dev && placed.st_ino == wanted.st_ino)
        return true; // linked already
    fs::path temp = to;
    // The process id in the temporary name keeps two runs at once apart; a file left under that
    // name earlier is removed before linking.
    temp += ".tmp." + std::to_string(::getpid());
    fs::remove(temp, ec);
    // A hard link is tried first and symlink only when link fails, e.g. across devices; when both
    // fail, the file is copied straight to its place with no temporary name.
    if (::link(source.c_str(), temp.c_str()) != 0 && ::symlink(source.c_str(), temp.c_str()) != 0)
        return CopyFile(source, to, reason);
    // rename replaces an existing destination in one step, so a reader of the folder sees either
    // the old file or the new one.
    fs::rename(temp, to, ec);
    if (ec) {
        reason = ec.message();
        // The temporary link is removed, so a failed rename leaves nothing extra in the folder.
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace

bool LayOutMachine(const SetupOptions& options, std::ostream& out, std::ostream& err) {
    const fs::path home = os::KovaHome();
    out << "kova-setup: machine folder " << home.string() << "\n";
    // Marked as half laid out until the last step is done, so that no program takes a folder that a
    // full disk or a killed run left half done for a machine.
    const fs::path mark = os::SetupUnfinishedMark();
    {
        errno = 0;
        // trunc rewrites a mark left by an earlier killed or failed run.
        std::ofstream file(mark, std::ios::binary | std::ios::trunc);
        file << os::SetupMarkText();
        file.flush();
        // After flush, the stream's state covers both the open and the write; errno is read at
        // once, before anything else can change it.
        if (!file) {
            const int error = errno;
            err << "kova-setup: cannot write " << mark.string() << " in the machine folder: " << Reason(error)
                << "\n";
            std::error_code ec;
            fs::remove(mark, ec);
            return false;
        }
    }
    // On a failed step the mark stays in place, so the folder remains marked unfinished.
    if (!LayOutSteps(options, out, err)) {
        err << "kova-setup: the machine folder " << home.string()
            << " is not laid out; no program uses it until kova-setup has run to its end there\n";
        return false;
    }
    std::error_code ec;
    // The mark goes only after every step succeeded; failing to remove it fails the run, because
    // the mark would still say the folder is unfinished.
    fs::remove(mark, ec);
    if (ec) {
        err << "kova-setup: cannot remove " << mark.string() << ": " << ec.message() << "\n";
        return false;
    }
    return true;
}

namespace {

bool LayOutSteps(const SetupOptions& options, std::ostream& out, std::ostream& err) {
    const fs::path home = os::KovaHome();
    const fs::path programFolder = os::KovaPath("msproject", true);
    const fs::path serverFolder = os::KovaPath("kova", true);
    const fs::path program = programFolder / kProgramFile;
    const fs::path server = serverFolder / kServerFile;

    // What is not chosen stays as the machine has it.
    const winproj::MachineSettings recorded = winproj::ReadMachineSettings();
    os::FileVersion version;
    // Version order: the option, else the WinProj.exe already in the folder, else the build's
    // program, else 11.0.0.0.
    if (options.version) {
        version = *options.version;
    } else if (!os::ReadFileVersion(program, version) &&
               !os::ReadFileVersion(KOVA_WINPROJ_PROGRAM, version)) {
        version = {11, 0, 0, 0};
    }
    winproj::MachineSettings settings;
    settings.uiLanguage = options.uiLanguage.value_or(recorded.uiLanguage);
    settings.version = std::to_string(version.major) + "." + std::to_string(version.minor);

    Err().Clear();
    errno = 0;
    // The build's program is linked when it carries the version; another version needs a copy of its own.
    os::FileVersion built;
    if (os::ReadFileVersion(KOVA_WINPROJ_PROGRAM, built) && built.Text() == version.Text()) {
        if (std::string reason; !PlaceFile(KOVA_WINPROJ_PROGRAM, program, reason)) {
            err << "kova-setup: cannot place " << program.string() << ": " << reason << "\n";
            return false;
        }
    } else if (!os::StampFileVersion(KOVA_WINPROJ_PROGRAM, program, version.major, version.minor,
                                     version.build, version.revision)) {
        const int error = errno;
        err << "kova-setup: cannot place " << program.string() << ": " << Err().Description
            << (error != 0 ? " (" + Reason(error) + ")" : std::string()) << "\n";
        return false;
    }
    out << "  msproject/" << kProgramFile << " " << version.Text() << "\n";
    errno = 0;
    // The || short-circuits, so the settings are not written when the App Paths write failed.
    if (!RegisterAppPath(winproj::kProgramAppPathKey, program) || !winproj::WriteMachineSettings(settings)) {
        const int error = errno;
        err << "kova-setup: cannot write the registry " << (home / "registry.json").string() << ": "
            << RegistryReason(error) << "\n";
        return false;
    }

    // The planning program writes its global template when it first runs in that language.
    platform::msproject::ApplicationOptions app;
    app.uiLanguage = settings.uiLanguage;
    app.version = settings.version;
    // The template path is read while the application runs; the application is quit whether or not
    // it started, before the path is checked.
    auto running = platform::msproject::StartApplication(app);
    const std::string templatePath = running ? running->GlobalTemplatePath() : std::string();
    platform::msproject::QuitApplication();
    std::error_code ec;
    // An application that did not start gives an empty path, which fails here with whatever Err()
    // describes.
    if (templatePath.empty() || !fs::is_regular_file(templatePath, ec)) {
        err << "kova-setup: the planning program did not write its global template: " << Err().Description
            << "\n";
        return false;
    }
    // relative() prints the template under the folder, e.g. msproject/1033/GLOBAL.MPT; on an error
    // it yields an empty path.
    out << "  " << fs::relative(templatePath, home, ec).string() << " (user-interface language "
        << settings.uiLanguage << ", version " << settings.version << ")\n";

#ifdef KOVA_GRANTRY_PROGRAM
    // Without KOVA_GRANTRY_PROGRAM nothing is placed here, yet the App Paths entry and the class
    // registration below still name kova/Grantry.exe.
    if (std::string reason; !PlaceFile(KOVA_GRANTRY_PROGRAM, server, reason)) {
        err << "kova-setup: cannot place " << server.string() << ": " << reason << "\n";
        return false;
    }
    os::FileVersion serverVersion;
    out << "  kova/" << kServerFile << " "
        << (os::ReadFileVersion(server, serverVersion) ? serverVersion.Text() : std::string("(no version)"))
        << "\n";
#else
    out << "  kova/" << kServerFile << ": not built, not placed\n";
#endif
    // The integration's installer and uninstaller, and the template plan they copy from (a copy of its
    // own: a plan, not a program), ship beside it.
    const std::tuple<const char*, const char*, bool> shipped[] = {
#ifdef KOVA_TEMPLATE_PLAN
        {KOVA_TEMPLATE_PLAN, "KovaProject.mpp", false},
#endif
#ifdef KOVA_TOLVANE_PROGRAM
        {KOVA_TOLVANE_PROGRAM, "Tolvane.exe", true},
#endif
#ifdef KOVA_DREMICA_PROGRAM
        {KOVA_DREMICA_PROGRAM, "Dremica.exe", true},
#endif
    };
    // The bool chooses between linking (the programs) and copying (the plan); an entry whose macro
    // is undefined is not in the list at all.
    for (const auto& [from, name, program] : shipped) {
        if (std::string reason; !(program ? PlaceFile(from, serverFolder / name, reason)
                                          : CopyFile(from, serverFolder / name, reason))) {
            err << "kova-setup: cannot place kova/" << name << ": " << reason << "\n";
            return false;
        }
        out << "  kova/" << name << "\n";
    }
    errno = 0;
    // errno is cleared just before, so RegistryReason gives this write's reason when the registry
    // has none of its own.
    if (!RegisterAppPath(Grantry::kApplicationPathKey, server)) {
        const int error = errno;
        err << "kova-setup: cannot write the registry " << (home / "registry.json").string() << ": "
            << RegistryReason(error) << "\n";
        return false;
    }
    // RegisterKovaMSP is judged by Err().Number, so Err() is cleared first and only its own error
    // counts.
    Err().Clear();
    Grantry::RegisterKovaMSP(server.string());
    if (Err().Number != 0) {
        err << "kova-setup: cannot register " << Grantry::kKovaMSPProgId << ": " << Err().Description << "\n";
        return false;
    }
    out << "  registered " << Grantry::kKovaMSPProgId << " for kova/" << kServerFile << "\n";
    return true;
}

} // namespace

int RunProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* usage =
        "usage: kova-setup [--home DIR] [--language LCID] [--version MAJOR.MINOR[.BUILD[.REVISION]]]\n";
    SetupOptions options;
    std::string home;
    // Help is looked for among all arguments first, so "--bogus --help" prints help and exits 0
    // without checking the rest.
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h") {
            out << usage
                << "Lays out a machine folder as a machine has it once the planning program and the Kova\n"
                   "integration's files are installed: msproject/WinProj.exe (the planning program, of the\n"
                   "version given) and its global template msproject/LCID/GLOBAL.MPT; kova/Grantry.exe (the\n"
                   "integration), kova/Tolvane.exe and kova/Dremica.exe (its installer and uninstaller) and\n"
                   "kova/KovaProject.mpp; and registry.json with their App Paths, the planning program's\n"
                   "language and version and the integration's class. The program files are links to the\n"
                   "build's own (a copy where no link can be made, or for another version of WinProj.exe).\n"
                   "Run again it lays out the same folder, keeping the global template and what is\n"
                   "installed in it.\n"
                   "  --home DIR   the machine folder; else $KOVA_HOME, else ~/.kova\n"
                   "  --language   the planning program's language (an LCID; else the folder's, else 1033)\n"
                   "  --version    its version (else that of the folder's WinProj.exe, else 11.0.0.0)\n"
                   "Exit code 0 when the folder is laid out, 1 when a step failed (the folder is then "
                   "marked\n"
                   "unfinished and no program takes it until kova-setup has run to its end there) or the\n"
                   "registry is damaged, 2 for a wrong command line.\n";
            return 0;
        }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Each argument must be one of the three options with a value after it; a lone
        // "--language" at the end is told it needs a value, while a trailing word without "--"
        // such as "extra" is an unknown argument.
        if (i + 1 >= args.size() || (arg != "--home" && arg != "--language" && arg != "--version")) {
            err << "kova-setup: "
                << (i + 1 >= args.size() && arg.rfind("--", 0) == 0 ? arg + " needs a value"
                                                                    : "unknown argument " + arg)
                << "\n"
                << usage;
            return 2;
        }
        // The value is taken even when it begins with "--", so "--home --version" makes
        // "--version" the home.
        const std::string& value = args[++i];
        if (arg == "--home") {
            home = value;
        } else if (arg == "--language") {
            char* end = nullptr;
            const long lcid = std::strtol(value.c_str(), &end, 10);
            // end must reach the terminator, so "1033x" and "en" fail; the accepted range is 1 to
            // 65535.
            if (value.empty() || *end != '\0' || lcid <= 0 || lcid > 0xFFFF) {
                err << "kova-setup: the language is an LCID such as 1033, not " << value << "\n";
                return 2;
            }
            options.uiLanguage = static_cast<int32_t>(lcid);
        } else {
            os::FileVersion version;
            if (!ParseVersion(value, version)) {
                err << "kova-setup: the version is MAJOR.MINOR[.BUILD[.REVISION]], not " << value << "\n";
                return 2;
            }
            options.version = version;
        }
    }
    // The whole path is stored before anything reads KOVA_HOME, so a relative --home names the
    // same folder for programs started elsewhere.
    if (!home.empty()) ::setenv("KOVA_HOME", winproj::FullPath(home).c_str(), 1);
    // A damaged registry stops the run with exit 1 before the folder is touched.
    if (const std::string damage = os::RegistryDamage(); !damage.empty()) {
        err << "kova-setup: " << damage << "\n";
        return 1;
    }
    return LayOutMachine(options, out, err) ? 0 : 1;
}

} // namespace kova_setup
