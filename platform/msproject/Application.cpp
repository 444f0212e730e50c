/*
 * Implements the Project application object over an AppState that it shares with the handles it
 * hands out. It starts and quits the one running instance, creates, opens, saves and closes plans,
 * and serves the option properties and a late-bound member table. Each public method runs its work
 * inside Guard, and most fail with kServerGone once the program has stopped. Files are opened and
 * saved through a PlanHold taken on the file: a file another instance holds opens read-only and is
 * not saved over. Successful saves write the global template afterwards, and failed ones are
 * counted.
 */
#include "platform/msproject/Application.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/automation/ClassRegistry.h"
#include "platform/msproject/Model.h"
#include "platform/os/KovaHome.h"
#include "platform/os/Locale.h"
#include "platform/os/WriteTargets.h"

namespace platform::msproject {

using namespace detail;
using automation::Arg;
using automation::CallArgs;
using automation::CallKind;
using automation::MemberTable;
using automation::Variant;

namespace {

// Guards g_running; StartApplication, QuitApplication and RunningApplication all take it.
std::mutex g_lock;
std::shared_ptr<Application> g_running;

// "C:/x/Plan.mpp" -> ("C:/x", "Plan.mpp"); "Plan" -> ("", "Plan")
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    // Either separator counts, and the last one splits, so "C:\x/Plan" gives ("C:\x", "Plan").
    size_t at = path.find_last_of("/\\");
    if (at == std::string::npos) return {"", path};
    return {path.substr(0, at), path.substr(at + 1)};
}

std::string WithExtension(const std::string& name) {
    // Any dot counts as an extension: "Plan.v2" is kept as it is, and "Plan" becomes "Plan.mpp".
    if (name.find('.') == std::string::npos) return name + ".mpp";
    return name;
}

void WritePlan(PlanData& p, const std::filesystem::path& file) {
    // The beforeSave hook runs before anything is checked or written, even when the save then
    // fails.
    if (p.app && p.app->beforeSave) p.app->beforeSave();
    std::error_code ec;
    if (!file.parent_path().empty()) {
        // Missing directories are created only for a folder written with a leading '<'; for any
        // other folder, a missing parent fails the save.
        if (!p.folder.empty() && p.folder.front() == '<')
            std::filesystem::create_directories(file.parent_path(), ec);
        if (!std::filesystem::is_directory(file.parent_path()))
            Fail(kAppError, "The folder " + file.parent_path().string() + " does not exist.");
    }
    if (!os::WriteFileAtomically(file, SerializePlan(p))) {
        // errno is read at once after the failed write, before building the message can change it.
        const int error = errno;
        Fail(kAppError, "The file \"" + file.string() + "\" could not be saved (" + std::strerror(error) + ").");
    }
}

} // namespace

// ---------------------------------------------------------------- life cycle

Application::Application(const ApplicationOptions& o) : state_(std::make_shared<AppState>()) {
    auto& s = *state_;
    // self lets the shared state reach this object; the destructor clears it.
    s.self = this;
    s.programFolder = os::KovaPath("msproject", true);
    s.uiLanguage = o.uiLanguage;
    s.version = o.version;
    s.alerts = o.alerts;
    // An empty option takes the system locale's value, and a decimal separator that is still empty
    // falls back to ".".
    s.decimalSeparator = o.decimalSeparator.empty() ? os::LocaleDecimalSeparator() : o.decimalSeparator;
    s.am = o.amDesignator.empty() ? os::LocaleAmDesignator() : o.amDesignator;
    s.pm = o.pmDesignator.empty() ? os::LocalePmDesignator() : o.pmDesignator;
    if (s.decimalSeparator.empty()) s.decimalSeparator = ".";
    if (o.saveAsPrompt) {
        auto prompt = o.saveAsPrompt;
        // The prompts and hooks receive a Project handle made with shared_from_this, so the plan
        // must be owned by a shared_ptr when they run.
        s.saveAsPrompt = [prompt](PlanData& p) { return prompt(MakeHandle<Project>(p.shared_from_this())); };
    }
    s.alertPrompt = o.alertPrompt;
    s.beforeSave = o.beforeSave;
    if (o.replacePrompt) {
        auto prompt = o.replacePrompt;
        s.replacePrompt = [prompt](PlanData& p, const std::string& file) {
            return prompt(MakeHandle<Project>(p.shared_from_this()), file);
        };
    }
    if (o.projectActivated) {
        auto hook = o.projectActivated;
        s.projectActivated = [hook](PlanData& p) { hook(MakeHandle<Project>(p.shared_from_this())); };
    }
    Guard([&] {
        try {
            s.LoadGlobal();
        } catch (...) {
            // Without the global template, the state is marked not running and the error is thrown
            // again, so the constructor fails.
            s.running = false; // without its global template the program does not start
            throw;
        }
    });
}

