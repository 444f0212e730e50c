#include "integration/core/CommandFrame.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dataobjects/KovaProjectData.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/KovaMSP.h"
#include "integration/core/ProcessState.h"
#include "platform/automation/Error.h"
#include "platform/forms/MsgBox.h"
#include "platform/msproject/MSProject.h"
#include "platform/os/Process.h"
#include "platform/os/SideFile.h"
#include "platform/os/TextFiles.h"
#include "platform/os/WriteTargets.h"

namespace Grantry {

namespace automation = platform::automation;
namespace msp = platform::msproject;
namespace os = platform::os;
using automation::Err;
using namespace platform::forms;

std::function<void()> ShowConnectDialog;

namespace {

constexpr char kCRLF[] = "\r\n";

// A property of the active plan as text; "" (the error state cleared) when it cannot be read.
std::string PropertyText(const char* name) {
    Err().Clear();
    automation::Variant value =
        MSProjectApplication->ActiveProject().CustomDocumentProperties().Item(name).Value();
    std::string text = Err().Number == 0 ? automation::CStr(value) : std::string();
    Err().Clear();
    return text;
}

// A property of the active plan as a 32-bit integer; 0 (cleared) when it cannot be read as one.
int32_t PropertyNumber(const char* name) {
    Err().Clear();
    automation::Variant value =
        MSProjectApplication->ActiveProject().CustomDocumentProperties().Item(name).Value();
    int32_t number = Err().Number == 0 ? automation::CLng(value) : 0;
    if (Err().Number != 0) number = 0;
    Err().Clear();
    return number;
}

// Whether a save can replace `file`: it is not made read-only, and a file can be made beside it, as the
// save does before it replaces the file.
bool FileCanBeReplaced(const std::string& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (folder.empty()) folder = ".";
    std::string probe = (folder / ".save-probe-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool PlanSaved() {
    Err().Clear();
    bool saved = MSProjectApplication->ActiveProject().Saved();
    if (Err().Number != 0) saved = false;
    Err().Clear();
    return saved;
}

} // namespace

bool HasKovaGanttView() {
    Err().Clear();
    if (!MSProjectApplication) {
        Err().Raise(automation::errors::ObjectNotSet);
        return false;
    }
    msp::Project plan = MSProjectApplication->ActiveProject();
    if (Err().Number != 0) return false;
    std::vector<std::string> views = plan.ViewList();
    if (Err().Number != 0) return false;
    for (const std::string& view : views)
        if (view == kKovaGanttView) return true;
    return false;
}

bool RequireOpenPlan() {
    Err().Clear();
    int32_t open = MSProjectApplication ? MSProjectApplication->Projects().Count() : 0;
    if (Err().Number != 0) open = 0;
    Err().Clear();
    if (open != 0) return true;
    MsgBox(kNoPlanMessage, vbOKOnly + vbExclamation, kMessageTitle);
    return false;
}

bool RequireSavablePlan() {
    Err().Clear();
    if (!MSProjectApplication) return false;
    msp::Project plan = MSProjectApplication->ActiveProject();
    const bool readOnly = plan.ReadOnly();
    const std::string file = plan.FullName();
    Err().Clear();
    std::string why;
    std::error_code ec;
    if (readOnly)
        why = kPlanReadOnlyReason;
    else if (!file.empty() && std::filesystem::is_regular_file(file, ec) && !FileCanBeReplaced(file))
        why = kPlanFileNotWritableReason + file;
    if (why.empty()) return true;
    MsgBox(kPlanNotSavableMessage + why + kPlanNotSavableTail, vbOKOnly + vbCritical, kMessageTitle);
    return false;
}

bool RequireKovaGanttView() {
    bool present = HasKovaGanttView();
    Err().Clear();
    if (!present) {
        MsgBox(kViewMissingMessage, vbOKOnly + vbCritical + vbMsgBoxSetForeground, kViewMissingTitle);
        return false;
    }
    MSProjectApplication->ViewApply(kKovaGanttView, true);
    Err().Clear();
    return true;
}

namespace {

// The log this command could not open, "" while its log is written; the log offer skips it.
std::string unwrittenLog;
// The log the door wrote the earlier run's lines to in this command: the command's log of the same file
// goes on after them instead of starting the file anew.
std::string continueDoorLog;
// The journal the door finished in this process and the plan has not been saved since: a later command
// finishes it again (the plan may have been changed in between) and its log goes on after the lines
// the earlier command wrote.
std::string doorJournal;
int32_t failedCommands = 0;
std::string lastCommandFailure;

// Why a log at `path` could not be opened for writing, in words the user can act on; `failure` is what
// the open said.
std::string WhyLogNotWritable(const std::string& path, const std::string& failure) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(path);
    if (fs::is_directory(file, ec)) return "it is a folder";
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return "the file is read-only";
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) return "its folder " + folder.string() + " does not exist";
    return failure;
}

} // namespace

