/*
 * Parses the command line of the planning program and of the integration's mend program, then
 * checks the machine folder and the transcript target before anything is made in them. It then
 * picks a scripted or a terminal user, starts the host, and does one of three things: mends the
 * journal, runs the interactive console, or plays the --view, --select and --run steps in order
 * followed by an optional dump. Both public entry points share one Run, which refuses
 * --mend-journal unless it was started as the mend program, and refuses the mend program without
 * it. Finish then discards the forms, checks that the script was used up and writes the
 * transcript, after which the program title and the log-viewer setting are put back.
 */
#include "tools/winproj/Program.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "integration/core/CommandFrame.h"
#include "platform/automation/Error.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptedUser.h"
#include "platform/forms/TerminalUser.h"
#include "platform/os/KovaHome.h"
#include "platform/os/Process.h"
#include "platform/os/WriteTargets.h"
#include "platform/os/Registry.h"
#include "tools/winproj/Console.h"
#include "tools/winproj/Host.h"
#include "tools/winproj/MachineSettings.h"
#include "tools/winproj/MendJournal.h"
#include "tools/winproj/PlanDump.h"
#include "tools/winproj/Signals.h"

namespace winproj {

namespace forms = platform::forms;
using platform::automation::Err;

namespace {

// Printed after any parse error and, followed by kHelp, for --help.
const char* const kUsage =
    "usage: winproj [--home DIR] [--script FILE] [--transcript FILE] [PLAN.mpp]\n"
    "               [--view NAME | --select ROW | --run MACRO]... [--dump] [-- PLAN.mpp]\n"
    "       grantry [--home DIR] [--script FILE] --mend-journal PLAN.mpp\n";
const char* const kHelp =
    "Plays the planning program of the machine folder (--home, else $KOVA_HOME, else ~/.kova) with a new\n"
    "plan or the one named. Without --script, --run or --dump it is a prompt at the terminal (type help\n"
    "there); with them a scripted run: the script answers the dialogs and boxes, --run runs macros of the\n"
    "global template, --view applies a view and --select clicks a row of the active view before the next\n"
    "macro, --dump prints the active plan, --transcript writes what the user saw.\n"
    "grantry --mend-journal (the integration's program) shows the plan's damaged journal line by line next to what Kova and the plan hold for\n"
    "each record and, once you agree, sets it aside (kept as PLAN.jnl.damaged) with the records that can be\n"
    "read left in its place for the next command to finish; exit 0 when set aside or there is none, 1 when\n"
    "kept.\n"
    "\n"
    "Exit status of a scripted run:\n"
    "  0  every macro ran and no command ended failed (a command the user cancelled, or that refused\n"
    "     with a message before it started, has not failed)\n"
    "  1  a command ended failed (it said so in its message and log, or its log could not be written),\n"
    "     a command could not save the plan, a macro could not run, or the script did not match what\n"
    "     the program showed; stderr says which\n"
    "  2  nothing was run, or not all of it: the command line, the machine folder, the script, the plan,\n"
    "     a --view or a --select cannot be used, or the transcript cannot be written\n";

// Filled by Parse; an empty string means the option was not given.
struct CommandLine {
    std::string home, script, transcript, plan;
    // The user's steps in order: a macro to run, a row of the active view to click, a view to apply.
    struct Step {
        enum Kind { Run, Select, View } kind = Run;
        std::string value;
    };
    // Holds all three kinds of step in command-line order, not only macros, so a --view or
    // --select takes effect before the --run that follows it.
    std::vector<Step> macros;
    bool dump = false, help = false, mend = false;
    // A --transcript alone does not make a run scripted; --mend-journal does, so neither the
    // banner nor the console starts for it.
    bool Scripted() const { return !script.empty() || !macros.empty() || dump || mend; }
};

// Stops at the first bad argument with error set, leaving line partly filled. A repeated --home,
// --script or --transcript keeps the last value, and --help does not end parsing, so a later bad
// argument still fails. Example: {"--run", "A", "--", "-x.mpp"} gives one Run step and the plan
// "-x.mpp".
bool Parse(const std::vector<std::string>& args, CommandLine& line, std::string& error) {
    bool options = true; // "--" ends them: what follows is the plan, whatever it begins with
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (!options) {
            if (!line.plan.empty()) {
                error = "one plan only (" + line.plan + ", " + arg + ")";
                return false;
            }
            line.plan = arg;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            continue;
        }
        auto value = [&](std::string& into) {
            // A missing or empty value is refused, so an empty macro, view or row name never
            // becomes a step; i moves past the value only on success.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = arg + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        if (arg == "--home") {
            if (!value(line.home)) return false;
        } else if (arg == "--script") {
            if (!value(line.script)) return false;
        } else if (arg == "--transcript") {
            if (!value(line.transcript)) return false;
        } else if (arg == "--run") {
            std::string macro;
            if (!value(macro)) return false;
            line.macros.push_back({CommandLine::Step::Run, macro});
        } else if (arg == "--select") {
            std::string row;
            if (!value(row)) return false;
            // Only digits pass: "3" is accepted, while "-1" or "2a" are refused here rather than
            // being read by strtol later.
            if (row.find_first_not_of("0123456789") != std::string::npos) {
                error = "--select needs a row number";
                return false;
            }
            line.macros.push_back({CommandLine::Step::Select, row});
        } else if (arg == "--view") {
            std::string view;
            if (!value(view)) return false;
            line.macros.push_back({CommandLine::Step::View, view});
        } else if (arg == "--dump") {
            line.dump = true;
        } else if (arg == "--mend-journal") {
            line.mend = true;
        } else if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
            error = "unknown option " + arg;
            return false;
        } else if (line.plan.empty()) {
            line.plan = arg;
        } else {
            error = "one plan only (" + line.plan + ", " + arg + ")";
            return false;
        }
    }
    return true;
}

