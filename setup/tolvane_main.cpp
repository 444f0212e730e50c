// Tolvane: installs the integration's additions into the planning program's global template.
// Exit code 0 when the additions were installed.
#include <iostream>

#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/TerminalUser.h"
#include "platform/os/FileVersion.h"
#include "platform/os/KovaHome.h"
#include "platform/os/ProgramHelp.h"
#include "platform/os/Registry.h"
#include "setup/Tolvane.h"
#include "setup/basMsPComp.h"

// Command-line entry of the install program. It answers --help and stops on a damaged registry. It
// waits for a kova-setup that is still laying out the machine folder, or refuses a folder that
// kova-setup left half done. It then runs Tolvane::Main under a terminal user fed from standard
// input and exits with 0 only when the install succeeded.
KOVA_DEFINE_FILE_VERSION(5, 0, 0, 1);

int main(int argc, char** argv) {
    namespace forms = platform::forms;
    namespace os = platform::os;
    if (os::AsksForHelp(argc, argv)) {
        std::cout << "usage: tolvane\n"
                     "Installs the Kova integration into the global template of the planning program of the\n"
                     "machine folder ($KOVA_HOME, else ~/.kova). It asks at the terminal, or runs without asking\n"
                     "while the setup wizard's window is open. Exit code 0 when the integration was installed.\n";
        return 0;
    }
    if (const std::string damage = os::RegistryDamage(); !damage.empty()) {
        std::cerr << "tolvane: " << damage << "\n";
        return 1;
    }
    // A folder that kova-setup lays out now is waited for.
    if (os::SetupUnfinished() && !os::WaitForRunningSetup(120) && os::SetupRunningNow() != 0) {
        // Reached only when the unfinished mark is present, the wait of up to 120 seconds did not
        // succeed, and a setup process is still running. If the setup process has ended while the
        // mark remains, the next check reports it instead.
        std::cerr << "tolvane: kova-setup is laying out the machine folder " << os::KovaHome().string()
                  << " now (process " << os::SetupRunningNow() << ") and has not finished within 120 seconds; "
                  << "run tolvane again once it has\n";
        return 1;
    }
    // The mark is still there after any wait, so an earlier setup stopped partway; the user is
    // told the kova-setup command that lays the folder out.
    if (os::SetupUnfinished()) {
        std::cerr << "tolvane: kova-setup did not finish laying out the machine folder " << os::KovaHome().string()
                  << " (" << os::SetupUnfinishedMark().string() << " is still there); lay it out with: kova-setup --home "
                  << os::KovaHome().string() << "\n";
        return 1;
    }
    // The terminal user reads "click cmdContinue" and "OK" lines from std::cin; an input of "click
    // cmdCancel" ends with no install and exit code 1.
    forms::TerminalUser user(std::cin, std::cout);
    forms::ScopedUser installed(user);
    forms::SetProgramTitle(Tolvane::kProgramTitle);
    basMsPComp::RegisterPlanningProgramLauncher();
    forms::RunUntilEnd([] { Tolvane::Main(); });
    forms::DiscardAllForms();
    // The program itself ends without a word when it finds no planning program it supports.
    if (Tolvane::ProjectVersion < 8 || Tolvane::ProjectVersion > 11)
        std::cerr << "tolvane: the machine folder " << os::KovaHome().string()
                  << " has no supported planning program (versions 8 to 11); lay it out with: kova-setup --home "
                  << os::KovaHome().string() << "\n";
    // The message about an unsupported planning program does not change the result; the exit code
    // comes only from LastInstallSucceeded.
    return Tolvane::LastInstallSucceeded() ? 0 : 1;
}