bool OpenLogFile(const std::string& path) {
    Err().Clear();
    // Never over a file that is not the plan's log: its plan, journal or lock mark, the machine's files.
    const std::string refused = os::RefusedWriteTarget(path, os::FileWriter::Log);
    // The plan's log holds what the door finished of an earlier run: the command's own lines follow.
    const bool append = !continueDoorLog.empty() && path == continueDoorLog;
    continueDoorLog.clear();
    if (refused.empty() &&
        os::OpenFile(os::LogFileNumber, path, append ? os::FileMode::Append : os::FileMode::Output)) {
        unwrittenLog.clear();
        return true;
    }
    const std::string failure = Err().Description;
    Err().Clear();
    unwrittenLog = path;
    // The plan's log in the way (a named pipe, a folder, a link out of the plan's folder) stops the command
    // before anything is sent: the frame names it as a damaged side file.
    if (path == GetLogFilePath() && !os::SideFileDamage(path).empty()) return Err().Clear(), false;
    const std::string text =
        kLogNotWritableMessage + path + " (" + (refused.empty() ? WhyLogNotWritable(path, failure) : refused) + ")";
    NoteCommandFailed(text + " cannot be written");
    MsgBox(text + kLogNotWritableTail, vbOKOnly + vbExclamation + vbMsgBoxSetForeground, kMessageTitle);
    Err().Clear();
    return false;
}

void OpenCommandLog(const std::string& title) {
    LogFilePath = GetLogFilePath();
    OpenLogFile(LogFilePath);
    PrintLog(kLogHeaderPrefix + title);
}

bool FinishEarlierRunFirst(const std::string& command) {
    LeaveCommand();
    automation::ErrObject before = Err();
    auto done = [&](bool go) {
        ReleaseCommandObjects();
        Err().Clear();
        if (go) Err() = before;
        return go;
    };
    if (!AttachMSProject()) return done(true);
    Err().Clear();
    int32_t open = MSProjectApplication->Projects().Count();
    const std::string folder = open > 0 && Err().Number == 0 ? MSProjectApplication->ActiveProject().Path() : "";
    Err().Clear();
    const std::string journal = folder.empty() ? std::string() : GetJournalFilePath();
    // Only nothing at all in the journal's place lets the command go on as if no run had been cut off:
    // an empty journal, or a pipe, folder or link there, is named as damaged by the finishing.
    std::error_code ec;
    if (journal.empty() || !std::filesystem::exists(std::filesystem::symlink_status(journal, ec))) return done(true);

    // Finishing writes to Kova and to the plan: a plan that cannot record it is not touched.
    if (!RequireSavablePlan()) return done(false);
    CurrentProjectData = std::make_shared<KovaDataObjects::KovaProjectData>();
    if (!OpenKovaConnection() || !CheckKovaRelease()) {
        MsgBox(kEarlierRunNeedsKovaMessage, vbOKOnly + vbExclamation, kMessageTitle);
        NoteCommandFailed(kEarlierRunNeedsKovaMessage);
        return done(false);
    }
    LoadProjectDataFromProperties();
    LogFilePath = GetLogFilePath();
    if (doorJournal == journal) continueDoorLog = LogFilePath;
    OpenLogFile(LogFilePath);
    doorJournal = journal;
    PrintLog(std::string(kLogHeaderPrefix) + kEarlierRunTitle);
    const bool finished = FinishEarlierRun();
    os::CloseFile(os::LogFileNumber);
    if (!finished) return done(false);
    NoteEarlierRunFinishedFirst(true);
    continueDoorLog = LogFilePath;
    if ((EarlierDisconnectTaken() || !EarlierDisconnectUnknown().empty()) && command != "disconnectProject") {
        const std::string project = KovaDataObjects::Trim(PropertyText("KovaProject"));
        const std::string text =
            EarlierDisconnectTaken()
                ? "Kova Project " + project +
                      " no longer holds the link of this plan: a Disconnect of it was taken by Kova, "
                      "and the plan was not saved without its connection. Choose Disconnect to "
                      "finish it; nothing else is done on this plan until then."
                : "A Disconnect of this plan from Kova Project " + project +
                      " was cut off before Kova's answer was recorded, and the plan was not saved without its "
                      "connection. Whether Kova took it is not known: could not ask Kova (" +
                      KovaDataObjects::Trim(EarlierDisconnectUnknown()) +
                      "). Nothing else is done on this plan until Kova can be asked: run the command again once "
                      "Kova answers, or choose Disconnect to finish it.";
        MsgBox(text, vbOKOnly + vbCritical, kMessageTitle);
        NoteCommandFailed(text);
        return done(false);
    }
    return done(true);
}