Application::~Application() {
    // Handles may outlive the program: what they point into is marked gone.
    state_->running = false;
    state_->self = nullptr;
    for (auto& p : state_->plans) {
        // Each plan is marked deleted and cut off from the application, so handles that outlive it
        // see the plan as gone.
        p->deleted = true;
        p->app = nullptr;
    }
    state_->plans.clear();
    state_->active.reset();
}

void RegisterApplicationClass() {
    automation::ClassInfo info;
    info.progId = kApplicationProgID;
    info.classId = "{5B1C7E2A-3D94-4F0B-A6E1-7C2D9B40E513}";
    info.interfaceId = "{5B1C7E2B-3D94-4F0B-A6E1-7C2D9B40E513}";
    // The factory hands back the running instance rather than starting one; with none running, it
    // gives an empty Object.
    info.factory = [] {
        auto app = RunningApplication();
        return app ? automation::Object(std::static_pointer_cast<automation::Dispatch>(app))
                   : automation::Object();
    };
    automation::RegisterClass(std::move(info));
}

std::shared_ptr<Application> StartApplication(const ApplicationOptions& options) {
    // Only one application runs: an earlier one quits without saving before the new one is built,
    // and the class is registered anew on each start.
    QuitApplication();
    RegisterApplicationClass();
    auto app = std::make_shared<Application>(options);
    std::lock_guard g(g_lock);
    g_running = app;
    return app;
}

void QuitApplication() {
    std::shared_ptr<Application> app = RunningApplication();
    if (app) app->Quit(pjDoNotSave);
    std::lock_guard g(g_lock);
    // g_running is reset only if it still holds the instance that was quit, so an instance started
    // in the meantime is kept.
    if (g_running == app) g_running.reset();
}

std::shared_ptr<Application> RunningApplication() {
    std::lock_guard g(g_lock);
    // An instance that has stopped running is dropped here, so callers are never handed a quit
    // application.
    if (g_running && !g_running->Running()) g_running.reset();
    return g_running;
}

void ReleasePlansNow() noexcept {
    PlanHold::RemoveMarksNow();
}

bool Application::Running() const {
    return state_->running;
}

std::vector<std::string> Application::StartNotices() const {
    return state_->notices;
}

// ---------------------------------------------------------------- plans and files

Projects Application::Projects() const {
    return Guard([&] {
        if (!state_->running) Fail(kServerGone, "The remote server machine does not exist or is unavailable");
        return MakeHandle<platform::msproject::Projects>(state_);
    });
}

Project Application::ActiveProject() const {
    return Guard([&] { return MakeHandle<Project>(state_->Active().shared_from_this()); });
}

void Application::FileNew(bool) {
    Guard([&] {
        auto& s = *state_;
        if (!s.running) Fail(kServerGone, "The remote server machine does not exist or is unavailable");
        auto p = NewPlan(&s);
        // New names count up over the whole run: the third new plan is Project3, even after the
        // first two were closed.
        p->name = "Project" + std::to_string(++s.newPlanCounter);
        p->windowNumber = ++s.windowCounter;
        s.plans.push_back(p);
        s.Activate(p);
    });
}

