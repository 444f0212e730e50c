/*
 * Runs an interactive, line-based session against the planning program's automation objects.
 * RunConsole builds a Console over a Host and two streams and runs its read, execute and report
 * loop. Each line is split into words and dispatched by Execute to a command; afterwards any error
 * the planning program left in Err() is printed and cleared. Leaving (quit, Exit, the end of the
 * input or an ending signal) walks every open plan through Settle. Settle asks about unsaved
 * changes or, when no answer can come, keeps them in a copy of their own. The exit code is 128
 * plus the signal, 1 when changes were kept unasked, else 0.
 */
#include "tools/winproj/Console.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <map>
#include <string>
#include <vector>

#include "platform/automation/Error.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/UserDriver.h"
#include "platform/msproject/MSProject.h"
#include "tools/winproj/PlanDump.h"
#include "tools/winproj/Signals.h"

namespace winproj {

namespace automation = platform::automation;
namespace forms = platform::forms;
namespace msp = platform::msproject;
using automation::Err;

namespace {

// The toolbar command lists and chooses from this bar through the same code as the menu command.
constexpr char kToolbarName[] = "KovaProjectToolBar";

const char* const kHelp =
    "commands:\n"
    "  menu [BAR] [ITEM]   list a command bar (File unless named); with an item number\n"
    "                      (5 or 5.1) choose that item\n"
    "  toolbar [BUTTON]    list the integration's toolbar; with a button number press it\n"
    "  bars                list the command bars\n"
    "  run MACRO           run a macro of the global template\n"
    "  new                 a new plan\n"
    "  open PATH           open a plan file\n"
    "  save                save the active plan\n"
    "  saveas PATH         save the active plan under another name\n"
    "  close               close the active plan\n"
    "  plans               list the open plans\n"
    "  activate NAME       make an open plan the active one\n"
    "  view NAME           apply a view (\"Gantt Chart\", \"Kova Proj Budget\", ...) to the active window\n"
    "  select ROW          make a row of the active view the selection and active cell\n"
    "  outline             the active plan's task outline\n"
    "  task ID             one task's fields\n"
    "  add NAME [BEFORE]   a new task at the end (or before row BEFORE)\n"
    "  set ID FIELD VALUE  a task's field (Name, Text1, Flag2, Start, ...); true/false for flags\n"
    "  indent ID | outdent ID   a task one outline level down or up, with its subtasks\n"
    "  collapse ID | expand ID  hide or show a summary task's subtasks (its outline symbol)\n"
    "  assign ID RESOURCE [OTHER]   assign a resource (by name) to a task; with OTHER in its place\n"
    "  unassign ID RESOURCE         take a resource off a task\n"
    "  dump                the whole active plan\n"
    "  help | quit\n";

// Blank-separated words; a double-quoted text is one word.
std::vector<std::string> Words(const std::string& line) {
    // An unclosed quote takes the rest of the line, "" gives an empty word, and a quote inside an
    // unquoted word stays part of that word.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i)
                word += line[i];
            // Steps past the closing quote; when the quote was unclosed, this moves i past the end
            // and ends the loop.
            ++i;
        } else {
            for (; i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])); ++i)
                word += line[i];
        }
        words.push_back(word);
    }
    return words;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "5.1" -> {5, 1}; empty when the word is no item number.
std::vector<int32_t> ItemPath(const std::string& word) {
    // Any non-digit, an empty part ("5..1", ".5", "5.") or an empty word gives an empty path, and
    // Menu then takes the word as a bar name.
    std::vector<int32_t> path;
    std::string part;
    for (size_t i = 0; i <= word.size(); ++i) {
        if (i == word.size() || word[i] == '.') {
            if (part.empty()) return {};
            path.push_back(std::atoi(part.c_str()));
            part.clear();
        } else if (std::isdigit(static_cast<unsigned char>(word[i]))) {
            part += word[i];
        } else {
            return {};
        }
    }
    return path;
}

