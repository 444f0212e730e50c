// The integration server's program file. Its classes run inside the process that creates them; the
// program itself only answers the operating system's start for a client, and refuses a start by hand,
// but for the way on from a damaged journal: started with --mend-journal PLAN.mpp it shows the plan's
// journal and sets it aside once the user agrees (tools/winproj/MendJournal.h).
#include <iostream>
#include <string>
#include <vector>

#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/TerminalUser.h"
#include "platform/os/FileVersion.h"
#include "platform/os/ProgramHelp.h"
#include "tools/winproj/Program.h"

KOVA_DEFINE_FILE_VERSION(5, 0, 0, 1);

int main(int argc, char** argv) {
    if (platform::os::AsksForHelp(argc, argv)) {
        std::cout << "usage: grantry\n"
                     "       grantry [--home DIR] [--script FILE] --mend-journal PLAN.mpp\n"
                     "The integration server's program file. The planning program starts its classes; started\n"
                     "by hand it only says so. With --mend-journal it shows the plan's damaged journal line by\n"
                     "line next to what Kova and the plan hold for each record and, once you agree, sets it\n"
                     "aside (kept as PLAN.jnl.damaged) with the records that can be read, or a mark that they\n"
                     "were lost, left in its place for the next command; exit 0 when set aside or there is\n"
                     "none, 1 when kept.\n";
        return 0;
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments)
        if (argument == "--mend-journal") return winproj::RunMendJournalProgram(arguments, std::cin, std::cout, std::cerr);
    platform::forms::TerminalUser user(std::cin, std::cout);
    platform::forms::ScopedUser on(user);
    platform::forms::SetProgramTitle(Grantry::kProgramTitle);
    Grantry::Main(arguments);
    return 0;
}
