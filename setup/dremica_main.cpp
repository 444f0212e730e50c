// Dremica: removes the integration's additions from the planning program's global template.
// Exit code 1 when a removal run left something behind, and when none ran (cancelled, answered No, or
// the input ended before the answer).
#include <iostream>

#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/TerminalUser.h"
#include "platform/os/FileVersion.h"
#include "platform/os/ProgramHelp.h"
#include "platform/os/Registry.h"
#include "setup/Dremica.h"
#include "setup/basMsPComp.h"

// Command-line entry of the removal program. It answers --help, stops on a damaged registry, then
// runs Dremica::Main under a terminal user that reads clicks and answers from standard input. It
// turns what the run reports into the exit code: 1 when no removal ran or anything was left in the
// template, 0 otherwise. Leftover items are listed on standard error.
KOVA_DEFINE_FILE_VERSION(5, 0, 0, 1);

int main(int argc, char** argv) {
    namespace forms = platform::forms;
    if (platform::os::AsksForHelp(argc, argv)) {
        std::cout
            << "usage: dremica\n"
               "Removes the Kova integration from the global template of the planning program of the\n"
               "machine folder ($KOVA_HOME, else ~/.kova). It asks at the terminal (\"click cmdContinue\",\n"
               "then Yes to \"Are you sure ...?\", then OK), or runs without asking while the setup\n"
               "wizard's window is open. Exit code 0 when the integration was removed, 1 when something\n"
               "was left behind or nothing was removed (cancelled, answered No, or the input ended\n"
               "before the answer).\n";
        return 0;
    }
    // Checked before any form is shown; a damaged registry ends the program with exit code 1 and
    // nothing attempted.
    if (const std::string damage = platform::os::RegistryDamage(); !damage.empty()) {
        std::cerr << "dremica: " << damage << "\n";
        return 1;
    }
    // While `installed` lives, the forms take their answers from std::cin and write their text to
    // std::cout, which is how the tests drive the program with "click cmdContinue\nYes\nOK\n".
    forms::TerminalUser user(std::cin, std::cout);
    forms::ScopedUser installed(user);
    forms::SetProgramTitle("Dremica");
    basMsPComp::RegisterPlanningProgramLauncher();
    forms::RunUntilEnd([] { Dremica::Main(); });
    forms::DiscardAllForms();
    for (const auto& item : Dremica::LastRunLeftOver())
        std::cerr << "left in the global template: " << item << "\n";
    // std::cin.eof() tells an input that ran out apart from an explicit No or Cancel; only in that
    // case is the clause about the unanswered question added.
    if (!Dremica::RemovalRan()) {
        std::cerr << "dremica: nothing was removed"
                  << (std::cin.eof() ? ": the input ended before \"Are you sure ...?\" was answered Yes" : "")
                  << ".\n";
        return 1;
    }
    // A removal that ran still exits with 1 when LastRunLeftOver is not empty.
    return Dremica::LastRunLeftOver().empty() ? 0 : 1;
}