void LeaveCommand() {
    NoteEarlierRunFinishedFirst(false);
    continueDoorLog.clear();
}

void NoteCommandFailed(const std::string& what) {
    ++failedCommands;
    // Told at the terminal as the log tells it.
    lastCommandFailure = LogText(what);
}

int32_t FailedCommands() {
    return failedCommands;
}

const std::string& LastCommandFailure() {
    return lastCommandFailure;
}

void PrintLog(const std::string& text) {
    // A log that is not open is no reason to stop, and writing never changes the error state.
    automation::ErrObject before = Err();
    os::PrintLine(os::LogFileNumber, LogText(text));
    Err() = before;
}

bool SavePlanAndLog() {
    Err().Clear();
    CrashPoint("before-save");
    if (MSProjectApplication) MSProjectApplication->FileSave();
    Err().Clear();
    const bool saved = MSProjectApplication && PlanSaved();
    if (saved) {
        JournalPlanSaved();
        doorJournal.clear();
    }
    PrintLog(saved ? kPlanSavedLine : kPlanNotSavedLine);
    return saved;
}

void CloseCommandLog(const std::string& lead) {
    os::CloseFile(os::LogFileNumber);
    OfferLogView(LogFilePath, lead);
}

namespace {
bool stepFailed = false;

const bool commandStateResets = AddProcessStateReset([] {
    unwrittenLog.clear();
    failedCommands = 0;
    lastCommandFailure.clear();
    stepFailed = false;
    continueDoorLog.clear();
    doorJournal.clear();
    ShowConnectDialog = nullptr;
});
} // namespace

void LogStepFailure(const std::string& text) {
    PrintLog(text);
    stepFailed = true;
}

bool StepFailed() {
    return stepFailed;
}

void ResetStepFailures() {
    stepFailed = false;
}

void OfferLogView(const std::string& logPath, const std::string& lead) {
    // Nothing was added to a log that could not be written; the user was told so when it failed.
    if (!unwrittenLog.empty() && logPath == unwrittenLog) {
        if (!lead.empty()) MsgBox(lead, vbOKOnly + vbExclamation + vbMsgBoxSetForeground, kMessageTitle);
        Err().Clear();
        return;
    }
    const std::string text = lead.empty() ? std::string(kLogOfferMessage) : lead + kCRLF + kCRLF + kLogOfferMessage;
    if (MsgBox(text, vbYesNo + (lead.empty() ? vbQuestion : vbExclamation) + vbMsgBoxSetForeground, kMessageTitle) == vbYes) {
        int32_t task = os::StartLogViewer(logPath);
        if (task != 0) os::AppActivate(task);
    }
    Err().Clear();
}