// A caption as the menu shows it without its access-key marks and ellipsis: "Save &As..." -> "Save As".
std::string Plain(const std::string& caption) {
    // Only trailing dots are removed, so dots inside the caption stay.
    std::string out;
    for (char c : caption)
        if (c != '&') out += c;
    while (!out.empty() && out.back() == '.')
        out.pop_back();
    return out;
}

// Holds the session's state. quit_ ends the loop once leaving succeeded, notAsAsked_ records that
// changes were kept without an answer, and kept_ remembers what was kept of each plan.
class Console {
public:
    Console(Host& host, std::istream& in, std::ostream& out) : host_(host), in_(in), out_(out) {}

    int Run() {
        ShowActive();
        out_ << "Type \"help\" for the commands.\n";
        std::string line;
        while (!quit_) {
            // An ending signal is checked before each prompt, after each read and once more after
            // the loop; the check after the loop settles the plans with no one asked.
            if (EndingSignal() != 0) break;
            out_ << "winproj> " << std::flush;
            if (!std::getline(in_, line)) {
                out_ << "\n";
                // At the end of the input without a signal, the plans are settled here; under a
                // signal they are settled after the loop, so leaving runs only once.
                if (EndingSignal() == 0) Leave();
                break;
            }
            if (EndingSignal() != 0) break; // a line read before the signal is not run
            // A carriage return left by CRLF input is dropped before the line is split.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Execute(Words(line));
            Report();
        }
        if (const int signal = EndingSignal(); signal != 0) {
            Err().Clear();
            Leave();
            // 128 plus the signal number, the shell's convention: an interrupt (signal 2) gives
            // 130.
            return 128 + signal;
        }
        // 1 when any plan's changes had to be kept without an answer, even though leaving
        // finished.
        return notAsAsked_ ? 1 : 0;
    }

private:
    // True once a read on the input failed, at its end or on a broken stream.
    bool InputEnded() const { return !in_; }

    // A plan whose closing would lose something: unsaved, and either stored already or holding work.
    static bool HasChanges(const msp::Project& plan) {
        // A never-stored plan with no tasks, resources or custom properties counts as unchanged
        // even when unsaved, so a fresh blank plan closes without a question.
        const bool changed = !plan.Saved() && (!plan.Path().empty() || plan.Tasks().Count() > 0 ||
                                              plan.Resources().Count() > 0 ||
                                              plan.CustomDocumentProperties().Count() > 0);
        // Reading these properties may leave an error in Err(); it is cleared, so Report does not
        // print it as the command's.
        Err().Clear();
        return changed;
    }

    // The person leaves (quit, Exit, the end of the input): each changed plan is asked about, as the
    // planning program asks when it is closed. False when the person cancelled: the session goes on.
    bool Leave() {
        std::vector<msp::Project> plans;
        // Plans are collected in order and settled one by one; the first Cancel or failed save
        // stops the walk and leaves the later plans unasked.
        for (int32_t i = 1; i <= host_.app().Projects().Count(); ++i)
            plans.push_back(host_.app().Projects().Item(i));
        for (const msp::Project& plan : plans)
            if (!Settle(plan)) return false;
        return true;
    }

    // A plan about to close, asked about when it has changes: Yes saves it (a never-saved one through
    // the Save As dialog), No lets the changes go, Cancel keeps it open. When the input has ended the
    // question cannot be answered: the changes are kept in a copy beside the plan, whose own file stays
    // as it was last saved. False when the plan is to stay open.
    bool Settle(const msp::Project& plan) {
        if (!HasChanges(plan)) return true;
        // After a signal no dialog is shown.
        if (EndingSignal() != 0) return KeepChanges(plan); // no one is asked any more
        const int32_t answer = forms::MsgBox("Do you want to save changes to " + plan.Name() + "?",
                                             forms::vbYesNoCancel + forms::vbExclamation, kHostTitle);
        Err().Clear();
        // An answer that comes when the input has ended or a signal has arrived is not used; the
        // changes are kept instead.
        if (InputEnded() || EndingSignal() != 0) return KeepChanges(plan);
        if (answer == forms::vbNo) return true;
        if (answer == forms::vbCancel) return false;
        // A failed or cancelled save keeps the plan open, unless the input ended or a signal came
        // meanwhile, in which case its changes are kept.
        if (host_.SavePlan(plan)) return true;
        if (InputEnded() || EndingSignal() != 0) return KeepChanges(plan);
        Report(); // a failed save says why; a cancelled Save As says nothing
        return false;
    }