void Application::FileOpen(const std::string& Name, bool) {
    Guard([&] {
        auto& s = *state_;
        if (!s.running) Fail(kServerGone, "The remote server machine does not exist or is unavailable");
        auto [folder, name] = SplitPath(Name);
        auto file = StoragePath(folder, name);
        std::error_code ec;
        // A dotless name that is not found as given is tried again with .mpp. A name with a dot is
        // never changed.
        if (!std::filesystem::is_regular_file(file, ec) && name.find('.') == std::string::npos) {
            name = WithExtension(name);
            file = StoragePath(folder, name);
        }
        // A file that is already open is activated instead of being read a second time. equivalent
        // compares the files themselves, so two spellings of one path match.
        for (const auto& p : s.plans)
            if (!p->file.empty() && std::filesystem::equivalent(p->file, file, ec)) {
                s.Activate(p);
                return;
            }
        if (!std::filesystem::is_regular_file(file, ec))
            Fail(kAppError, "The file \"" + Name + "\" was not found.");
        // Taken for writing before it is read: whoever takes it first reads it for writing, the others
        // read it as it is then.
        PlanHold hold;
        // The hold is taken before reading. If the take fails, the file is still read, and then
        // opened read-only or refused below.
        const bool taken = hold.Take(file);
        std::string text;
        if (!os::ReadWholeFile(file, text)) Fail(kAppError, "The file \"" + Name + "\" was not found.");
        auto p = NewPlan(&s);
        DeserializePlan(*p, text, file.string());
        p->name = name;
        p->folder = folder;
        p->file = file;
        p->saved = true;
        if (!taken) {
            const std::string why = hold.Problem().empty() ? "is in use by another user or program"
                                                           : "cannot be taken for writing: " + hold.Problem();
            // If the user declines the alert, the open fails with an error; if the user accepts,
            // the plan opens read-only.
            if (!s.Alert("\"" + name + "\" " + why + ". It opens read-only: save your changes under another name."))
                Fail(kAppError, "The file \"" + Name + "\" is in use and was not opened.");
            p->readOnly = true;
        }
        // The hold moves into the plan only after the read and DeserializePlan have succeeded.
        p->hold = std::move(hold);
        // A current view that neither the plan nor the global template knows falls back to "Gantt
        // Chart".
        if (!FindView(p->items, p->currentView) && !FindView(s.global, p->currentView))
            p->currentView = "Gantt Chart";
        p->windowNumber = ++s.windowCounter;
        s.plans.push_back(p);
        s.Activate(p);
    });
}

