#include "integration/core/CommandJournal.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "dataobjects/KovaProjectData.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/ExternalScheduleLinkRow.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/PlanSideFiles.h"
#include "integration/core/ProcessState.h"
#include "platform/automation/Error.h"
#include "platform/forms/MsgBox.h"
#include "platform/msproject/MSProject.h"

namespace Grantry {

using platform::automation::Err;

namespace {

// Whether this command wrote to the journal or finished it: only then may its save remove it.
bool journalInUse = false;

// The journal of the active plan and the plan's name; false when the plan has no folder (never saved).
bool ActiveJournal(std::string& path, std::string& planName) {
    if (!MSProjectApplication) return false;
    platform::automation::ErrObject before = Err();
    Err().Clear();
    platform::msproject::Project plan = MSProjectApplication->ActiveProject();
    const std::string folder = plan.Path();
    planName = plan.Name();
    const bool ok = Err().Number == 0 && !folder.empty();
    path = ok ? GetJournalFilePath() : std::string();
    Err() = before;
    return ok && !path.empty();
}

std::string PlanText(const char* property) {
    platform::automation::ErrObject before = Err();
    platform::automation::Variant value;
    std::string text;
    if (ReadDocumentProperty(property, value)) text = platform::automation::CStr(value);
    Err() = before;
    const size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// A plan file as Kova names it, with or without its ".mpp".
bool SamePlanFile(const std::string& a, const std::string& b) {
    auto bare = [](const std::string& name) {
        return name.size() > 4 && name.compare(name.size() - 4, 4, ".mpp") == 0 ? name.substr(0, name.size() - 4)
                                                                                   : name;
    };
    return a == b || bare(a) == bare(b);
}

// A plan never saved connected has no Kova plan of its own to tell another's from but the link Kova holds
// of its file: a connect record naming a Kova plan of which Kova holds no link of the file, where Kova
// links the file to another plan of that project, names another plan than the one the run connected (a
// run of this plan connects its file to one plan of a project, and Kova refuses it a second). That other
// plan; "" where Kova shows none, or cannot be asked.
} // namespace

std::string PlanLinkedUnderAnotherPlan(const JournalRecord& connect, const std::string& planName) {
    if (!CurrentProjectData) return {};
    platform::automation::ErrObject before = Err();
    auto linkOf = [&](const std::string& plan, const std::string& node) {
        KovaDataObjects::KovaProjectData data;
        data.ProjectCode = connect.Get("project");
        data.Plan = plan;
        data.ConnectedCE = node;
        data.ESProject = planName;
        const LinkRow row = ReadLinkRow(data);
        return row.kind == LinkRowKind::ThisPlan || row.kind == LinkRowKind::Damaged;
    };
    std::string found;
    if (!linkOf(connect.Get("plan"), connect.Get("node"))) {
        KovaDataObjects::KovaProjectData project;
        project.ProjectCode = connect.Get("project");
        Err().Clear();
        auto plans = project.getProjectPlans(BOIConnector);
        if (Err().Number == 0 && plans)
            for (const auto& plan : *plans) {
                if (!plan || plan->Code == connect.Get("plan")) continue;
                KovaDataObjects::KovaProjectData top;
                top.ProjectCode = connect.Get("project");
                top.Plan = plan->Code;
                Err().Clear();
                const std::string node = KovaDataObjects::Trim(top.getTopCEForPlan(BOIConnector));
                if (Err().Number != 0) continue;
                if (linkOf(plan->Code, connect.Get("node")) || (node != connect.Get("node") && linkOf(plan->Code, node))) {
                    found = plan->Code;
                    break;
                }
            }
    }
    Err() = before;
    return found;
}

namespace {

// Why the journal read is not this plan's, with the line that shows it; "" when it is. The header names
// the plan file it was written for, the records the plan file and, once connected, the Kova project and
// plan: a journal copied or renamed beside another plan, or left by a plan saved over, names others.
std::string NotThisPlansJournal(const std::string& header, const std::vector<JournalRecord>& records,
                                const std::string& planName, int& line) {
    line = 1;
    if (!header.empty() && !SamePlanFile(header, planName))
        return "it is the journal of the plan file " + header + ", not of " + planName;
    const std::string project = PlanText("KovaProject"), erpPlan = PlanText("KovaProjectPlan");
    for (size_t i = 0; i < records.size(); ++i) {
        const JournalRecord& r = records[i];
        line = static_cast<int>(i) + 2;
        if (r.Has("file") && !SamePlanFile(r.Get("file"), planName))
            return "the record " + r.kind + " names the plan file " + r.Get("file") + ", not " + planName;
        if (project.empty()) {
            if (r.kind != kJournalConnect) continue;
            std::string linked = PlanLinkedUnderAnotherPlan(r, planName);
            if (!linked.empty())
                return "the record " + r.kind + " names the Kova plan " + r.Get("plan") + " of Kova Project " +
                       r.Get("project") + ", and Kova links this plan file to its plan " + linked;
            continue;
        }
        if (r.Has("project") && r.Get("project") != project)
            return "the record " + r.kind + " names Kova Project " + r.Get("project") +
                   ", and this plan is connected to " + project;
        if (r.Has("plan") && !erpPlan.empty() && r.Get("plan") != erpPlan)
            return "the record " + r.kind + " names the Kova plan " + r.Get("plan") +
                   ", and this plan is connected to " + erpPlan;
    }
    return {};
}

// The kinds of record this version writes, and for each answer the request it answers (an answer that
// names a line or an element answers the request of the same identity).
struct JournalKind {
    const char* kind;
    const char* request; // nullptr for a record that answers nothing
};
constexpr JournalKind kWrittenKinds[] = {
    {kJournalCreateLine, nullptr},        {kJournalCreatedLine, kJournalCreateLine},
    {kJournalCreateRefused, kJournalCreateLine}, {kJournalReadLine, nullptr},
    {kJournalReturnedLine, nullptr},      {kJournalMovedLine, nullptr},
    {kJournalConnect, nullptr},           {kJournalConnected, kJournalConnect},
    {kJournalConnectRefused, kJournalConnect}, {kJournalOwnership, nullptr},
    {kJournalOwnershipSet, kJournalOwnership}, {kJournalSaveBaseline, nullptr},
    {kJournalSavedBaseline, kJournalSaveBaseline}, {kJournalBaselineRefused, kJournalSaveBaseline},
    {kJournalSendStructure, nullptr},     {kJournalNewElement, nullptr},
    {kJournalStructureSent, kJournalSendStructure}, {kJournalElementCode, kJournalNewElement},
    {kJournalDisconnect, nullptr},        {kJournalDisconnected, kJournalDisconnect},
    {kJournalRecordsLost, nullptr},       {kJournalConcludedLine, nullptr},
    {kJournalConcludedConnect, nullptr},
};

// What ties an answer to its request: the line's identity (task and assignment), the element's task.
std::string AnswerIdentity(const JournalRecord& r, const std::string& kind) {
    if (kind == kJournalCreateLine || kind == kJournalCreatedLine || kind == kJournalCreateRefused)
        return r.Get("task") + "/" + r.Get("assignment");
    if (kind == kJournalNewElement || kind == kJournalElementCode) return r.Get("task");
    return {};
}

} // namespace

namespace {
const JournalKind* WrittenKind(const std::string& kind) {
    for (const JournalKind& k : kWrittenKinds)
        if (kind == k.kind) return &k;
    return nullptr;
}
} // namespace

std::string JournalRecordCheck::UnknownKind(const std::string& kind) {
    return WrittenKind(kind) ? std::string() : "the record kind \"" + kind + "\" is none this version of the integration writes";
}

std::string JournalRecordCheck::Next(const JournalRecord& r) {
    const JournalKind* known = WrittenKind(r.kind);
    if (!known) return UnknownKind(r.kind);
    if (known->request && !asked_.count({known->request, AnswerIdentity(r, known->kind)})) {
        const std::string identity = AnswerIdentity(r, known->kind);
        return "the answer " + r.kind + (identity.empty() ? std::string() : " of task " + r.Get("task")) +
               " follows no " + known->request + " record it answers";
    }
    asked_.insert({r.kind, AnswerIdentity(r, r.kind)});
    return {};
}

std::string UnverifiedJournalRecord(const std::vector<JournalRecord>& records, int& line) {
    JournalRecordCheck check;
    for (size_t i = 0; i < records.size(); ++i) {
        line = static_cast<int>(i) + 2;
        std::string why = check.Next(records[i]);
        if (!why.empty()) return why;
    }
    line = 0;
    return {};
}

void CrashPoint(const std::string& point) {
    const char* at = ::getenv("KOVA_CRASH_AT");
    if (!at) return;
    if (point == at) ::kill(::getpid(), SIGKILL);
    // "stop:POINT": the process stops there until it is continued, so that a test can send it a signal
    // at that very point.
    if ("stop:" + point == at) ::raise(SIGSTOP);
    // "readonly:POINT": the plan's file is made read-only there, as another program may make it, so
    // that the save after it fails.
    if ("readonly:" + point == at && MSProjectApplication) {
        platform::automation::ErrObject before = Err();
        const std::string file = MSProjectApplication->ActiveProject().FullName();
        Err() = before;
        std::error_code ec;
        std::filesystem::permissions(file,
                                     std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove, ec);
    }
}

namespace {

// Answers appended since the journal was last synced to the disk, and when it was.
int unsyncedAnswers = 0;
std::chrono::steady_clock::time_point lastSync;
constexpr std::chrono::seconds kAnswerSyncInterval{1};

volatile sig_atomic_t stepsRecorded = 0; // JournalStepsRecorded

bool AppendSteps(const std::vector<JournalRecord>& records, bool sync) {
    std::string path, planName;
    if (records.empty()) return true;
    if (!ActiveJournal(path, planName)) {
        stepsRecorded = stepsRecorded + 1;
        return true;
    }
    std::string error;
    if (!AppendJournalRecords(path, planName, records, error, sync)) {
        LogStepFailure("   " + error);
        return false;
    }
    journalInUse = true;
    stepsRecorded = stepsRecorded + 1;
    unsyncedAnswers = sync ? 0 : unsyncedAnswers + static_cast<int>(records.size());
    if (sync) lastSync = std::chrono::steady_clock::now();
    CrashPoint("journal:" + records.back().kind);
    return true;
}

} // namespace

std::function<void()>& BeforeJournalStep() {
    static std::function<void()> hook;
    return hook;
}

int JournalStepsRecorded() {
    return stepsRecorded;
}

bool JournalSteps(const std::vector<JournalRecord>& records) {
    if (BeforeJournalStep()) BeforeJournalStep()();
    return AppendSteps(records, true);
}

bool JournalAnswers(const std::vector<JournalRecord>& records) {
    if (!AppendSteps(records, false)) return false;
    if (unsyncedAnswers > 0 && std::chrono::steady_clock::now() - lastSync >= kAnswerSyncInterval) return JournalSync();
    return true;
}

bool JournalAnswer(const JournalRecord& record) {
    return JournalAnswers({record});
}

bool JournalSync() {
    std::string path, planName;
    if (unsyncedAnswers == 0 || !ActiveJournal(path, planName)) return true;
    std::string error;
    const bool synced = SyncJournal(path, error);
    if (!synced) LogStepFailure("   " + error);
    unsyncedAnswers = 0;
    lastSync = std::chrono::steady_clock::now();
    return synced;
}

bool JournalStep(const JournalRecord& record) {
    return JournalSteps({record});
}

bool JournalConclusion(const JournalRecord& record) {
    std::string path, planName;
    std::error_code ec;
    if (!ActiveJournal(path, planName) || !std::filesystem::exists(path, ec)) return true;
    std::string error;
    if (!AppendJournalRecords(path, planName, {record}, error)) {
        LogStepFailure("   " + error);
        return false;
    }
    return true;
}

void JournalPlanSaved() {
    std::string path, planName;
    if (journalInUse && ActiveJournal(path, planName)) RemoveJournal(path);
    journalInUse = false;
    unsyncedAnswers = 0;
}

std::function<void(const std::vector<JournalRecord>&)>& JournalRecovery() {
    static std::function<void(const std::vector<JournalRecord>&)> recovery;
    return recovery;
}

std::vector<JournalRecord>& FinishedThisCommand() {
    static std::vector<JournalRecord> finished;
    return finished;
}

namespace {
// Whether the command frame finished the earlier run before this command began, and whether that run's
// disconnect was taken by Kova.
bool finishedFirst = false;
bool disconnectTaken = false;
std::optional<JournalRecord> cutConnect; // CutConnectTaken
std::string cutConnectWaits; // CutConnectWaits
std::string disconnectUnknown;

const bool journalStateResets = AddProcessStateReset([] {
    journalInUse = false;
    unsyncedAnswers = 0;
    JournalRecovery() = nullptr;
    FinishedThisCommand().clear();
    finishedFirst = false;
    disconnectTaken = false;
    cutConnect.reset();
    cutConnectWaits.clear();
    CompleteCutConnect() = nullptr;
    disconnectUnknown.clear();
});
} // namespace

void NoteEarlierRunFinishedFirst(bool finished) {
    finishedFirst = finished;
}

bool EarlierDisconnectTaken() {
    return disconnectTaken;
}

void NoteEarlierDisconnectTaken() {
    disconnectTaken = true;
}

const std::string& EarlierDisconnectUnknown() {
    return disconnectUnknown;
}

void NoteEarlierDisconnectUnknown(const std::string& failure) {
    // An empty description still means Kova was not asked.
    disconnectUnknown = failure.empty() ? std::string("no answer") : failure;
}

const JournalRecord* CutConnectTaken() {
    return cutConnect ? &*cutConnect : nullptr;
}

void NoteCutConnectTaken(const JournalRecord& connect) {
    cutConnect = connect;
}

void ForgetCutConnectTaken() {
    cutConnect.reset();
}

const std::string& CutConnectWaits() {
    return cutConnectWaits;
}

void NoteCutConnectWaits(const std::string& project) {
    cutConnectWaits = project;
}

std::function<bool(const JournalRecord&)>& CompleteCutConnect() {
    static std::function<bool(const JournalRecord&)> complete;
    return complete;
}

bool FinishEarlierRun(const std::string& command) {
    // The frame finished it before the command began: what it noted stays for the command.
    if (finishedFirst) return true;
    journalInUse = false;
    disconnectTaken = false;
    cutConnect.reset();
    cutConnectWaits.clear();
    disconnectUnknown.clear();
    FinishedThisCommand().clear();
    std::string path, planName;
    if (!ActiveJournal(path, planName)) return true;
    std::vector<JournalRecord> records;
    std::string error = DamagedPlanSideFileText(), header, why;
    int line = 0;
    bool read = error.empty() && ReadJournal(path, records, header, line, why);
    if (read) why = NotThisPlansJournal(header, records, planName, line);
    if (read && why.empty()) why = UnverifiedJournalRecord(records, line);
    if (error.empty() && (!read || !why.empty())) {
        platform::automation::ErrObject before = Err();
        error = DamagedJournalText(path, line, why, MSProjectApplication->ActiveProject().FullName());
        Err() = before;
        read = false;
    }
    if (!read) {
        PrintLog(error);
        platform::forms::MsgBox(error, platform::forms::vbOKOnly + platform::forms::vbCritical, kMessageTitle);
        Err().Clear();
        NoteCommandFailed(error);
        return false;
    }
    std::error_code ec;
    journalInUse = !records.empty() || std::filesystem::exists(path, ec);
    if (!records.empty() && JournalRecovery()) JournalRecovery()(records);
    Err().Clear();
    // A connect Kova took is completed as the whole run would have: by the connect run of a connect asked
    // again (with the planner's choices now), else here with the choices it was made with.
    if (cutConnect && command != "connectProject" && CompleteCutConnect()) {
        const JournalRecord connect = *cutConnect;
        if (!CompleteCutConnect()(connect)) NoteCutConnectWaits(connect.Get("project"));
        cutConnect.reset();
        Err().Clear();
    }
    return true;
}

} // namespace Grantry