    // The changes of a plan that no one is there to ask about, kept in a file of their own (KeepPlanCopy),
    // never over another file; the message names where they are.
    bool KeepChanges(const msp::Project& plan) {
        // Set before anything else, so even a failed copy makes the session end with exit code 1.
        notAsAsked_ = true;
        // folder is the plan's Path(), empty for a plan never stored; the empty case drops the
        // note about the plan's own file.
        const std::string name = plan.Name(), folder = plan.Path();
        const std::string bytes = PlanBytes(plan);
        Err().Clear();
        // A plan whose changes are kept already (a signal while it was being asked about, then the end
        // of the program) is not kept twice.
        std::string& keptBytes = kept_[folder + "/" + name];
        if (!keptBytes.empty() && keptBytes == bytes) return true;
        keptBytes = bytes;
        std::string failure;
        // An empty result means the copy could not be made, and failure says why.
        const std::string copy = KeepPlanCopy(name, folder, bytes, failure);
        const bool stored = !folder.empty();
        const std::string why = EndingSignal() != 0
                                    ? "winproj was ended by " + SignalName(EndingSignal())
                                    : std::string("the input ended before the question was answered");
        if (!copy.empty()) {
            out_ << "! " << why << ": the changes to " << name << " are kept in " << copy
                 << (stored ? "; the plan's own file is as it was last saved" : "") << "\n";
        } else {
            out_ << "! " << why << ", and the changes to " << name << " could not be kept: " << failure << "\n";
        }
        // True in every case, kept or not, so leaving goes on to the next plan; only the message
        // tells the outcome.
        return true;
    }

    // The person closes the active plan: asked about its changes as when the program ends.
    void CloseActive() {
        if (!NeedsPlan()) return;
        if (!Settle(host_.app().ActiveProject())) return;
        // The plan is settled already (saved on Yes, given up on No), so it is closed without
        // saving.
        host_.app().FileClose(msp::pjDoNotSave);
        if (Err().Number == 0) ShowActive();
    }

    void ShowActive() {
        msp::Application& app = host_.app();
        if (app.Projects().Count() == 0) {
            out_ << "No plan is open.\n";
        } else {
            msp::Project plan = app.ActiveProject();
            out_ << "Active plan: " << plan.Name() << (plan.Saved() ? "" : " (not saved)") << "\n";
        }
        // Cleared so that reading the plan's name and state adds no error to the command's report.
        Err().Clear();
    }

    // A command that failed in the planning program says why.
    void Report() {
        if (Err().Number != 0) out_ << "! " << Err().Description << " (error " << Err().Number << ")\n";
        Err().Clear();
    }

    bool NeedsPlan() {
        if (host_.app().Projects().Count() > 0) return true;
        out_ << "! no plan is open\n";
        return false;
    }