namespace {

// Saves the plan under `path`. A file there that is not the plan's own is replaced only when the user
// says so (always asked for an answer of the Save As dialog, `asked`; for FileSaveAs while Alerts are
// on); No leaves the plan unsaved, without an error. False when it was not saved for that No.
bool SaveTo(AppState& s, PlanData& p, const std::string& path, bool asked = false) {
    auto [folder, name] = SplitPath(path);
    // Checked before the extension is added, so a path ending in a separator, such as "C:/x/", is
    // refused instead of being saved as ".mpp".
    if (name.empty()) Fail(kAppError, "The file name is not valid.");
    name = WithExtension(name);
    auto file = StoragePath(folder, name);
    std::error_code ec;
    // A target that does not exist yet is never the plan's own file, since equivalent then reports
    // false and sets ec.
    const bool ownFile = !p.file.empty() && std::filesystem::equivalent(p.file, file, ec);
    if (p.readOnly && ownFile)
        Fail(kAppError, "\"" + p.name + "\" is open read-only: save it under another name.");
    // Never over a plan's lock mark, journal or log, nor a file of the machine folder, whatever is answered.
    if (!ownFile) {
        std::vector<std::filesystem::path> open;
        for (const auto& q : s.plans)
            if (!q->file.empty()) open.push_back(q->file);
        // The write-target check is given the file of every open plan, so a Save As cannot land on
        // another open plan's file.
        if (const std::string why = os::RefusedWriteTarget(file, os::FileWriter::SaveAs, open); !why.empty())
            Fail(kAppError, "The plan cannot be saved as \"" + file.string() + "\": " + why + ".");
    }
    // The question is asked only for a file that differs from the plan's own, exists and is not a
    // directory, and only after a Save As dialog or with alerts on. No returns false with the plan
    // left as it was.
    if (!ownFile && (asked || s.alerts) && s.replacePrompt && std::filesystem::exists(file, ec) &&
        !std::filesystem::is_directory(file, ec)) {
        std::error_code absolute;
        std::filesystem::path shown = std::filesystem::absolute(file, absolute).lexically_normal();
        // The prompt shows the absolute, normalised path, or the path as given when it cannot be
        // made absolute.
        if (!s.replacePrompt(p, absolute ? file.string() : shown.string())) return false;
    }
    // A file that another instance has open is never written over; this plan takes the one it goes to.
    PlanHold hold;
    // A plan saving to a file it already holds keeps its hold. Otherwise a new hold must be taken,
    // and if that fails the save stops before anything is written.
    const bool own = p.hold.Holds(file);
    if (!own && !hold.Take(file))
        Fail(kAppError, "\"" + name + "\" " +
                            (hold.Problem().empty() ? "is in use by another user or program"
                                                    : "cannot be taken for writing: " + hold.Problem()) +
                            ": save the plan under another name.");
    std::string oldFolder = p.folder;
    // The folder is set before writing because WritePlan reads it to decide whether to create
    // directories; it is put back if the write throws.
    p.folder = folder;
    try {
        WritePlan(p, file);
    } catch (...) {
        p.folder = oldFolder;
        throw;
    }
    // Name, file and saved state change only after the write has succeeded.
    p.name = name;
    p.file = file;
    p.saved = true;
    p.readOnly = false;
    // The new hold replaces the plan's old one only when a new one was taken.
    if (!own) p.hold = std::move(hold);
    s.SaveGlobal();
    return true;
}

void SavePlan(AppState& s, PlanData& p) {
    // A plan with no file, or one open read-only, goes through the Save As prompt. Without a
    // prompt, a never-saved plan is left unsaved with no error, and a read-only plan fails.
    if (p.file.empty() || p.readOnly) {
        // Never saved, or open read-only: the Save As dialog; Cancel leaves the plan unsaved without an
        // error.
        if (p.readOnly && !s.saveAsPrompt)
            Fail(kAppError, "\"" + p.name + "\" is open read-only: save it under another name.");
        std::optional<std::string> answer;
        if (s.saveAsPrompt) answer = s.saveAsPrompt(p);
        if (!answer || answer->empty()) return;
        // Passed as asked, so a file already there is offered for replacement even with alerts
        // off.
        SaveTo(s, p, *answer, true);
        return;
    }
    WritePlan(p, p.file);
    p.saved = true;
    s.SaveGlobal();
}

void ClosePlan(AppState& s, const std::shared_ptr<PlanData>& p, int32_t save) {
    // pjSave always saves. pjPromptSave saves only an unsaved plan, with alerts on, when the user
    // answers yes. Any other value closes without saving.
    if (save == pjSave || (save == pjPromptSave && !p->saved && s.alerts &&
                           s.Alert("Do you want to save changes to " + p->name + "?"))) {
        SavePlan(s, *p);
        if (!p->saved) return; // the Save As dialog was cancelled: the plan stays open
    }
    p->deleted = true;
    p->Release();
    // The plan's tasks are marked deleted as well, so task handles see them gone.
    for (auto& t : p->tasks)
        if (t) t->deleted = true;
    std::erase(s.plans, p);
    // When the active plan closes, the last plan in the list becomes active, or none when the list
    // is empty.
    if (s.active == p) s.Activate(s.plans.empty() ? nullptr : s.plans.back());
}

} // namespace

namespace {
// Runs a save, counting it when it fails.
template <class F> void CountedSave(AppState& s, F&& save) {
    try {
        save();
    } catch (const automation::AutomationError& e) {
        // Automation errors and other exceptions are both counted, with their text, and then
        // thrown again unchanged.
        ++s.failedSaves;
        s.lastSaveFailure = e.description;
        throw;
    } catch (const std::exception& e) {
        ++s.failedSaves;
        s.lastSaveFailure = e.what();
        throw;
    }
}
} // namespace

void Application::FileSave() {
    Guard([&] { CountedSave(*state_, [&] { SavePlan(*state_, state_->Active()); }); });
}