// ---- the connect command -------------------------------------------------------------------------

void KovaMSP::connectProject() {
    AttachMSProject();
    CurrentProjectData = std::make_shared<KovaDataObjects::KovaProjectData>();
    if (!MSProjectApplication) return ReleaseCommandObjects();

    if (!OpenKovaConnection()) return ReleaseCommandObjects();
    if (!CheckKovaRelease()) return ReleaseCommandObjects();

    // A new plan comes first: without a plan there are no views to look at, and the user would be
    // told to reinstall instead of getting the plan to connect.
    Err().Clear();
    if (MSProjectApplication->Projects().Count() == 0 && Err().Number == 0)
        MSProjectApplication->Projects().Add(false);
    Err().Clear();

    if (!RequireKovaGanttView()) return ReleaseCommandObjects();

    // A connected plan that lost its company keeps naming none: a company 0 written here would stay
    // in the plan as if it were one.
    Err().Clear();
    MSProjectApplication->ActiveProject().CustomDocumentProperties().Item("KovaCompany");
    const bool hadCompany = Err().Number == 0;
    // The properties the plan lacks come now; a connect that stops before the plan is saved takes them
    // away again, so that a plan it never got to is left as it was, not as one with changes.
    std::vector<std::string> added;
    for (const DocumentPropertyDefinition& definition : IntegrationDocumentProperties()) {
        Err().Clear();
        MSProjectApplication->ActiveProject().CustomDocumentProperties().Item(definition.name);
        if (Err().Number != 0) added.push_back(definition.name);
    }
    auto takeAddedAway = [&] {
        for (const std::string& name : added) {
            Err().Clear();
            MSProjectApplication->ActiveProject().CustomDocumentProperties().Item(name).Delete();
        }
        Err().Clear();
    };
    EnsureDocumentProperties();
    Err().Clear();
    const std::string project = PropertyText("KovaProject");
    const int32_t company = PropertyNumber("KovaCompany");
    if (!project.empty()) {
        if (!hadCompany) {
            MSProjectApplication->ActiveProject().CustomDocumentProperties().Item("KovaCompany").Delete();
            Err().Clear();
        }
        MsgBox(std::string("Connection already exists with the following Kova Project") + kCRLF + kCRLF +
                   "Project Code : " + project + "     " + "Company : " +
                   (hadCompany ? std::to_string(company) : std::string()),
               vbOKOnly + vbCritical, kMessageTitle);
        return ReleaseCommandObjects();
    }

    if (!RequireSavablePlan()) {
        takeAddedAway();
        return ReleaseCommandObjects();
    }
    if (!PlanSaved()) {
        if (MsgBox(kSaveFirstMessage, vbOKCancel + vbInformation + vbMsgBoxSetForeground, kMessageTitle) ==
            vbOK)
            MSProjectApplication->FileSave();
        Err().Clear();
        if (!PlanSaved()) {
            takeAddedAway();
            return ReleaseCommandObjects();
        }
    }

    if (IsServerProject()) CreateServerProjectFolder();
    Err().Clear();

    OpenCommandLog(kConnectTitle);
    if (!FinishEarlierRun()) {
        CloseCommandLog();
        return ReleaseCommandObjects();
    }
    // Only a failure of the connection run itself may mark the run as failed; an existing side-file
    // folder or the like must not.
    Err().Clear();
    if (ShowConnectDialog) ShowConnectDialog();
    if (Err().Number != 0) {
        PrintLog(std::string(kConnectFailedLine) + kCRLF);
        NoteCommandFailed(kConnectFailedLine);
    } else {
        const std::string connected = PropertyText("KovaProject");
        if (connected.empty()) {
            PrintLog(kConnectCancelledLine);
        } else {
            PrintLog(kConnectEstablishedLine + connected);
            SavePlanAndLog();
        }
    }
    Err().Clear();
    CloseCommandLog();
    ReleaseCommandObjects();
}

} // namespace Grantry