    void Execute(const std::vector<std::string>& words) {
        if (words.empty()) return;
        msp::Application& app = host_.app();
        const std::string command = Lower(words[0]);
        // arg is empty when no word follows the command; the commands that need one check for it.
        const std::string arg = words.size() > 1 ? words[1] : std::string();
        if (command == "help" || command == "?") {
            out_ << kHelp;
        } else if (command == "quit" || command == "exit") {
            // quit ends the loop only when every plan was settled; a Cancel keeps the session
            // going.
            quit_ = Leave();
        } else if (command == "menu") {
            Menu(words);
        } else if (command == "toolbar") {
            // The integration's toolbar is a command bar like the menu bar: listed and chosen alike.
            std::vector<std::string> menuWords = {words[0], kToolbarName};
            // "toolbar 3" becomes "toolbar KovaProjectToolBar 3", keeping words[0], so that Menu's
            // messages speak of a toolbar button.
            menuWords.insert(menuWords.end(), words.begin() + 1, words.end());
            Menu(menuWords);
        } else if (command == "bars") {
            msp::CommandBars bars = app.CommandBars();
            for (int32_t i = 1; i <= bars.Count(); ++i)
                out_ << "  " << bars.Item(i).Name() << "\n";
        } else if (command == "run") {
            if (arg.empty()) {
                out_ << "! run needs a macro name\n";
                return;
            }
            host_.RunMacro(arg);
        } else if (command == "new") {
            host_.NewPlan();
            ShowActive();
        } else if (command == "open") {
            if (arg.empty()) {
                out_ << "! open needs a path\n";
                return;
            }
            // The path goes through FullPath before it reaches the planning program.
            app.FileOpen(FullPath(arg));
            if (Err().Number == 0) ShowActive();
        } else if (command == "save") {
            if (!NeedsPlan()) return;
            app.FileSave();
            if (Err().Number == 0) ShowActive();
        } else if (command == "saveas") {
            if (!NeedsPlan()) return;
            if (arg.empty()) {
                out_ << "! saveas needs a path\n";
                return;
            }
            app.FileSaveAs(FullPath(arg));
            if (Err().Number == 0) ShowActive();
        } else if (command == "close") {
            CloseActive();
        } else if (command == "plans") {
            msp::Projects plans = app.Projects();
            std::string active = plans.Count() > 0 ? app.ActiveProject().Name() : std::string();
            for (int32_t i = 1; i <= plans.Count(); ++i) {
                msp::Project plan = plans.Item(i);
                out_ << (plan.Name() == active ? "* " : "  ") << plan.Name() << "  " << plan.FullName()
                     << (plan.Saved() ? "" : " (not saved)") << "\n";
            }
        } else if (command == "activate") {
            app.WindowActivate(arg);
            if (Err().Number == 0) ShowActive();
        } else if (command == "view") {
            if (!NeedsPlan()) return;
            if (arg.empty()) {
                out_ << "! view needs a view name\n";
                return;
            }
            app.ViewApply(arg, true);
            if (Err().Number == 0) out_ << "View: " << app.ActiveProject().CurrentView() << "\n";
        } else if (command == "outline") {
            if (NeedsPlan()) PrintOutline(app.ActiveProject(), out_);
        } else if (command == "task") {
            if (!NeedsPlan()) return;
            // A word atoi cannot read becomes row 0; a blank row gives no task and no error, which
            // is told apart from a failed lookup by Err().
            msp::Task task = app.ActiveProject().Tasks().Item(std::atoi(arg.c_str()));
            if (task)
                PrintTask(task, out_);
            else if (Err().Number == 0)
                out_ << "! row " << arg << " is blank\n";
        } else if (command == "select") {
            if (!NeedsPlan()) return;
            app.SelectRow(std::atoi(arg.c_str()), false);
            msp::Task task = app.ActiveCell().Task();
            // The active cell follows the selected row; a blank row gives no task, shown as
            // "(blank)".
            if (Err().Number == 0) out_ << "row " << arg << ": " << (task ? task.Name() : "(blank)") << "\n";
        } else if (command == "add") {
            if (!NeedsPlan()) return;
            std::optional<int32_t> before;
            // BEFORE, when given, is the row the new task is inserted before.
            if (words.size() > 2) before = std::atoi(words[2].c_str());
            msp::Task task = app.ActiveProject().Tasks().Add(arg, before);
            if (task) out_ << "Added task " << task.Id() << "\n";
        } else if (command == "set") {
            if (!NeedsPlan()) return;
            if (words.size() < 4) {
                out_ << "! set needs a task id, a field and a value\n";
                return;
            }
            msp::Task task = app.ActiveProject().Tasks().Item(std::atoi(arg.c_str()));
            // Only true and false, in any case, become booleans; any other value goes in as its
            // original text for the program to convert.
            const std::string value = Lower(words[3]);
            if (!task) {
                if (Err().Number == 0) out_ << "! row " << arg << " is blank\n";
                return;
            }
            task.SetField(words[2], value == "true" || value == "false" ? automation::Variant(value == "true")
                                                                        : automation::Variant(words[3]));
            if (Err().Number != 0) return;
            // What the program made of the value (a date's time of day, a duration in minutes).
            const automation::Variant stored = task.GetField(words[2]);
            if (Err().Number == 0)
                out_ << "Task " << task.Id() << " " << forms::Quote(task.Name()) << ": " << words[2] << " "
                     << FieldText(stored) << "\n";
        } else if (command == "indent" || command == "outdent") {
            if (!NeedsPlan()) return;
            msp::Task task = app.ActiveProject().Tasks().Item(std::atoi(arg.c_str()));
            // A row with no task is passed over without a message here, unlike collapse and
            // expand.
            if (task && command == "indent") task.OutlineIndent();
            if (task && command == "outdent") task.OutlineOutdent();
        } else if (command == "collapse" || command == "expand") {
            if (!NeedsPlan()) return;
            msp::Task task = app.ActiveProject().Tasks().Item(std::atoi(arg.c_str()));
            if (task && command == "collapse") task.OutlineHideSubTasks();
            if (task && command == "expand") task.OutlineShowSubTasks();
            if (!task && Err().Number == 0) out_ << "! row " << arg << " is blank\n";
        } else if (command == "assign" || command == "unassign") {
            if (!NeedsPlan()) return;
            if (words.size() < 3) {
                out_ << "! " << command << " needs a task id and a resource name\n";
                return;
            }
            // The task's row is selected first, because ResourceAssignment acts on the selected
            // task.
            app.SelectRow(std::atoi(arg.c_str()), false);
            if (command == "unassign")
                app.ResourceAssignment(words[2], msp::pjRemove);
            else if (words.size() > 3)
                app.ResourceAssignment(words[2], msp::pjReplace, words[3]);
            else
                app.ResourceAssignment(words[2], msp::pjAssign);
        } else if (command == "dump") {
            if (NeedsPlan()) DumpPlan(app.ActiveProject(), out_);
        } else {
            out_ << "! unknown command " << words[0] << " (help lists them)\n";
        }
    }