void Application::FileSaveAs(const std::string& Name, const std::string& FormatID) {
    Guard([&] {
        auto& p = state_->Active();
        // Only the native format is accepted; an empty FormatID counts as the native format.
        if (!FormatID.empty() && !SameText(FormatID, "MSProject.MPP"))
            Fail(kAppError, "The file format " + FormatID + " is not supported.");
        CountedSave(*state_, [&] { SaveTo(*state_, p, Name); });
    });
}

int32_t Application::FailedSaves() const {
    return state_->failedSaves;
}
std::string Application::LastSaveFailure() const {
    return state_->lastSaveFailure;
}

void Application::FileClose(int32_t Save) {
    Guard([&] {
        state_->Active();
        ClosePlan(*state_, state_->active, Save);
    });
}

void Application::FileCloseAll(int32_t Save) {
    Guard([&] {
        auto& s = *state_;
        if (!s.running) Fail(kServerGone, "The remote server machine does not exist or is unavailable");
        // The list is copied because ClosePlan erases from s.plans. Plans close from last to
        // first, and a plan whose Save As is cancelled stays open without stopping the rest.
        auto plans = s.plans;
        for (auto it = plans.rbegin(); it != plans.rend(); ++it)
            ClosePlan(s, *it, Save);
    });
}

void Application::Quit(int32_t SaveChanges) {
    Guard([&] {
        auto& s = *state_;
        if (!s.running) Fail(kServerGone, "The remote server machine does not exist or is unavailable");
        s.projectActivated = nullptr; // no plan becomes active while the program ends
        auto plans = s.plans;
        for (auto it = plans.rbegin(); it != plans.rend(); ++it) {
            try {
                ClosePlan(s, *it, SaveChanges);
            } catch (const AutomationError&) {
                // Quitting goes on; what could not be saved is lost, as when the program is ended.
            }
            // A plan that failed to save or was not saved is then closed without saving, so none
            // is left open.
            if (!(*it)->deleted) ClosePlan(s, *it, pjDoNotSave);
        }
        // Marked stopped before the global template is written.
        s.running = false;
        s.SaveGlobal();
    });
    state_->running = false;
}

void Application::WindowActivate(const std::string& WindowName) {
    Guard([&] {
        auto& s = *state_;
        if (!s.running) Fail(kServerGone, "The remote server machine does not exist or is unavailable");
        for (const auto& p : s.plans)
            if (SameText(p->name, WindowName) || SameText(p->Title(), WindowName)) {
                s.Activate(p);
                return;
            }
        Fail(kAppError, "There is no window named \"" + WindowName + "\".");
    });
}

// ---------------------------------------------------------------- options

void Application::Alerts(bool Show) {
    state_->alerts = Show;
}
bool Application::DisplayAlerts() const {
    return state_->alerts;
}
std::string Application::Version() const {
    return state_->version;
}
std::string Application::Path() const {
    return Guard([&] { return state_->ProgramFolder().string(); });
}
std::string Application::Name() const {
    return "Microsoft Project";
}
bool Application::Visible() const {
    return state_->visible;
}
void Application::SetVisible(bool v) {
    state_->visible = v;
}
bool Application::MacroVirusProtection() const {
    return state_->macroVirusProtection;
}
void Application::SetMacroVirusProtection(bool v) {
    state_->macroVirusProtection = v;
}
int32_t Application::ShowAssignmentUnitsAs() const {
    return state_->showAssignmentUnitsAs;
}
void Application::SetShowAssignmentUnitsAs(int32_t v) {
    state_->showAssignmentUnitsAs = v;
}
int32_t Application::UILanguage() const {
    return state_->uiLanguage;
}
std::string Application::GlobalTemplatePath() const {
    return Guard([&] { return state_->GlobalTemplateFile().string(); });
}
int32_t Application::AlertsShown() const {
    return state_->alertsShown;
}
int64_t Application::TaskRowsRead() const {
    return state_->taskRowsRead;
}
int64_t Application::ResourceRowsRead() const {
    return state_->resourceRowsRead;
}

// ---------------------------------------------------------------- late binding