// The user's part of the run: the host's own work goes between Start and this.
int Finish(forms::UserDriver& user, forms::ScriptedUser* scripted, const CommandLine& line, int status,
           std::ostream& err) {
    // Forms go first. A script that does not finish cleanly turns 0 into 1 but never replaces an
    // earlier nonzero status, and a transcript that cannot be written only turns 0 into 2. Err is
    // cleared so its state does not outlive the run.
    forms::DiscardAllForms();
    if (scripted && !scripted->Finish() && status == 0) status = 1;
    if (!line.transcript.empty() && !user.transcript().WriteTo(FullPath(line.transcript))) {
        err << "winproj: cannot write the transcript " << line.transcript << ": " << Err().Description
            << "\n";
        if (status == 0) status = 2;
    }
    Err().Clear();
    return status;
}

} // namespace

namespace {
// Declared ahead so that the two entry points below can call it.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err, bool mendProgram);
} // namespace

int RunProgram(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    return Run(args, in, out, err, false);
}

int RunMendJournalProgram(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    return Run(args, in, out, err, true);
}

namespace {

// Every refusal up to the host start returns 2 and happens before a user, signal handlers or the
// program title are set, so nothing needs undoing on those paths.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err, bool mendProgram) {
    CommandLine line;
    std::string error;
    if (!Parse(args, line, error)) {
        err << "winproj: " << error << "\n" << kUsage;
        return 2;
    }
    // The planning program has no option of the integration's: the journal is mended by the
    // integration's own program, which starts the planning program for it as a client does.
    if (line.mend != mendProgram) {
        err << (mendProgram ? "grantry: --mend-journal PLAN.mpp is what this program is started with\n"
                            : "winproj: --mend-journal is no option of the planning program: the integration's "
                              "program mends a plan's journal: grantry --mend-journal PLAN.mpp\n");
        return 2;
    }
    // Handled before the machine folder is checked, so help works without one.
    if (line.help) {
        out << kUsage << kHelp;
        return 0;
    }
    // Exported as an absolute path, so KovaHomePath and anything started from here read the same
    // folder.
    if (!line.home.empty()) ::setenv("KOVA_HOME", FullPath(line.home).c_str(), 1);
    // The machine folder is refused alike whether --home, KOVA_HOME or the default names it, before
    // anything is made in it: a misspelt name must not become a new, empty machine.
    const std::string home = platform::os::KovaHomePath().string();
    const char* variable = std::getenv("KOVA_HOME");
    std::string named;
    // Only when --home was not given does the refusal say where the name came from.
    if (line.home.empty())
        named = variable && *variable ? "; KOVA_HOME names it" : "; it is the default, KOVA_HOME is not set";
    auto notLaidOut = [&](const char* why) {
        err << "winproj: " << home << " is not a machine folder laid out by kova-setup (" << why << named
            << "); lay it out with: kova-setup --home " << home << "\n";
        return 2;
    };
    std::error_code missing;
    // The error_code form makes a folder that cannot be examined count as missing instead of
    // throwing.
    if (!std::filesystem::is_directory(home, missing)) return notLaidOut("it does not exist");
    // Damage is reported as given, without the kova-setup hint.
    if (const std::string damage = platform::os::RegistryDamage(); !damage.empty()) {
        err << "winproj: " << damage << "\n";
        return 2;
    }
    if (const std::string problem = MachineFolderProblem(); !problem.empty()) return notLaidOut(problem.c_str());
    // The transcript never goes over the plan, its side files or a file of the machine folder.
    if (!line.transcript.empty()) {
        std::vector<std::filesystem::path> plans;
        // Both the plan as named and the name with ".mpp" added are protected from the transcript.
        if (!line.plan.empty()) plans = {FullPath(line.plan), FullPath(line.plan + ".mpp")};
        const std::string why =
            platform::os::RefusedWriteTarget(FullPath(line.transcript), platform::os::FileWriter::Transcript, plans);
        if (!why.empty()) {
            err << "winproj: the transcript cannot be written to " << FullPath(line.transcript) << ": " << why << "\n";
            return 2;
        }
    }

