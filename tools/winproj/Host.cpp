#include "tools/winproj/Host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "dataobjects/ClassRegistration.h"
#include "integration/budget/BudgetJournal.h"
#include "integration/budget/KovaBudgetLineTasks.h"
#include "integration/budget/KovaUpdateBudgetSchedule.h"
#include "integration/budget/frmSaveBaseline.h"
#include "integration/budget/frmSyncOptions.h"
#include "integration/budgetdialogs/frmKovabdglines.h"
#include "integration/budgetdialogs/frmKovabdgview.h"
#include "integration/chargestructure/frmKovaChargeElements.h"
#include "integration/connect/ConnectRun.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/KovaMSP.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Error.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/UserDriver.h"
#include "platform/msproject/Model.h"
#include "platform/middleware/Database.h"
#include "platform/middleware/Registration.h"
#include "platform/os/Process.h"
#include "platform/os/ServerRegistration.h"
#include "platform/os/WriteTargets.h"
#include "tools/winproj/Signals.h"

namespace winproj {

namespace automation = platform::automation;
namespace forms = platform::forms;
namespace msp = platform::msproject;
using automation::Err;

namespace {

void HostLine(const std::string& line) {
    forms::UserDriver* user = forms::CurrentUser();
    if (!user) return;
    user->transcript().Add(line);
    user->Recorded(forms::TranscriptKind::Note, line);
}

std::string CommandProgId() {
    return std::string(kServerReference) + "." + kCommandClass;
}

// The reference of the global macro project with that name, or Nothing.
msp::Reference FindReference(const msp::VBProject& global, const std::string& name, bool exactCase) {
    msp::References references = global.References();
    for (int32_t i = 1; i <= references.Count(); ++i) {
        msp::Reference reference = references.Item(i);
        if (!reference) continue;
        std::string found = reference.Name();
        if (exactCase ? found == name : automation::NamesEqual(found, name)) return reference;
    }
    return {};
}

} // namespace

bool MakeServerClassesCreatable() {
    const std::string server = platform::os::RegisteredServerPath(Grantry::kKovaMSPProgId);
    if (server.empty()) return false;
    // Only the class registry of this process: the machine's registration is kova-setup's business.
    automation::RegisterClass({Grantry::kKovaMSPProgId, Grantry::kKovaMSPClassId,
                               Grantry::kKovaMSPInterfaceId,
                               [] { return automation::MakeObject<Grantry::KovaMSP>(); }, server});
    // The server loads the data library, which reaches the ERP's client components on this machine.
    platform::middleware::RegisterMiddleware();
    KovaDataObjects::RegisterKovaDataObjects();
    // The server's commands show their dialogs from the modules that build them.
    Grantry::InstallConnectDialog();
    Grantry::InstallBudgetLineTasks();
    Grantry::InstallSyncOptionsDialog();
    Grantry::InstallBudgetScheduleRun();
    Grantry::InstallBudgetJournal();
    Grantry::InstallSaveBaselineDialog();
    Grantry::InstallChargeElementDialog();
    Grantry::InstallBudgetLineDialog();
    Grantry::InstallBudgetLineBrowser();
    return true;
}

// A plan name beginning "<>" names a plan on the project server, not a file of this machine.
bool IsServerPlanName(const std::string& path) {
    return path.rfind("<>", 0) == 0;
}

std::string FullPath(const std::string& path) {
    if (path.empty() || IsServerPlanName(path)) return path;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

namespace {

// Creates `file` with `bytes` unless a file of that name is there; errno tells why not.
bool WriteNewFile(const std::filesystem::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool whole = done == bytes.size() && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (whole) return true;
    ::unlink(file.c_str()); // a part of the plan is no copy of it
    errno = error ? error : EIO;
    return false;
}

// `text` cut to at most `bytes` bytes, never inside a character.
std::string CutUtf8(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return text.substr(0, bytes);
}

} // namespace

std::string KeepPlanCopy(const std::string& planName, const std::string& planFolder, const std::string& bytes,
                         std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> folders;
    if (planFolder.empty() || planFolder.front() == '<')
        folders.push_back(fs::current_path(ec));
    else
        folders.push_back(planFolder);
    if (const char* home = std::getenv("HOME"); home && *home) folders.push_back(home);
    std::string stem = fs::path(planName).stem().string();
    std::string extension = fs::path(planName).extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".mpp") stem = planName;
    constexpr size_t kLongestTail = sizeof(".unsaved-999.mpp") - 1;
    error.clear();
    for (const fs::path& folder : folders) {
        std::string base = stem;
        for (int n = 1; n <= 999; ++n) {
            const fs::path copy = folder / (base + (n == 1 ? std::string(".unsaved") : ".unsaved-" + std::to_string(n)) + ".mpp");
            if (const std::string why = platform::os::RefusedWriteTarget(copy, platform::os::FileWriter::KeptCopy);
                !why.empty()) {
                error = copy.string() + ": " + why;
                continue;
            }
            if (WriteNewFile(copy, bytes)) return copy.string();
            if (errno == EEXIST) continue;
            if (errno == ENAMETOOLONG && base.size() + kLongestTail > NAME_MAX) {
                // The plan's name is near the limit of a file name: the copy's is made to fit.
                base = CutUtf8(stem, NAME_MAX - kLongestTail);
                n = 0;
                continue;
            }
            error = copy.string() + ": " + std::strerror(errno);
            break; // this folder cannot take it
        }
    }
    if (error.empty()) error = "no free name is left";
    return {};
}

std::string PlanBytes(const msp::Project& plan) {
    const auto& data = msp::detail::Access::Data(plan);
    return data ? msp::detail::SerializePlan(*data) : std::string();
}

Host::Host() = default;

Host::~Host() {
    Grantry::BeforeJournalStep() = nullptr;
    platform::middleware::BeforeWrite() = nullptr;
    Quit();
    if (noticeSet_) platform::os::SetLogViewerNotice(previousNotice_);
}

std::string Host::Quit() {
    if (!app_) return {};
    Err().Clear();
    msp::QuitApplication();
    app_.reset();
    std::string problem = Err().Number != 0 ? Err().Description : std::string();
    Err().Clear();
    return problem;
}

bool Host::Start(const MachineSettings& settings) {
    msp::ApplicationOptions options;
    options.uiLanguage = settings.uiLanguage;
    options.version = settings.version;
    options.saveAsPrompt = [](const msp::Project&) -> std::optional<std::string> {
        std::optional<std::string> answer = forms::AskText(forms::SaveAsPrompt, kHostTitle);
        if (!answer || answer->empty()) return std::nullopt;
        return FullPath(*answer);
    };
    options.alertPrompt = [](const std::string& message) {
        return forms::MsgBox(message, forms::vbOKCancel + forms::vbExclamation, kHostTitle) == forms::vbOK;
    };
    // A Save As over a file that is not the plan's own asks first; No keeps the file and says so.
    options.replacePrompt = [](const msp::Project& plan, const std::string& file) {
        const std::string name = plan.Name();
        Err().Clear();
        const bool replace = forms::MsgBox("The file \"" + file + "\" already exists. Do you want to replace it?",
                                           forms::vbYesNo + forms::vbExclamation + forms::vbDefaultButton2, kHostTitle) == forms::vbYes;
        if (!replace) HostLine(file + " is kept as it was: " + name + " is not saved");
        return replace;
    };
    options.projectActivated = [this](const msp::Project& plan) { PlanActivated(plan); };
    // A command that a signal cancelled before its first write to Kova goes no further than its next one,
    // nor writes the plan's file.
    // One that wrote all the same (not every write to Kova is a journaled step) is cut off there.
    auto endCancelled = [this] {
        if (!CommandCancelled() || macroDepth_ == 0) return;
        if (CommandWroteToKova()) CutOffCommand();
        EndCancelledCommand(lastMacro_);
    };
    Grantry::BeforeJournalStep() = endCancelled;
    platform::middleware::BeforeWrite() = endCancelled;
    options.beforeSave = [this, endCancelled] {
        endCancelled();
        // A save the command itself makes: a signal after it no longer finds the plans as before it.
        if (macroDepth_ > 0 && !closing_) savedInCommand_ = true;
    };
    // Yes to "view it now" with nothing to show the log would do nothing without a word.
    previousNotice_ = platform::os::SetLogViewerNotice([](const std::string& path, const std::string& reason) {
        HostLine("the log " + path + " is not shown: " + reason);
    });
    noticeSet_ = true;
    Err().Clear();
    app_ = msp::StartApplication(options);
    if (!app_ || !app_->Running()) {
        if (Err().Number == 0) Err().Raise(automation::errors::CantCreateObject);
        app_.reset();
        return false;
    }
    return true;
}

// Whether a plan name stands for something already there, read as the planning program reads it: the
// name as typed, or, for a name without an extension, its ".mpp" file. Whatever is there (a plan, a file
// that is none, a folder) is opened or refused, never written over.
bool PlanNameTaken(const std::string& full) {
    const size_t cut = full.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : full.substr(0, cut);
    const std::string name = cut == std::string::npos ? full : full.substr(cut + 1);
    std::error_code ec;
    if (std::filesystem::exists(msp::detail::StoragePath(folder, name), ec)) return true;
    if (name.find('.') != std::string::npos) return false;
    return std::filesystem::exists(msp::detail::StoragePath(folder, name + ".mpp"), ec);
}

bool Host::OpenPlan(const std::string& path) {
    const std::string full = FullPath(path);
    Err().Clear();
    if (PlanNameTaken(full)) {
        app_->FileOpen(full);
    } else {
        // A plan that is not there yet is made, here or on the server, and saved at once.
        app_->FileNew(false);
        app_->FileSaveAs(full);
    }
    return Err().Number == 0;
}

void Host::NewPlan() {
    app_->FileNew(false);
}

bool Host::HasActivationCode() const {
    msp::VBProject global = app_->VBE().VBProjects(1);
    msp::CodeModule code = global.VBComponents().Item(1).CodeModule();
    const int32_t lines = code.ProcCountLines(kActivationProcedure, msp::vbext_pk_Proc);
    // The installed code compares the reference's name as it is written.
    const bool present = Err().Number == 0 && lines > 0 && FindReference(global, kServerReference, true);
    Err().Clear();
    return present;
}

bool Host::SavePlan(msp::Project plan, const std::string& path) {
    Err().Clear();
    msp::Project active = app_->ActiveProject();
    Err().Clear();
    closing_ = true;
    plan.Activate();
    if (Err().Number == 0) {
        if (path.empty())
            app_->FileSave();
        else
            app_->FileSaveAs(path);
    }
    const automation::ErrObject outcome = Err();
    Err().Clear();
    if (active && active != plan) active.Activate();
    closing_ = false;
    Err() = outcome;
    return Err().Number == 0 && plan.Saved();
}

void Host::PlanActivated(const msp::Project& plan) {
    if (closing_) return;
    HostLine("activate " + forms::Quote(plan.Name()));
    // The activation code's own macro does not start it again, and whatever it does, the call that
    // activated the plan sees its own outcome only.
    if (activating_) return;
    const automation::ErrObject outer = Err();
    Err().Clear();
    if (HasActivationCode()) {
        activating_ = true;
        RunMacro(kActivationMacro);
        activating_ = false;
    }
    Err() = outer;
}

bool Host::RunMacro(const std::string& name) {
    // The program is ending on a signal: no command starts any more.
    if (EndingSignal() != 0) return false;
    HostLine("run " + name);
    if (macroDepth_ == 0) {
        KeepPromptState();
        lastMacro_ = name;
        savedInCommand_ = false;
    }
    ++macroDepth_;
    MacroRunning(true);
    Grantry::CrashPoint("run:" + name); // a test stops a command here, before it has done anything
    Err().Clear();
    std::string failure;
    if (!FindReference(app_->VBE().VBProjects(1), kServerReference, false)) {
        failure = "Compile error in macro " + name +
                  ":\r\n\r\nThe global macro project has no reference named \"" + kServerReference +
                  "\", so the class " + CommandProgId() +
                  " is not defined. Install the integration into the global template first.";
    } else {
        Err().Clear();
        automation::Object command = automation::CreateObject(CommandProgId());
        if (Err().Number == 0) forms::RunUntilEnd([&] { automation::Call(command, name); });
        if (Err().Number != 0)
            failure = "Run-time error '" + std::to_string(Err().Number) + "' in macro " + name + ":\r\n\r\n" +
                      Err().Description;
        command.Release();
    }
    --macroDepth_;
    // Cancelled by a signal and no write to Kova made: the plans go as they were at the prompt.
    // One that wrote to Kova after the signal has done its work: the program ends as at the prompt.
    // One that saved the plan has done its work too: what it saved is kept, and the program says so.
    if (macroDepth_ == 0 && CommandCancelled() && !CommandWroteToKova()) {
        if (!savedInCommand_) EndCancelledCommand(name);
        std::ostream& err = err_ ? *err_ : std::cerr;
        err << "winproj: " << SignalName(EndingSignal()) << " came after " << name
            << " had saved the plan: the plan's file holds what the command saved, and the command went no further\n";
        err.flush();
    }
    MacroRunning(macroDepth_ > 0);
    if (macroDepth_ == 0) atPrompt_.clear();
    Err().Clear();
    // Forms unloaded by the macro are freed once no handler of any macro is running any more.
    if (macroDepth_ == 0) forms::ReleaseUnloadedForms();
    if (failure.empty()) return true;
    MacroFailed(failure);
    return false;
}

void Host::KeepPromptState() {
    atPrompt_.clear();
    msp::Projects plans = app_->Projects();
    for (int32_t i = 1; i <= plans.Count(); ++i) {
        msp::Project plan = plans.Item(i);
        if (!plan || plan.Saved()) continue; // its file is as it is
        atPrompt_.push_back({plan.Name(), plan.Path(), PlanBytes(plan)});
    }
    Err().Clear();
}

void Host::EndCancelledCommand(const std::string& macro) {
    std::ostream& out = out_ ? *out_ : std::cout;
    std::ostream& err = err_ ? *err_ : std::cerr;
    const std::string why = "winproj was ended by " + SignalName(EndingSignal());
    for (const PromptPlan& plan : atPrompt_) {
        std::string failure;
        const std::string copy = KeepPlanCopy(plan.name, plan.folder, plan.bytes, failure);
        if (!copy.empty())
            out << "! " << why << ": the changes to " << plan.name << " are kept in " << copy
                << (plan.folder.empty() ? "" : "; the plan's own file is as it was last saved") << "\n";
        else
            out << "! " << why << ", and the changes to " << plan.name << " could not be kept: " << failure << "\n";
    }
    err << "winproj: ended by " << SignalName(EndingSignal()) << " while " << macro
        << " ran, before it wrote to Kova: the command was cancelled and the plans are kept as they were before it"
        << "\n";
    out.flush();
    err.flush();
    platform::msproject::ReleasePlansNow();
    ::_exit(128 + EndingSignal());
}

void Host::MacroFailed(const std::string& text) {
    ++macroFailures_;
    forms::MsgBox(text, forms::vbCritical, kMacroErrorTitle);
    Err().Clear();
}

} // namespace winproj
