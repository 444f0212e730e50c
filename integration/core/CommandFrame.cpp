#include "integration/core/CommandFrame.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dataobjects/ClassRegistration.h"
#include "dataobjects/KovaConnection.h"
#include "dataobjects/KovaProjectData.h"
#include "dataobjects/LibrarySupport.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/KovaMSP.h"
#include "integration/core/ProcessState.h"
#include "platform/automation/ClassRegistry.h"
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

namespace {

// Why the active plan cannot be saved where it is; "" when it can.
std::string WhyPlanNotSavable() {
    Err().Clear();
    msp::Project plan = MSProjectApplication->ActiveProject();
    const bool readOnly = plan.ReadOnly();
    const std::string file = plan.FullName();
    Err().Clear();
    std::error_code ec;
    if (readOnly) return kPlanReadOnlyReason;
    if (!file.empty() && std::filesystem::is_regular_file(file, ec) && !FileCanBeReplaced(file))
        return kPlanFileNotWritableReason + file;
    return {};
}

} // namespace

bool RequireSavablePlan() {
    Err().Clear();
    if (!MSProjectApplication) return false;
    const std::string why = WhyPlanNotSavable();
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
// The log the finishing at the plan's opening wrote: the first command's log of the same file goes on
// after its lines.
std::string openLog;
// The journals the planner was told at an opening could not be finished then: said once a process.
std::vector<std::string> toldAtOpen;
// The journal the opening finished, for the first command of the process after it: that command is the
// one after the finishing, as after the door's (a Save Baseline asked again then makes none twice).
std::string openFinishedJournal;
bool commandRunning = false;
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
    const bool append = (!continueDoorLog.empty() && path == continueDoorLog) || (!openLog.empty() && path == openLog);
    continueDoorLog.clear();
    openLog.clear();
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

namespace {

std::string DisconnectTakenText() {
    return std::string("Kova Project ") + KovaDataObjects::Trim(PropertyText("KovaProject")) +
           " no longer holds the link of this plan: a Disconnect of it was taken by Kova, and the plan was not "
           "saved without its connection. Choose Disconnect to finish it; nothing else is done on this plan until "
           "then.";
}

std::string DisconnectUnknownText() {
    return "A Disconnect of this plan from Kova Project " + KovaDataObjects::Trim(PropertyText("KovaProject")) +
           " was cut off before Kova's answer was recorded, and the plan was not saved without its connection. "
           "Whether Kova took it is not known: could not ask Kova (" +
           KovaDataObjects::Trim(EarlierDisconnectUnknown()) +
           "). Nothing else is done on this plan until Kova can be asked: run the command again once Kova answers, "
           "or choose Disconnect to finish it.";
}

// Reaches Kova as the commands do, without their boxes: the planner is told once, by the caller. False,
// with why, when Kova cannot be reached or is of a release this version does not know.
bool ReachKovaQuietly(std::string& why) {
    Err().Clear();
    automation::Object created = automation::CreateObject(KovaDataObjects::ProgIdOf("KovaConnection"));
    CurrentConnection = created.As<KovaDataObjects::KovaConnection>();
    if (!CurrentConnection && Err().Number == 0) Err().Raise(automation::errors::CantCreateObject);
    if (Err().Number != 0) {
        why = "Kova cannot be reached (" + KovaDataObjects::Trim(Err().Description) +
              (CurrentConnection && !CurrentConnection->StartFailure.empty() ? ": " + CurrentConnection->StartFailure
                                                                             : std::string()) +
              ")";
        Err().Clear();
        return false;
    }
    BOIConnector = CurrentConnection->Connector;
    CurrentConnection->getReleaseId();
    const std::string release = KovaDataObjects::Trim(CurrentConnection->KovaRelease);
    Err().Clear();
    if (release == kSupportedKovaRelease) return true;
    BOIConnector = "";
    why = "Kova's release " + (release.empty() ? std::string("cannot be read") : release) +
          " does not match this version of the integration";
    return false;
}

// What the journal at `path` holds that waits to be finished, in words: its records counted by what
// they ask of Kova.
std::string WhatWaits(const std::string& path) {
    std::vector<JournalRecord> records;
    std::string planName, why;
    int line = 0;
    if (!ReadJournal(path, records, planName, line, why))
        return "its records, which cannot be read (" + (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) +
               why + ")";
    int lines = 0, reads = 0, elements = 0;
    std::vector<std::string> parts;
    for (const JournalRecord& r : records) {
        if (r.kind == kJournalCreateLine) ++lines;
        if (r.kind == kJournalReadLine) ++reads;
        if (r.kind == kJournalNewElement) ++elements;
    }
    auto count = [&](int n, const char* one, const char* many) {
        if (n > 0) parts.push_back(std::to_string(n) + " " + (n == 1 ? one : many));
    };
    count(lines, "budget line asked of Kova", "budget lines asked of Kova");
    count(reads, "budget line Kova linked to the plan", "budget lines Kova linked to the plan");
    count(elements, "charge element asked of Kova", "charge elements asked of Kova");
    for (const JournalRecord& r : records) {
        if (r.kind == kJournalOwnership) parts.push_back("the transfer of the ownership");
        if (r.kind == kJournalSaveBaseline) parts.push_back("the Kova baseline \"" + r.Get("description") + "\"");
        if (r.kind == kJournalConnect) parts.push_back("the connect to Kova Project " + r.Get("project"));
        if (r.kind == kJournalDisconnect) parts.push_back("the disconnect");
    }
    if (parts.empty()) return "what that run recorded";
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

} // namespace

void NoteCommandRunning(bool running) {
    commandRunning = running;
}

void FinishEarlierRunAtOpen() {
    if (commandRunning || !MSProjectApplication) return;
    automation::ErrObject before = Err();
    Err().Clear();
    const std::string folder = MSProjectApplication->ActiveProject().Path();
    Err().Clear();
    const std::string journal = folder.empty() ? std::string() : GetJournalFilePath();
    std::error_code ec;
    if (journal.empty() || !std::filesystem::exists(std::filesystem::symlink_status(journal, ec)) ||
        std::find(toldAtOpen.begin(), toldAtOpen.end(), journal) != toldAtOpen.end()) {
        Err() = before;
        return;
    }
    auto cannot = [&](const std::string& why) {
        toldAtOpen.push_back(journal);
        MsgBox(kWaitsAtOpenMessage + journal + kWaitsAtOpenCannot + why + ". Waiting to be finished: " +
                   WhatWaits(journal) + kWaitsAtOpenTail,
               vbOKOnly + vbExclamation, kWaitsAtOpenTitle);
    };
    const std::shared_ptr<KovaDataObjects::KovaProjectData> keptData = CurrentProjectData;
    auto done = [&] {
        CloseJournal();
        CurrentConnection.reset();
        CurrentProjectData = keptData;
        LeaveCommand();
        Err() = before;
    };
    // A journal that cannot be read is named, and nothing else is done: not even the log is written.
    {
        std::vector<JournalRecord> records;
        std::string header, damage;
        int line = 0;
        if (!ReadJournal(journal, records, header, line, damage)) {
            toldAtOpen.push_back(journal);
            Err().Clear();
            const std::string text = DamagedJournalText(journal, line, damage, MSProjectApplication->ActiveProject().FullName());
            Err().Clear();
            MsgBox(text, vbOKOnly + vbCritical, kMessageTitle);
            return done();
        }
    }
    std::string why = WhyPlanNotSavable();
    if (!why.empty()) {
        cannot("this plan cannot be saved where it is, " + why);
        return done();
    }
    CurrentProjectData = std::make_shared<KovaDataObjects::KovaProjectData>();
    if (!ReachKovaQuietly(why)) {
        cannot(why);
        return done();
    }
    LoadProjectDataFromProperties();
    LogFilePath = GetLogFilePath();
    OpenLogFile(LogFilePath);
    PrintLog(std::string(kLogHeaderPrefix) + kEarlierRunTitle);
    ResetStepFailures();
    // A damaged journal is named by the finishing itself, in its box and the log.
    if (!FinishEarlierRun()) {
        toldAtOpen.push_back(journal);
        os::CloseFile(os::LogFileNumber);
        return done();
    }
    const std::string log = LogFilePath;
    if (!EarlierDisconnectUnknown().empty()) {
        // Whether Kova took the cut Disconnect is not known: the plan is not saved, and the journal stays
        // for the door, which asks Kova again.
        os::CloseFile(os::LogFileNumber);
        toldAtOpen.push_back(journal);
        doorJournal = journal;
        MsgBox(DisconnectUnknownText() + " The log says what was found: " + log, vbOKOnly + vbCritical, kMessageTitle);
        return done();
    }
    if (EarlierDisconnectTaken()) {
        // The plan is not saved: the journal keeps what Disconnect finishes.
        os::CloseFile(os::LogFileNumber);
        toldAtOpen.push_back(journal);
        doorJournal = journal;
        MsgBox(DisconnectTakenText() + " The log says what was found: " + log, vbOKOnly + vbCritical, kMessageTitle);
        return done();
    }
    // A connect the finishing could not complete (Kova never took it, the planner answered that Kova's
    // link is not this plan's, or the plan was saved since): the journal is what tells what was asked and
    // the link Kova holds as this plan's, so the plan is not saved over it, and the next command (or
    // Connect Project) takes it up. A connect it completed saved the plan connected.
    if (const std::string project = CutConnectWaits(); !project.empty()) {
        os::CloseFile(os::LogFileNumber);
        toldAtOpen.push_back(journal);
        doorJournal = journal;
        MsgBox(std::string(kConnectWaitsAtOpenMessage) + project + kConnectWaitsAtOpenTail + log, vbOKOnly + vbExclamation,
               kWaitsAtOpenTitle);
        return done();
    }
    if (StepFailed()) {
        // What could not be finished stays in the journal, for the first command's door.
        PrintLog(kPlanNotSavedLine);
        os::CloseFile(os::LogFileNumber);
        toldAtOpen.push_back(journal);
        doorJournal = journal;
        ResetStepFailures();
        cannot("a step of it failed, as the log " + log + " says");
        return done();
    }
    // A connect the finishing completed saved the plan itself (which removed the journal): once is enough.
    const bool saved = (!std::filesystem::exists(std::filesystem::symlink_status(journal, ec)) && PlanSaved()) ||
                       SavePlanAndLog();
    os::CloseFile(os::LogFileNumber);
    if (!saved) {
        toldAtOpen.push_back(journal);
        doorJournal = journal;
        MsgBox(std::string(kFinishedNotSavedAtOpenMessage) + ": the journal stays beside it, and the first command run on "
                   "this plan takes up what was finished. The log says what was finished: " + log,
               vbOKOnly + vbExclamation, kFinishedAtOpenTitle);
        return done();
    }
    openLog = log;
    openFinishedJournal = journal;
    MsgBox(kFinishedAtOpenMessage + log, vbOKOnly + vbInformation, kFinishedAtOpenTitle);
    done();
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
    if (journal.empty() || !std::filesystem::exists(std::filesystem::symlink_status(journal, ec))) {
        if (!journal.empty() && journal == openFinishedJournal) NoteEarlierRunFinishedFirst(true);
        openFinishedJournal.clear();
        return done(true);
    }
    openFinishedJournal.clear();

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
    const bool finished = FinishEarlierRun(command);
    os::CloseFile(os::LogFileNumber);
    if (!finished) return done(false);
    NoteEarlierRunFinishedFirst(true);
    continueDoorLog = LogFilePath;
    if ((EarlierDisconnectTaken() || !EarlierDisconnectUnknown().empty()) && command != "disconnectProject") {
        const std::string text = EarlierDisconnectTaken() ? DisconnectTakenText() : DisconnectUnknownText();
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
    openLog.clear();
    openFinishedJournal.clear();
    toldAtOpen.clear();
    commandRunning = false;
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
    if (!FinishEarlierRun("connectProject")) {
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