    // Lines typed before a signal and not read yet are not run after it.
    SignalEndedInput input(in);
    std::unique_ptr<forms::UserDriver> user;
    forms::ScriptedUser* scripted = nullptr;
    if (!line.script.empty()) {
        // Read in binary so the script text reaches AddScript byte for byte.
        std::ifstream file(line.script, std::ios::binary);
        if (!file) {
            err << "winproj: cannot read the script " << line.script << "\n";
            return 2;
        }
        std::ostringstream text;
        text << file.rdbuf();
        auto steps = std::make_unique<forms::ScriptedUser>();
        if (!steps->AddScript(text.str())) {
            err << "winproj: " << line.script << ": " << Err().Description << "\n";
            return 2;
        }
        steps->OnFailure(
            [&err](const std::string& message) { err << "winproj: script failure: " << message << "\n"; });
        scripted = steps.get();
        user = std::move(steps);
    } else {
        // Reads go through SignalEndedInput, so after a signal the prompt sees the end of its
        // input.
        user = std::make_unique<forms::TerminalUser>(input, out);
    }
    // At the prompt the person and a log viewer share the terminal: the viewer has it until it ends.
    const bool viewerWaited = platform::os::SetLogViewerWaits(!line.Scripted());
    // The user and the signal guard live until Run returns, outlasting the host block below and
    // Finish.
    forms::ScopedUser on(*user);
    SignalGuard signals;
    const std::string previousTitle = forms::SetProgramTitle(kHostTitle);
    MakeServerClassesCreatable();