    // Hidden controls are skipped but keep their numbers, so the list may show 1, 3; a popup's
    // items follow it, indented three more spaces and numbered like 5.1.
    void ListControls(const msp::CommandBarControls& controls, const std::string& prefix, int depth) {
        for (int32_t i = 1; i <= controls.Count(); ++i) {
            msp::CommandBarControl control = controls.Item(i);
            if (!control.Visible()) continue;
            const std::string number = prefix + std::to_string(i);
            std::string line =
                std::string(static_cast<size_t>(2 + 3 * depth), ' ') + number + "  " + control.Caption();
            if (control.Type() == msp::msoControlPopup) line += "  >";
            if (!control.OnAction().empty()) line += "  [" + control.OnAction() + "]";
            if (!control.Enabled()) line += "  (disabled)";
            out_ << line << "\n";
            if (control.Type() == msp::msoControlPopup)
                ListControls(control.Controls(), number + ".", depth + 1);
        }
    }

    void Menu(const std::vector<std::string>& words) {
        std::string barName = "File";
        std::vector<int32_t> path;
        // A word that is an item number sets the path, the last one winning; any other word names
        // the bar, so "menu 5 Tools" and "menu Tools 5" are alike.
        for (size_t i = 1; i < words.size(); ++i) {
            if (std::vector<int32_t> item = ItemPath(words[i]); !item.empty())
                path = item;
            else
                barName = words[i];
        }
        msp::CommandBar bar = host_.app().CommandBars(barName);
        if (!bar) {
            Err().Clear();
            out_ << "! no such command bar " << barName << " (bars lists them)\n";
            return;
        }
        if (path.empty()) {
            out_ << bar.Name() << "\n";
            ListControls(bar.Controls(), "", 0);
            return;
        }
        // A number that names nothing shown, at any level, is said to be none.
        auto none = [&] {
            Err().Clear();
            std::string number;
            for (int32_t index : path)
                number += (number.empty() ? "" : ".") + std::to_string(index);
            if (Lower(words[0]) == "toolbar")
                out_ << "! no such toolbar button " << number << " (toolbar lists them)\n";
            else
                out_ << "! no such menu item " << number << " (menu lists them)\n";
        };
        msp::CommandBarControls controls = bar.Controls();
        msp::CommandBarControl control;
        // Every level but the last must be a popup; a number past the items or naming a hidden one
        // reports none, e.g. 5.9 when File item 5 holds three items.
        for (size_t level = 0; level < path.size(); ++level) {
            if (level > 0 && control.Type() != msp::msoControlPopup) return none();
            control = controls.Item(path[level]); // fails (and is nothing) past the bar's items
            if (!control || !control.Visible()) return none();
            controls = control.Controls();
        }
        // The control found at the path's end is chosen; a popup there only has its items listed.
        Choose(control);
    }