Variant Application::Invoke(std::string_view name, CallKind kind, std::span<Arg> args) {
    using A = Application;
    // The table is built on the first call. The PropertyLet entries for Visible and
    // MacroVirusProtection sit beside the getters of the same name. A missing optional argument
    // takes the default written in its entry: pjPromptSave for FileClose, FileCloseAll and Quit,
    // and "MSProject.MPP" for FileSaveAs.
    static const MemberTable<A> members = {
        {"Path", [](A& a, CallArgs&) -> Variant { return a.Path(); }},
        {"Version", [](A& a, CallArgs&) -> Variant { return a.Version(); }},
        {"Name", [](A& a, CallArgs&) -> Variant { return a.Name(); }},
        {"Visible", [](A& a, CallArgs&) -> Variant { return a.Visible(); }},
        {"Visible", CallKind::PropertyLet,
         [](A& a, CallArgs& c) -> Variant {
             a.SetVisible(automation::strict::ToBoolean(c.Value()));
             return {};
         }},
        {"MacroVirusProtection", [](A& a, CallArgs&) -> Variant { return a.MacroVirusProtection(); }},
        {"MacroVirusProtection", CallKind::PropertyLet,
         [](A& a, CallArgs& c) -> Variant {
             a.SetMacroVirusProtection(automation::strict::ToBoolean(c.Value()));
             return {};
         }},
        {"DisplayAlerts", [](A& a, CallArgs&) -> Variant { return a.DisplayAlerts(); }},
        {"Alerts",
         {"Show"},
         [](A& a, CallArgs& c) -> Variant {
             a.Alerts(c.Boolean(0, true));
             return {};
         }},
        {"FileNew",
         {"SummaryInfo"},
         [](A& a, CallArgs& c) -> Variant {
             a.FileNew(c.Boolean(0, true));
             return {};
         }},
        {"FileOpen",
         {"Name", "ReadOnly"},
         [](A& a, CallArgs& c) -> Variant {
             a.FileOpen(c.String(0), c.Boolean(1, false));
             return {};
         }},
        {"FileSave",
         [](A& a, CallArgs&) -> Variant {
             a.FileSave();
             return {};
         }},
        {"FileSaveAs",
         {"Name", "FormatID"},
         [](A& a, CallArgs& c) -> Variant {
             a.FileSaveAs(c.String(0), c.String(1, "MSProject.MPP"));
             return {};
         }},
        {"FileClose",
         {"Save"},
         [](A& a, CallArgs& c) -> Variant {
             a.FileClose(c.Long(0, pjPromptSave));
             return {};
         }},
        {"FileCloseAll",
         {"Save"},
         [](A& a, CallArgs& c) -> Variant {
             a.FileCloseAll(c.Long(0, pjPromptSave));
             return {};
         }},
        {"Quit",
         {"SaveChanges"},
         [](A& a, CallArgs& c) -> Variant {
             a.Quit(c.Long(0, pjPromptSave));
             return {};
         }},
        {"WindowActivate",
         {"WindowName"},
         [](A& a, CallArgs& c) -> Variant {
             a.WindowActivate(c.String(0));
             return {};
         }},
        {"OrganizerMoveItem",
         {"Type", "FileName", "ToFileName", "Name", "Task"},
         [](A& a, CallArgs& c) -> Variant {
             a.OrganizerMoveItem(c.Long(0), c.String(1), c.String(2), c.String(3), c.Boolean(4, true));
             return {};
         }},
        {"OrganizerDeleteItem",
         {"Type", "FileName", "Name", "Task"},
         [](A& a, CallArgs& c) -> Variant {
             a.OrganizerDeleteItem(c.Long(0), c.String(1), c.String(2), c.Boolean(3, true));
             return {};
         }},
    };
    // Members of the typed interface record their own failures; a failure there must reach the
    // late-bound caller as its error, so it is raised again from the record.
    automation::ErrObject before = automation::Err();
    // The record is cleared, so only a failure during this dispatch raises an error; when nothing
    // fails, the caller's earlier record is put back.
    automation::Err().Clear();
    Variant result = members.Dispatch(*this, name, kind, args);
    if (automation::Err().Number != 0) {
        automation::ErrObject e = automation::Err();
        // When a failure is thrown, the earlier record is not restored, and Err still holds the
        // failure.
        throw AutomationError(e.Number, e.Description, e.Source);
    }
    automation::Err() = before;
    return result;
}

} // namespace platform::msproject