    int status = 0;
    {
        // The host is destroyed at the end of this block, so the planning program is gone before
        // Finish writes the transcript.
        Host host;
        host.SetOutput(out, err);
        if (!host.Start(ReadMachineSettings())) {
            err << "winproj: the planning program cannot start: " << Err().Description << "\n";
            status = 2;
        } else {
            // Start notices go to err even in scripted runs and do not change the status.
            for (const std::string& notice : host.app().StartNotices())
                err << "winproj: " << notice << "\n";
            if (!line.Scripted()) PrintBanner(host, out);
            // A dump or a mend of the journal only looks: no macro runs when the plan opens.
            const bool runs = std::any_of(line.macros.begin(), line.macros.end(),
                                          [](const CommandLine::Step& step) { return step.kind == CommandLine::Step::Run; });
            // A mend always opens the plan for inspection; a dump does so only when no --run step
            // is given, since --view and --select do not count as running.
            host.SetInspection(line.mend || (line.dump && !runs));
            if (line.plan.empty()) {
                host.NewPlan();
            } else if (!host.OpenPlan(line.plan)) {
                err << "winproj: cannot open " << line.plan << ": " << Err().Description << "\n";
                status = 2;
            }
        }
        if (status == 0 && line.mend) {
            // The plan is opened before this check is made. MendJournal answers 0 or 1, so a 2
            // here comes only from the check, and only then is the message printed.
            status = line.plan.empty() || !line.macros.empty() || line.dump ? 2 : MendJournal(out, err);
            if (status == 2) err << "winproj: --mend-journal needs a plan, and no --run, --view, --select or --dump\n";
        } else if (status == 0 && !line.Scripted()) {
            status = RunConsole(host, input, out);
        } else if (status == 0) {
            for (const CommandLine::Step& step : line.macros) {
                // A signal stops the remaining steps; steps already done stand.
                if (EndingSignal() != 0) break;
                if (step.kind == CommandLine::Step::View) {
                    host.app().ViewApply(step.value, true);
                    // ViewApply reports failure only through Err().Number.
                    if (Err().Number == 0) continue;
                    err << "winproj: cannot apply the view " << step.value << ": " << Err().Description << "\n";
                    status = 2;
                    Err().Clear();
                    break;
                }
                if (step.kind == CommandLine::Step::Run) {
                    // The integration goes on after a save that failed; the run did not end as it should.
                    const int32_t failedSaves = host.app().FailedSaves();
                    // Both counters are read before the macro and compared after, so only this
                    // macro's failures are reported. A status of 1 does not stop the loop, and
                    // later steps still run.
                    const int32_t failedCommands = Grantry::FailedCommands();
                    host.RunMacro(step.value);
                    if (host.app().FailedSaves() > failedSaves) {
                        err << "winproj: " << step.value
                            << " could not save the plan: " << host.app().LastSaveFailure() << "\n";
                        status = 1;
                    }
                    // The command told the user it failed (by message and log); the run says so too.
                    if (Grantry::FailedCommands() > failedCommands) {
                        err << "winproj: " << step.value << " failed: " << Grantry::LastCommandFailure() << "\n";
                        status = 1;
                    }
                    continue;
                }
                // The digits check in Parse means strtol reads the whole value.
                host.app().SelectRow(static_cast<int32_t>(std::strtol(step.value.c_str(), nullptr, 10)), false);
                if (Err().Number != 0) {
                    err << "winproj: cannot select row " << step.value << ": " << Err().Description << "\n";
                    status = 2;
                    Err().Clear();
                    break;
                }
            }
            // The dump is skipped only on a signal, so it is still printed after a step that
            // failed.
            if (line.dump && EndingSignal() == 0) {
                if (host.app().Projects().Count() > 0)
                    DumpPlan(host.app().ActiveProject(), out);
                else
                    out << "no plan is open\n";
            }
            // Macros the host could not run, counted over the whole run, make the status 1.
            if (host.MacroFailures() > 0) status = 1;
        }
        if (const int signal = EndingSignal(); signal != 0) {
            err << "winproj: ended by " << SignalName(signal) << "\n";
            // A signal replaces any status: SIGINT, numbered 2, ends the run with 130.
            status = 128 + signal;
        }
        // The menu and toolbar state is the program's, not the user's work: a write of it that fails
        // is told, and the run's status stays.
        if (const std::string problem = host.Quit(); !problem.empty())
            err << "winproj: the menu and toolbar state of this session is not kept: " << problem << "\n";
    }
    status = Finish(*user, scripted, line, status, err);
    // The title and the viewer setting are restored only after Finish, so they stay in effect
    // through the transcript write.
    forms::SetProgramTitle(previousTitle);
    platform::os::SetLogViewerWaits(viewerWaited);
    return status;
}

} // namespace

} // namespace winproj