    void Choose(const msp::CommandBarControl& control) {
        if (!control.Enabled()) {
            out_ << "! " << Plain(control.Caption()) << " is disabled\n";
            return;
        }
        if (control.Type() == msp::msoControlPopup) {
            ListControls(control.Controls(), "", 0);
            return;
        }
        // A control with an action runs its macro; only controls without one are matched by
        // caption to the built-in commands below.
        if (!control.OnAction().empty()) {
            host_.RunMacro(control.OnAction());
            return;
        }
        msp::Application& app = host_.app();
        const std::string item = Plain(control.Caption());
        if (item == "New") {
            host_.NewPlan();
            ShowActive();
        } else if (item == "Open") {
            std::optional<std::string> path = forms::AskText("Open", kHostTitle);
            // A cancelled or empty answer does nothing.
            if (!path || path->empty()) return;
            app.FileOpen(FullPath(*path));
            if (Err().Number == 0) ShowActive();
        } else if (item == "Close") {
            CloseActive();
        } else if (item == "Save") {
            if (!NeedsPlan()) return;
            app.FileSave();
            if (Err().Number == 0) ShowActive();
        } else if (item == "Save As") {
            if (!NeedsPlan()) return;
            std::optional<std::string> path = forms::AskText(forms::SaveAsPrompt, kHostTitle);
            if (!path || path->empty()) return;
            app.FileSaveAs(FullPath(*path));
            if (Err().Number == 0) ShowActive();
        } else if (item == "Exit") {
            // As with quit, the session ends only when every plan was settled.
            quit_ = Leave();
        } else {
            out_ << "! " << item << " is not available here\n";
        }
    }

    // Keyed by folder and name and holding the bytes last kept, so a plan is kept again only when
    // its bytes changed.
    std::map<std::string, std::string> kept_; // plan -> what was kept of it
    Host& host_;
    std::istream& in_;
    std::ostream& out_;
    bool quit_ = false;
    bool notAsAsked_ = false; // the input ended with changes no one could be asked about
};

} // namespace

void PrintBanner(Host& host, std::ostream& out) {
    msp::Application& app = host.app();
    out << "winproj: " << kHostTitle << " " << app.Version() << ", user-interface language "
        << app.UILanguage() << ", program folder " << app.Path() << "\n";
}

int RunConsole(Host& host, std::istream& in, std::ostream& out) {
    // Each call builds a new Console, so the kept plans and the quit state do not carry over
    // between sessions.
    return Console(host, in, out).Run();
}

} // namespace winproj
