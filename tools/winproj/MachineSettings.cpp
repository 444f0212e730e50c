/*
 * Reads and writes the planning program's install settings under HKEY_LOCAL_MACHINE, and decides
 * whether kova-setup has finished laying out the machine folder. A value that is missing or
 * unreadable keeps its default. The lay-out check runs in order: it waits for an unfinished setup,
 * then checks for the unfinished mark, then checks for the program's App Paths entry.
 */
#include "tools/winproj/MachineSettings.h"

#include "platform/os/KovaHome.h"
#include "platform/os/Registry.h"

namespace winproj {

namespace os = platform::os;

MachineSettings ReadMachineSettings() {
    MachineSettings settings;
    uint32_t language = 0;
    // A stored language of zero counts as missing, so the default LCID stays.
    if (os::RegistryGetDword(os::HKEY_LOCAL_MACHINE, kSettingsKey, "UILanguage", language) && language != 0)
        settings.uiLanguage = static_cast<int32_t>(language);
    std::string version;
    if (os::RegistryGetString(os::HKEY_LOCAL_MACHINE, kSettingsKey, "Version", version) && !version.empty())
        settings.version = version;
    return settings;
}

bool WriteMachineSettings(const MachineSettings& settings) {
    return os::RegistrySetDword(os::HKEY_LOCAL_MACHINE, kSettingsKey, "UILanguage",
                                static_cast<uint32_t>(settings.uiLanguage)) &&
           os::RegistrySetString(os::HKEY_LOCAL_MACHINE, kSettingsKey, "Version", settings.version);
}

std::string MachineFolderProblem() {
    // A folder that kova-setup lays out now is waited for, for as long as a lay-out takes.
    if (os::SetupUnfinished() && !os::WaitForRunningSetup(kSetupWaitSeconds)) {
        // The problem names the setup process only while one is still running after the wait.
        // Otherwise the unfinished-mark check below reports it.
        if (const long setup = os::SetupRunningNow(); setup != 0)
            return "kova-setup is laying it out now (process " + std::to_string(setup) + ") and has not finished within " +
                   std::to_string(kSetupWaitSeconds) + " seconds; run the program again once it has";
    }
    if (os::SetupUnfinished())
        return "kova-setup did not finish laying it out: " + os::SetupUnfinishedMark().string() + " is still there";
    std::string program;
    if (!os::RegistryGetString(os::HKEY_LOCAL_MACHINE, kProgramAppPathKey, "", program) || program.empty())
        return "it has no planning program";
    return {};
}

bool MachineIsLaidOut() {
    return MachineFolderProblem().empty();
}

} // namespace winproj
