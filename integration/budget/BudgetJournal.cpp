#include "integration/budget/BudgetJournal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "dataobjects/KovaBudget.h"
#include "dataobjects/KovaProjectData.h"
#include "dataobjects/LibrarySupport.h"
#include "integration/budget/KovaBudgetLineTasks.h"
#include "integration/budget/KovaUpdateBudgetSchedule.h"
#include "integration/chargestructure/ChargeStructureOwnership.h"
#include "integration/chargestructure/SendChargeStructure.h"
#include "integration/connect/ConnectRun.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/PlanJournal.h"
#include "integration/core/ProcessState.h"
#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"
#include "platform/forms/MsgBox.h"

namespace Grantry {

namespace msp = platform::msproject;
namespace ko = KovaDataObjects;
using ko::Trim;
using platform::automation::Err;
using platform::automation::Variant;

namespace {

std::string NumberText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string ActivePlanName() {
    if (!MSProjectApplication) return {};
    platform::automation::ErrObject before = Err();
    std::string name = MSProjectApplication->ActiveProject().Name();
    Err() = before;
    return name;
}

JournalRecord LineRecord(JournalRecord record, const std::string& chargeElement, int32_t costType,
                         const std::string& costObject, double quantity, const std::string& startStamp,
                         const std::string& finishStamp, const std::string& employee,
                         const std::string& tradeGroup) {
    if (CurrentProjectData) {
        record.Set("project", Trim(CurrentProjectData->ProjectCode));
        record.Set("plan", Trim(CurrentProjectData->Plan));
    }
    record.Set("ce", Trim(chargeElement))
        .Set("type", costType)
        .Set("object", Trim(costObject))
        .Set("quantity", NumberText(quantity))
        .Set("start", startStamp)
        .Set("finish", finishStamp);
    if (!employee.empty()) record.Set("employee", employee);
    if (!tradeGroup.empty()) record.Set("tradegroup", tradeGroup);
    return record;
}

// The plan's file as it was when its unique ids were noted, and the highest unique ids of its tasks and
// assignments then. The plan gives every new task and assignment a unique id above all it ever gave, so a
// line of a higher id was made after the plan was last saved.
struct SavedPlanLines {
    std::string file;
    timespec written{};
    off_t size = 0;
    int32_t task = 0;
    int32_t assignment = 0;
};
std::optional<SavedPlanLines>& NotedPlanLines() {
    static std::optional<SavedPlanLines> noted;
    return noted;
}

// The active plan's file with its time and size, at one look at the file (every new line's record asks);
// false when the plan has none on disk.
bool ActivePlanFile(SavedPlanLines& file) {
    if (!MSProjectApplication) return false;
    platform::automation::ErrObject before = Err();
    file.file = MSProjectApplication->ActiveProject().FullName();
    Err() = before;
    struct stat info {};
    if (file.file.empty() || ::stat(file.file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    file.written = info.st_mtim;
    file.size = info.st_size;
    return true;
}

bool SameFileState(const SavedPlanLines& a, const SavedPlanLines& b) {
    return a.file == b.file && a.written.tv_sec == b.written.tv_sec && a.written.tv_nsec == b.written.tv_nsec &&
           a.size == b.size;
}

// Whether the line of these unique ids was in the plan's file when the ids were noted; nothing when no
// note matches the file as it is now (the plan was saved since, or another file is open).
std::optional<bool> LineInSavedPlan(int32_t task, int32_t assignment) {
    const std::optional<SavedPlanLines>& noted = NotedPlanLines();
    SavedPlanLines now;
    if (!noted || !ActivePlanFile(now) || !SameFileState(*noted, now)) return std::nullopt;
    return task <= noted->task && assignment <= noted->assignment;
}

JournalRecord& WithSavedMark(JournalRecord& record, int32_t task, int32_t assignment) {
    if (std::optional<bool> saved = LineInSavedPlan(task, assignment)) record.Set("saved", *saved ? 1 : 0);
    return record;
}

} // namespace

void NoteSavedPlanLines() {
    SavedPlanLines now;
    if (!ActivePlanFile(now)) return;
    // Noted once for a state of the file: later in the same process the plan holds lines made since.
    if (NotedPlanLines() && SameFileState(*NotedPlanLines(), now)) return;
    platform::automation::ErrObject before = Err();
    for (const msp::Task& task : MSProjectApplication->ActiveProject().Tasks().Snapshot()) {
        if (!task) continue;
        now.task = std::max(now.task, task.UniqueID());
        for (const msp::Assignment& a : task.Assignments().Snapshot())
            if (a) now.assignment = std::max(now.assignment, a.UniqueID());
    }
    Err() = before;
    NotedPlanLines() = now;
}

void NoteLineMoved(const msp::Task& task, const msp::Assignment& from, const msp::Task& to) {
    if (!MSProjectApplication || !task || !from || !to) return;
    platform::automation::ErrObject before = Err();
    const std::string path = GetJournalFilePath();
    const std::string planName = MSProjectApplication->ActiveProject().Name();
    std::error_code ec;
    if (!path.empty() && std::filesystem::exists(path, ec)) {
        std::string error;
        AppendJournalRecords(path, planName,
                             {JournalRecord(kJournalMovedLine)
                                  .Set("task", task.UniqueID())
                                  .Set("assignment", from.UniqueID())
                                  .Set("to", to.UniqueID())},
                             error);
    }
    Err() = before;
}

JournalRecord CreateLineRecord(const msp::Task& task, const msp::Task&, const std::string& chargeElement,
                               int32_t costType, const std::string& costObject, double quantity,
                               const std::string& startStamp, const std::string& finishStamp,
                               const std::string& employee, const std::string& tradeGroup) {
    JournalRecord record(kJournalCreateLine);
    record.Set("task", task.UniqueID());
    WithSavedMark(record, task.UniqueID(), 0);
    return LineRecord(record, chargeElement, costType, costObject, quantity, startStamp, finishStamp, employee,
                      tradeGroup);
}

JournalRecord CreateLineRecord(const msp::Task& task, const msp::Assignment& line, const std::string& chargeElement,
                               int32_t costType, const std::string& costObject, double quantity,
                               const std::string& startStamp, const std::string& finishStamp,
                               const std::string& employee, const std::string& tradeGroup) {
    JournalRecord record(kJournalCreateLine);
    record.Set("task", task.UniqueID()).Set("assignment", line.UniqueID());
    WithSavedMark(record, task.UniqueID(), line.UniqueID());
    return LineRecord(record, chargeElement, costType, costObject, quantity, startStamp, finishStamp, employee,
                      tradeGroup);
}

JournalRecord LineAnswerRecord(const char* kind, const JournalRecord& intent) {
    JournalRecord answer(kind);
    answer.Set("task", intent.Get("task"));
    if (intent.Has("assignment")) answer.Set("assignment", intent.Get("assignment"));
    return answer;
}

namespace {

using LineKey = std::tuple<std::string, int32_t, int32_t>; // charge element, cost type, number

// The questions about a link Kova holds for a cut connect that the planner answered No in this process,
// each with the journal it was asked for: the opening asks, and the first command's door, finishing the
// same journal again, keeps that answer instead of asking it twice.
std::set<std::string> linksNotThisPlans;

// The plan's lines as the recovery looks for them: by unique id, and the ERP lines they hold.
struct PlanLines {
    std::map<int32_t, msp::Task> tasks;
    std::map<std::pair<int32_t, int32_t>, msp::Assignment> assignments; // (task, assignment) unique ids
    std::set<LineKey> held;
    std::map<std::string, int32_t> highest;

    // Only a linked line holds its ERP line: a detached one keeps its old number for nothing.
    void Hold(const std::string& chargeElement, const std::string& costType, const std::string& number,
              const std::string& linkState = kLinkStateLinkExists) {
        if (Trim(number).empty() || Trim(chargeElement).empty() || Trim(linkState) != kLinkStateLinkExists) return;
        const int32_t n = IntegerOfField(number);
        held.insert({Trim(chargeElement), IntegerOfField(costType), n});
        int32_t& top = highest[Trim(chargeElement)];
        top = std::max(top, n);
    }

    PlanLines() {
        if (!MSProjectApplication) return;
        for (const msp::Task& task : MSProjectApplication->ActiveProject().Tasks().Snapshot()) {
            if (!task) continue;
            tasks[task.UniqueID()] = task;
            if (!task.Text(2).empty()) Hold(GetParentChargeElement(task), task.Text(2), task.Text(4), task.Text(8));
            for (const msp::Assignment& a : task.Assignments().Snapshot()) {
                if (!a) continue;
                assignments[{task.UniqueID(), a.UniqueID()}] = a;
                Hold(task.Text(1), a.Text(2), a.Text(4), a.Text(8));
            }
        }
        Err().Clear();
    }
};

int32_t FieldNumber(const JournalRecord& record, const char* name) {
    return IntegerOfField(record.Get(name));
}

std::string IdentityOf(const JournalRecord& record) {
    return record.Get("task") + "/" + record.Get("assignment");
}

std::string LineInLog(const std::string& number, const std::string& chargeElement) {
    return "   Budget line " + number + " of Charge Element " + chargeElement;
}

// A budget object for the records' ERP project and plan.
std::shared_ptr<ko::KovaBudget> BudgetFor(const JournalRecord& record) {
    auto budget = std::make_shared<ko::KovaBudget>();
    budget->Project = record.Get("project");
    budget->Plan = record.Get("plan");
    if (CurrentProjectData) {
        if (budget->Project.empty()) budget->Project = CurrentProjectData->ProjectCode;
        if (budget->Plan.empty()) budget->Plan = CurrentProjectData->Plan;
        budget->ConnectedCE = CurrentProjectData->ConnectedCE;
    }
    return budget;
}

bool SamePlanFile(std::string linked, std::string planName) {
    auto compare = std::make_shared<ko::KovaProjectData>();
    linked = Trim(linked);
    planName = Trim(planName);
    return compare->Projects_are_Equal(linked, planName);
}

class Recovery {
public:
    explicit Recovery(const std::vector<JournalRecord>& records) : records_(records) {
        Variant ownership;
        if (ReadDocumentProperty("OwnershipChBSAndBudgQty", ownership)) {
            const int32_t value = platform::automation::CLng(ownership);
            planOwnsQuantities_ = Err().Number == 0 && (value == 2 || value == 4);
        }
        Err().Clear();
    }

    void Run() {
        std::map<std::string, const JournalRecord*> lineAnswers;
        known_ = plan_.highest;
        for (const JournalRecord& r : records_) {
            if (r.kind == kJournalCreatedLine || r.kind == kJournalCreateRefused) lineAnswers[IdentityOf(r)] = &r;
            if (r.kind == kJournalCreatedLine) {
                const LineKey key = AnswerKey(r);
                claimed_.insert(key);
                Know(std::get<0>(key), std::get<2>(key));
            }
            if (r.kind == kJournalReadLine) Know(r.Get("ce"), FieldNumber(r, "line"));
            if (r.kind == kJournalMovedLine)
                moved_[{FieldNumber(r, "task"), FieldNumber(r, "assignment")}] = FieldNumber(r, "to");
            if (r.kind == kJournalReturnedLine)
                lastReturned_[{r.Get("ce"), FieldNumber(r, "type"), FieldNumber(r, "line")}] = &r - records_.data();
            if (r.kind == kJournalConcludedLine) {
                const LineKey key{r.Get("ce"), FieldNumber(r, "type"), FieldNumber(r, "line")};
                concluded_.insert(key);
                claimed_.insert(key);
            }
        }
        for (size_t i = 0; i < records_.size(); ++i) {
            const JournalRecord& r = records_[i];
            if (r.kind == kJournalReadLine) {
                ReturnUnrecordedRead(r, i);
            } else if (r.kind == kJournalCreateLine) {
                auto answer = lineAnswers.find(IdentityOf(r));
                if (answer == lineAnswers.end())
                    LookUpUnansweredCreate(r);
                else if (answer->second->kind == kJournalCreatedLine)
                    TakeCreated(r, FieldNumber(*answer->second, "line"));
            } else if (r.kind == kJournalConnect) {
                const JournalRecord* answer = nullptr;
                bool later = false; // a connect asked again after it (by the command that took its link)
                for (size_t j = i + 1; j < records_.size() && !later; ++j) {
                    later = records_[j].kind == kJournalConnect;
                    if (!later && !answer && (records_[j].kind == kJournalConnected || records_[j].kind == kJournalConnectRefused))
                        answer = &records_[j];
                }
                if (!later) KeepConnectNotSaved(r, answer);
            } else if (r.kind == kJournalSaveBaseline) {
                const JournalRecord* answer = nullptr;
                for (size_t j = i + 1; j < records_.size() && !answer; ++j)
                    if (records_[j].kind == kJournalSavedBaseline || records_[j].kind == kJournalBaselineRefused)
                        answer = &records_[j];
                RecordBaseline(r, answer);
            }
        }
        BindUnsureLines();
        ReturnUnsureLines();
        for (const JournalRecord& r : records_)
            if (r.kind == kJournalRecordsLost) {
                FinishLostRecords(r);
                break;
            }
        Err().Clear();
    }

private:
    LineKey AnswerKey(const JournalRecord& created) {
        for (const JournalRecord& r : records_)
            if (r.kind == kJournalCreateLine && IdentityOf(r) == IdentityOf(created))
                return {r.Get("ce"), FieldNumber(r, "type"), FieldNumber(created, "line")};
        return {};
    }

    // A line Kova linked in the plan's name while a run read it, and the plan never recorded: back to
    // waiting, so that the next synchronization brings it in as it does every new line of Kova (or the
    // completed connect does). A line a connect read stays linked where the planner said the link Kova
    // holds is not this plan's (KeepConnectNotSaved).
    void ReturnUnrecordedRead(const JournalRecord& r, size_t at) {
        const LineKey key{r.Get("ce"), FieldNumber(r, "type"), FieldNumber(r, "line")};
        if (plan_.held.count(key) || connectLinkStays_ || Concluded(key)) return;
        // The run put the line back to waiting after this read: Kova has it as the run left it.
        if (auto returned = lastReturned_.find(key); returned != lastReturned_.end() && returned->second > at) return;
        KovaLine kova;
        if (!ReadKovaLine(r, key, kova)) return;
        if (kova.linkedHere) return ReturnToWaiting(r, key, "Kova had linked it to the plan, which did not record it.");
        if (kova.linkedElsewhere) return;
        // Let go of since (an ERP user took it out of scheduling, or another copy of the plan let go of
        // it): that later choice stands, and the log names the line.
        std::shared_ptr<ko::KovaBudget> budget = BudgetFor(r);
        Err().Clear();
        const int32_t used = budget->budgetLineNumberInUse(BOIConnector, std::get<0>(key), std::get<2>(key));
        if (used < 0) return LogLookUpFailure();
        if (used == 1)
            PrintLog(LineInLog(std::to_string(std::get<2>(key)), std::get<0>(key)) + " " + kRecoveredPhrase +
                     ": Kova had linked it to the plan while a run read it, and links it to no plan now, so no "
                     "line of the plan takes it; Kova keeps it as it is.");
    }

    // The run's records were lost (the mend of its damaged journal left a mark of it): nothing tells
    // which lines it made. Kova gives a new line the number after the highest of its element, so a line
    // the run made is above every number the plan holds there, and the numbers above are looked at. A
    // line linked to this plan that no line of the plan holds is named, never let go of unseen: a line of
    // the plan waiting to be created takes it only where both show the same line (exactly one waiting
    // line asks for exactly what Kova holds: cost type, cost object, person, quantity and dates, and no
    // other such line of Kova is there for it); any other waits in Kova again, and the next
    // synchronization brings it into the plan beside what the plan asks for.
    //
    // Beyond the lines, nothing tells what else the run did in Kova: each difference between Kova and the
    // plan that such a run can leave is named, with what the plan asks for instead, and nothing is changed
    // for it (NameLostRunDifferences).
    void FinishLostRecords(const JournalRecord& mark) {
        // A plan not connected has no Kova plan of its own to look at.
        if (!CurrentProjectData || Trim(CurrentProjectData->ProjectCode).empty()) return;
        TakeLostLines(true);
        NameLostRunDifferences("," + mark.Get("kinds") + ",");
    }

    // What a run of this plan cut off may have left in Kova beyond its lines, where its records were lost:
    // the connection's link gone (a disconnect) or holding another ownership (a transfer), a Kova baseline
    // the plan does not record (a Save Baseline), and a Charge Breakdown Structure Kova holds otherwise (a
    // send, or a transfer that took the structure over). The synchronization, which sends or takes the
    // structure and stops where the ownerships disagree, acts on none of them unseen.
    void NameLostRunDifferences(const std::string& asideKinds) {
        static const char lost[] = "the records of a run of this plan that was not saved were lost, so nothing tells "
                                   "whether that run ";
        ko::KovaProjectData data;
        data.ProjectCode = Trim(CurrentProjectData->ProjectCode);
        data.Plan = Trim(CurrentProjectData->Plan);
        data.ConnectedCE = Trim(CurrentProjectData->ConnectedCE);
        data.ESProject = ActivePlanName();
        const std::string keys = "Kova Project " + data.ProjectCode + " (plan " + data.Plan + ", charge element " +
                                 data.ConnectedCE + ")";
        const LinkRow row = ReadLinkRow(data);
        if (row.kind == LinkRowKind::ReadFailed) {
            LogStepFailure("   A run of this plan that was not saved could not be finished: " + FormatErrorForLog(row.failure));
            return;
        }
        const int32_t plan = PlanOwnership();
        // A disconnect among the records set aside, and Kova still holds the plan's link: Kova did not
        // take it, and the plan stays connected as both sides show.
        if (asideKinds.find("," + std::string(kJournalDisconnect) + ",") != std::string::npos &&
            (row.kind == LinkRowKind::ThisPlan || row.kind == LinkRowKind::Damaged))
            PrintLog("   A disconnect is among the records set aside with the journal of a run of this plan that was not "
                     "saved, and Kova still holds the External Schedule link of " + data.ESProject + " to " + keys +
                     ": Kova did not take it, and the plan stays connected. Choose Disconnect if it is still wanted.");
        if (row.kind == LinkRowKind::None) {
            PrintLog("   The plan records its connection to " + keys + ", and Kova holds no External Schedule link of " +
                     data.ESProject + " to it; " + lost + "disconnected it. The plan asks for that connection: nothing "
                     "is synchronized while Kova holds no link of it.");
        } else if (row.kind == LinkRowKind::ThisPlan && row.ownership != plan &&
                   !(plan == kTransferToKovaPending && row.ownership == kOwnedByKova) &&
                   !(plan == kTransferToProjectPending && row.ownership == kOwnedByProject)) {
            PrintLog("   The ownership of the Charge Breakdown Structure and the budget quantities: Kova's link of " +
                     data.ESProject + " holds " + OwnershipText(row.ownership) + ", the plan records " +
                     OwnershipText(plan) + "; " + lost + "transferred it. The plan asks for " + OwnershipText(plan) +
                     ": nothing is synchronized until the two agree (choose the transfer in Connection Details).");
        }
        NameBaselinesNotRecorded(lost);
        // Only the structure of a link that is this plan's is the plan's to compare.
        if (row.kind != LinkRowKind::ThisPlan) return;
        Err().Clear();
        const std::optional<std::vector<std::string>> otherwise = ChargeStructureOtherwise(data.ConnectedCE);
        if (!otherwise) return LogLookUpFailure();
        if (otherwise->empty()) return;
        PrintLog(std::string("   The Charge Breakdown Structure Kova holds differs from the plan's; ") + lost +
                 "changed it. The plan asks for its own where it owns the structure, which the synchronization sends; "
                 "else it takes Kova's. What Kova holds otherwise:");
        for (const std::string& line : *otherwise) PrintLog(line);
    }

    // Kova's baselines numbered above the one the plan records: Kova numbers them upwards, so a Save
    // Baseline of this plan cut off made one of these (or an ERP user did). The plan keeps its own.
    void NameBaselinesNotRecorded(const char* lost) {
        Variant held;
        int32_t recorded = 0;
        if (ReadDocumentProperty("KovaBaseline", held)) recorded = platform::automation::CLng(held);
        Err().Clear();
        auto baselines = CurrentProjectData->getKovaBaselines(BOIConnector, 0);
        if (Err().Number != 0) return LogLookUpFailure();
        if (!baselines) return;
        for (const auto& b : *baselines) {
            if (!b || b->Number <= recorded) continue;
            PrintLog("   Kova baseline " + std::to_string(b->Number) + " \"" + Trim(b->Description) + "\" is above the " +
                     (recorded > 0 ? "Kova baseline " + std::to_string(recorded) + " the plan records"
                                   : std::string("Kova baselines of the plan, which records none")) +
                     "; " + lost + "made it. The plan keeps " +
                     (recorded > 0 ? "Kova baseline " + std::to_string(recorded) : std::string("recording none")) +
                     "; choose Save Baseline if one is still wanted.");
        }
    }

    static std::string OwnershipText(int32_t ownership) {
        switch (ownership) {
        case kOwnedByKova: return "the ownership of Kova";
        case kOwnedByProject: return "the ownership of MsProject";
        case kTransferToKovaPending: return "a transfer to Kova";
        case kTransferToProjectPending: return "a transfer to MsProject";
        default: return "no ownership";
        }
    }

public:
    // The same where no journal says anything (it was removed, or the plan moved without it), before the
    // synchronization sends the plan's lines, which lets go of every line linked to the plan that the
    // plan does not send: only the elements where the plan asks for new lines are looked at, above the
    // highest number the plan holds there up to kLostProbeGap numbers in a row Kova does not use (a run's
    // new lines follow Kova's highest; a longer gap of removed lines hides them, and they go as before),
    // a line is taken only as above, and one that is not is named with what the plan asks for instead,
    // and let go of as before.
    // For a journal of a plan that another was saved over: the line Kova made for a create without an
    // answer (linked to the plan file, above what the journal knows, with exactly what the run sent), or
    // 0 where Kova holds none or could not say. Nothing is changed.
    int32_t LineMadeForUnansweredCreate(const JournalRecord& r) {
        const std::vector<int32_t>* inUse = NumbersInUseAbove(r, r.Get("ce"));
        if (!inUse) return 0;
        for (const int32_t number : *inUse) {
            const LineKey key{r.Get("ce"), FieldNumber(r, "type"), number};
            if (claimed_.count(key)) continue;
            KovaLine kova;
            if (!ReadKovaLine(r, key, kova)) return 0;
            if (!kova.linkedHere || !SentValues(r, kova.line)) continue;
            claimed_.insert(key);
            return number;
        }
        return 0;
    }

    void TakeLinesOfLostJournal() {
        probeGap_ = kLostProbeGap;
        TakeLostLines(false);
    }

private:
    void TakeLostLines(bool marked) {
        for (const auto& [ce, top] : plan_.highest)
            Know(ce, top);
        BudgetScheduleRunState settings = BudgetScheduleState();
        const bool deleteTasks = DeleteKovaMSPTask;
        ReadBudgetScheduleState();
        std::map<std::string, std::vector<WaitingLine>> waiting; // by charge element
        std::set<std::string> elements;
        for (auto& [id, task] : plan_.tasks) {
            // With the mark every element of the plan; without it only those where the plan waits for a new
            // line (below): every line above the plan's highest that it does not hold (one Kova keeps out of
            // scheduling, one of another plan file) would be read at each synchronization.
            if (marked && !Trim(task.Text(1)).empty()) elements.insert(Trim(task.Text(1)));
            // Only a line of the plan's file can be one a run of it asked Kova for: one typed since (in
            // this process) is not looked for.
            if (!Trim(task.Text(2)).empty() && Trim(task.Text(8)) == kLinkStateCreate && Trim(task.Text(4)).empty())
                if (std::optional<JournalRecord> r = CreateRecordOfWaitingLine(task, msp::Assignment()); r && r->Get("saved") == "1")
                    waiting[r->Get("ce")].push_back({*r, "task \"" + task.Name() + "\""});
            for (const msp::Assignment& a : task.Assignments().Snapshot())
                if (a && Trim(a.Text(8)) == kLinkStateCreate && Trim(a.Text(4)).empty())
                    if (std::optional<JournalRecord> r = CreateRecordOfWaitingLine(task, a); r && r->Get("saved") == "1")
                        waiting[r->Get("ce")].push_back(
                            {*r, "task \"" + task.Name() + "\", its assignment of " + a.ResourceName()});
        }
        Err().Clear();
        BudgetScheduleState() = settings;
        DeleteKovaMSPTask = deleteTasks;
        for (const auto& [ce, lines] : waiting)
            elements.insert(ce);
        for (const std::string& ce : elements) {
            const std::vector<int32_t>* inUse = NumbersInUseAbove(scope_, ce);
            if (!inUse) return;
            for (const int32_t number : *inUse) {
                for (int32_t costType = 1; costType <= 5; ++costType) {
                    const LineKey key{ce, costType, number};
                    if (plan_.held.count(key) || claimed_.count(key)) continue;
                    KovaLine kova;
                    if (!ReadKovaLine(scope_, key, kova)) return;
                    if (!kova.linkedHere) continue;
                    TakeLostLine(key, kova.line, waiting[ce], marked);
                    break;
                }
            }
        }
    }

    struct WaitingLine {
        JournalRecord asks;
        std::string name;
        int32_t taken = 0;
    };
    void TakeLostLine(const LineKey& key, const ko::KovaBudgetLine& line, std::vector<WaitingLine>& waiting, bool marked) {
        const auto& [ce, costType, number] = key;
        std::vector<size_t> same;
        std::string asks;
        for (size_t i = 0; i < waiting.size(); ++i) {
            const JournalRecord& r = waiting[i].asks;
            if (FieldNumber(r, "type") != costType) continue;
            asks += (asks.empty() ? "" : "; ") + waiting[i].name + " waits for a new " + Trim(r.Get("object")) + " line";
            if (SentValues(r, line)) same.push_back(i);
        }
        const std::string named = LineInLog(std::to_string(number), ce) + " (cost object " + Trim(line.CostObject) +
                                  ") is linked to this plan in Kova and no line of the plan holds it; " +
                                  (marked ? "the records of the run that may have made it were lost"
                                          : "no journal of a run of this plan that was not saved tells whether such a run made it");
        if (same.size() == 1 && waiting[same[0]].taken == 0) {
            const JournalRecord& r = waiting[same[0]].asks;
            const std::string why = WithRecordedLine(r, [&](auto& planLine, msp::Task&) {
                LinkCreatedBudgetLine(planLine, ce, number);
                Err().Clear();
                plan_.Hold(ce, std::to_string(costType), std::to_string(number));
            });
            Err().Clear();
            if (why.empty()) {
                // A later Kova line with the same values is not taken by the same plan line.
                waiting[same[0]].taken = number;
                claimed_.insert(key);
                std::string taker = waiting[same[0]].name;
                taker[0] = 'T';
                PrintLog(named + ". " + taker + " asked for exactly the line Kova holds, and no other "
                         "line of either side is like it: it takes the line, which is not created twice.");
                return;
            }
        }
        const std::string instead =
            named + ", and the plan asks for " + (asks.empty() ? std::string("no line of its kind") : "this instead: " + asks);
        if (!marked) {
            // Without a mark the line may be one the planner removed: it goes as the synchronization lets
            // go of any such line, named.
            PrintLog(instead + ". No line of the plan is shown to be it: the synchronization lets go of it in Kova as of "
                     "any line the plan no longer holds.");
            return;
        }
        ReturnToWaiting(scope_, key, instead + "; no line of the plan is shown to be it, so it is not let go of.");
    }
    const JournalRecord scope_;

    // Puts an ERP line linked to this plan that no line of the plan can take back to waiting, so that it
    // is never unlinked unseen: the next synchronization brings it into the plan.
    void ReturnToWaiting(const JournalRecord& r, const LineKey& key, const std::string& because) {
        const auto& [ce, costType, number] = key;
        std::shared_ptr<ko::KovaBudget> budget = BudgetFor(r);
        Err().Clear();
        budget->correctScheduleLinks(BOIConnector, costType, ce, number);
        if (Err().Number != 0) return LogLookUpFailure();
        // Kova holds the line otherwise now than the run left it: a later door reads this conclusion
        // rather than taking the line's new state for an ERP user's doing.
        JournalConclusion(JournalRecord(kJournalConcludedLine)
                              .Set("ce", ce)
                              .Set("type", costType)
                              .Set("line", number)
                              .Set("as", kConcludedWaiting));
        returnedNow_.insert(key);
        PrintLog(LineInLog(std::to_string(number), ce) + " " + kRecoveredPhrase + ": " + because +
                 " It waits in Kova again and comes into the plan " + WhenLineComesIn() + ".");
    }

    // A line put back to waiting comes into a connected plan with its next synchronization; where the cut
    // connect waits for Connect Project (the plan saved since), a synchronization finds the plan not
    // connected, and the line comes in with the connect.
    std::string WhenLineComesIn() const {
        return connectWaitsForConnectProject_ ? "once Connect Project completes the connect"
                                              : "with the next synchronization";
    }

    // What Kova shows of a line: whether it is linked to this plan file, and whether with exactly the
    // values a create record sent.
    struct KovaLine {
        bool linkedHere = false;
        bool linkedElsewhere = false;
        ko::KovaBudgetLine line;
    };
    bool ReadKovaLine(const JournalRecord& r, const LineKey& key, KovaLine& kova) {
        std::shared_ptr<ko::KovaBudget> budget = BudgetFor(r);
        std::string linkedTo;
        Err().Clear();
        const bool linked = budget->findLinkedBudgetLine(BOIConnector, std::get<0>(key), std::get<1>(key),
                                                        std::get<2>(key), kova.line, linkedTo);
        if (Err().Number != 0) {
            LogLookUpFailure();
            return false;
        }
        kova.linkedHere = linked && SamePlanFile(linkedTo, ActivePlanName());
        kova.linkedElsewhere = linked && !kova.linkedHere;
        return true;
    }

    // Whether Kova holds the line with what the create record sent: its kind of line, dates, and the
    // quantity (what Kova requires of the line).
    static bool SentValues(const JournalRecord& r, const ko::KovaBudgetLine& line) {
        Date start = line.StartDate, finish = line.FinishDate;
        if (!SameKindOfLine(r, line) || DateToTimeStamp(start) != r.Get("start") ||
            DateToTimeStamp(finish) != r.Get("finish"))
            return false;
        const int32_t costType = FieldNumber(r, "type");
        const double sent = platform::automation::Val(r.Get("quantity"));
        const double held = costType == 2 || costType == 3 ? line.Work : line.PhysicalQuantity;
        return std::fabs(held - sent) <= 1e-9 * std::max(1.0, std::fabs(sent));
    }

    // Whether Kova's line is of the kind the create record asked for: its cost object, and a labour
    // line's employee or trade group. Quantity and dates are the ordinary update's to settle, by the
    // ownership, as for any line the plan holds.
    static bool SameKindOfLine(const JournalRecord& r, const ko::KovaBudgetLine& line) {
        if (Trim(line.CostObject) != Trim(r.Get("object"))) return false;
        if (FieldNumber(r, "type") != 2) return true;
        const std::string person = !Trim(r.Get("employee")).empty() ? "EMP." + Trim(r.Get("employee"))
                                                                     : "TRG." + Trim(r.Get("tradegroup"));
        return Trim(line.EmpTrgCode) == Trim(person);
    }

    // Whether the plan's line is the one the record asked for, and still asks for a line of that kind:
    // it waits to be created, holds no line yet, and has the recorded charge element and cost type. A
    // line the run made and the plan never saved is no line of the plan now: the unique id is given
    // again to the next line typed. Where the record cannot tell whether its line was saved, the plan's
    // line must also show the recorded cost object, employee and trade group. A saved line is the line
    // the record names whatever the planner typed on it since (another cost object, a quantity): that is
    // the planner's edit of the line Kova made, which keeps it, and the ordinary update carries the edit
    // as it does for any line the plan holds.
    template <class Line> std::string WhyNotTheLine(const JournalRecord& r, const Line& line,
                                                    const NewBudgetLineValues& now, const msp::Task& task) const {
        const std::string name = "task \"" + task.Name() + "\"";
        if (r.Get("saved") == "0")
            return "the plan's line of that unique id (" + name + ") was typed since: the one the run asked for was "
                   "never saved";
        if (Trim(line.Text(8)) != kLinkStateCreate || !Trim(line.Text(4)).empty())
            return name + " no longer waits for a new line";
        if (Trim(now.chargeElement) != Trim(r.Get("ce")) || now.costType != FieldNumber(r, "type"))
            return name + " now asks for another line";
        if (Trim(now.costObject) == Trim(r.Get("object")) && Trim(now.employee) == Trim(r.Get("employee")) &&
            Trim(now.tradeGroup) == Trim(r.Get("tradegroup")))
            return {};
        if (r.Get("saved") == "1") return {};
        return name + " now asks for another line";
    }
    // Whether the plan's line the record names was in the plan's saved file and is gone from the plan now
    // (an assignment turned into a subtask since is not gone).
    bool SavedLineRemoved(const JournalRecord& r) const {
        if (r.Get("saved") != "1") return false;
        const int32_t task = FieldNumber(r, "task");
        if (!r.Has("assignment")) return !plan_.tasks.count(task);
        const std::pair<int32_t, int32_t> identity{task, FieldNumber(r, "assignment")};
        if (plan_.assignments.count(identity)) return false;
        auto moved = moved_.find(identity);
        return moved == moved_.end() || !plan_.tasks.count(moved->second);
    }
    // The task of the record's line, for the log: by its name, or by its unique id once it is gone.
    std::string LineName(const JournalRecord& r) const {
        auto task = plan_.tasks.find(FieldNumber(r, "task"));
        if (task == plan_.tasks.end()) return "the task of unique id " + r.Get("task");
        const std::string name = task->second.Name();
        Err().Clear();
        return "task \"" + name + "\"";
    }

    // Runs `bind` on the plan's line of the record when it is the line the record asked for; else the
    // reason it is not. An assignment the planner turned into a subtask since is that subtask.
    template <class F> std::string WithRecordedLine(const JournalRecord& r, F&& bind) {
        const int32_t task = FieldNumber(r, "task");
        if (r.Has("assignment")) {
            const std::pair<int32_t, int32_t> identity{task, FieldNumber(r, "assignment")};
            auto it = plan_.assignments.find(identity);
            if (it == plan_.assignments.end()) {
                auto moved = moved_.find(identity);
                if (moved == moved_.end() || !plan_.tasks.count(moved->second))
                    return "the plan's line that asked for it is gone";
                msp::Task& subtask = plan_.tasks[moved->second];
                std::string why = WhyNotTheLine(r, subtask, ValuesOfNewLine(subtask), subtask);
                Err().Clear();
                if (why.empty()) bind(subtask, subtask);
                return why;
            }
            msp::Task& owner = plan_.tasks[task];
            std::string why = WhyNotTheLine(r, it->second, ValuesOfNewLine(owner, it->second), owner);
            Err().Clear();
            if (why.empty()) bind(it->second, owner);
            return why;
        }
        auto it = plan_.tasks.find(task);
        if (it == plan_.tasks.end()) return "the plan's line that asked for it is gone";
        std::string why = WhyNotTheLine(r, it->second, ValuesOfNewLine(it->second), it->second);
        Err().Clear();
        if (why.empty()) bind(it->second, it->second);
        return why;
    }

    // A line Kova made for the record: the plan's line takes it where Kova shows it linked to this plan
    // with the recorded charge element, cost type and cost object, whatever its quantity and dates, and
    // the plan's line is still the one that asked for it; a line of Kova's linked to this plan that no
    // line of the plan can take waits in Kova again; one Kova no longer links to this plan is left as
    // Kova holds it, and said.
    void TakeCreated(const JournalRecord& r, int32_t number) {
        const std::string ce = r.Get("ce");
        const int32_t costType = FieldNumber(r, "type");
        const LineKey key{ce, costType, number};
        if (plan_.held.count(key) || Concluded(key)) return;
        KovaLine kova;
        if (!ReadKovaLine(r, key, kova)) return;
        if (kova.linkedElsewhere) {
            PrintLog(LineInLog(std::to_string(number), ce) + " " + kRecoveredPhrase +
                     ": Kova no longer links it to this plan, so no line of the plan takes it; Kova keeps it as it "
                     "is. A line of the plan that still waits for it is created anew.");
            return;
        }
        if (!kova.linkedHere) return TakeLetGo(r, number);
        if (SavedLineRemoved(r)) {
            // The plan was saved with the line, and the planner removed it since: after a whole run the
            // plan held Kova's line and the removal lets go of it, so Kova keeps it linked here and the
            // synchronization lets go of it as of any line the plan removed.
            PrintLog(LineInLog(std::to_string(number), ce) + " " + kRecoveredPhrase + ": Kova created it for " +
                     LineName(r) + ", whose line the plan was saved with and the planner removed since; the "
                     "synchronization lets go of it in Kova as of any line the plan removed. It is not brought back.");
            return;
        }
        if (!SameKindOfLine(r, kova.line)) {
            ReturnToWaiting(r, key, "Kova holds it with other values than the run sent.");
            return;
        }
        const std::string why = WithRecordedLine(r, [&](auto& line, msp::Task& task) {
            const std::string text = std::to_string(number);
            // As the run would have written it had its plan been saved.
            LinkCreatedBudgetLine(line, ce, number);
            Err().Clear();
            plan_.Hold(ce, std::to_string(costType), text);
            PrintLog(LineInLog(text, ce) + " " + kRecoveredPhrase + ": Kova created it for task \"" + task.Name() +
                     "\", which now holds it. It is not created twice.");
            LogQuantityTypedWhileWaiting(r, line, task, kova.line);
        });
        Err().Clear();
        if (!why.empty()) ReturnToWaiting(r, key, "Kova created it for a line of the plan, but " + why + ".");
    }

    // A line Kova made for the record and let go of since (an ERP user took it out of scheduling or
    // deleted it): that later choice stands. The plan's line holds it as the whole run left it, and the
    // synchronization then lets go of it as of any line Kova no longer links to the plan; a line made
    // anew for it would be a second line of Kova's for one the planner typed.
    void TakeLetGo(const JournalRecord& r, int32_t number) {
        const std::string ce = r.Get("ce");
        const std::string text = std::to_string(number);
        const std::string why = WithRecordedLine(r, [&](auto& line, msp::Task& task) {
            LinkCreatedBudgetLine(line, ce, number);
            Err().Clear();
            plan_.Hold(ce, r.Get("type"), text);
            PrintLog(LineInLog(text, ce) + " " + kRecoveredPhrase + ": Kova created it for task \"" + task.Name() +
                     "\", whose line takes it as a whole run leaves it. Kova no longer links it to this plan, so "
                     "the synchronization lets go of it there. It is not created twice.");
        });
        Err().Clear();
        if (!why.empty())
            PrintLog(LineInLog(text, ce) + " " + kRecoveredPhrase + ": Kova created it for a line of the plan, but " +
                     why + "; Kova no longer links it to this plan and keeps it as it is.");
    }

    // A quantity the planner typed on the line while it waited to be created, where Kova owns the
    // quantities: the ordinary update gives the plan Kova's, as for any line the plan holds, and the log
    // names the one typed. (A line whose quantity follows its work keeps its work.)
    template <class Line>
    void LogQuantityTypedWhileWaiting(const JournalRecord& r, const Line& line, const msp::Task& task,
                                      const ko::KovaBudgetLine& kova) {
        const int32_t costType = FieldNumber(r, "type");
        if (planOwnsQuantities_ || costType == 2 || costType == 3) return;
        const double typed = BudgetNumberOfText(line.Text(6));
        const double sent = platform::automation::Val(r.Get("quantity"));
        Err().Clear();
        if (std::fabs(typed - sent) <= 1e-9 * std::max(1.0, std::fabs(sent))) return;
        PrintLog(LineInLog(std::to_string(kova.BudgetLine), r.Get("ce")) + ": task \"" + task.Name() + "\" was given the quantity " + Trim(line.Text(6)) +
                 " while the line waited to be created; Kova owns the quantities and holds " +
                 FormatQuantity(kova.PhysicalQuantity) + ", which the plan takes.");
    }

    static std::string FormatQuantity(double value) {
        char text[40];
        std::snprintf(text, sizeof text, "%.15g", value);
        return text;
    }

    // A line an earlier door of this journal put back to waiting: it stays as that door concluded, said
    // once in this door's log.
    bool Concluded(const LineKey& key) {
        if (returnedNow_.count(key)) return true;
        if (!concluded_.count(key) || !concludedRead_.insert(key).second) return concluded_.count(key) > 0;
        PrintLog(LineInLog(std::to_string(std::get<2>(key)), std::get<0>(key)) + " " + kRecoveredPhrase +
                 ": an earlier command finished that run and put it back to waiting in Kova, where it stays; it "
                 "comes into the plan " + WhenLineComesIn() + ".");
        return true;
    }

    void Know(const std::string& chargeElement, int32_t number) {
        int32_t& top = known_[Trim(chargeElement)];
        top = std::max(top, number);
    }

    // Kova may have made the line and the run ended before its number was recorded. Kova gives a new
    // line the number after the highest of its charge element, so the line is above every number the
    // plan and the journal know of it: the numbers there are looked at one by one, for a line linked to
    // this plan with exactly the values the record sent that no line of the plan or the journal holds.
    // Lines Kova removed leave gaps; the look-up ends only after kProbeGap numbers in a row that Kova
    // does not use. A line found is taken as a created one is, whether or not the plan still asks for it.
    void LookUpUnansweredCreate(const JournalRecord& r) {
        const std::string ce = r.Get("ce");
        const int32_t costType = FieldNumber(r, "type");
        const std::vector<int32_t>* inUse = NumbersInUseAbove(r, ce);
        if (!inUse) return;
        for (const int32_t number : *inUse) {
            const LineKey key{ce, costType, number};
            if (plan_.held.count(key) || claimed_.count(key)) continue;
            KovaLine kova;
            if (!ReadKovaLine(r, key, kova)) return;
            if (!kova.linkedHere && !kova.linkedElsewhere) {
                // Linked to no plan now: the run's line only with every value the run sent, an ERP
                // user having taken it out of scheduling since.
                ko::KovaBudgetLine held;
                std::shared_ptr<ko::KovaBudget> budget = BudgetFor(r);
                Err().Clear();
                const bool found = budget->findBudgetLine(BOIConnector, ce, costType, number, held);
                if (Err().Number != 0) return LogLookUpFailure();
                if (!found || !SentValues(r, held)) continue;
                claimed_.insert(key);
                TakeLetGo(r, number);
                return;
            }
            if (!kova.linkedHere || Trim(kova.line.CostObject) != Trim(r.Get("object"))) continue;
            if (!SentValues(r, kova.line)) {
                // It may be the run's line that Kova's users changed since, or theirs: not taken for the
                // plan's line here, but not let go of unseen either (BindUnsureLines).
                unsure_.emplace(key, UnsureLine{&r, kova.line});
                continue;
            }
            claimed_.insert(key);
            TakeCreated(r, number);
            return;
        }
        // Kova holds nothing the run sent for it: the plan's line waits to be created, as before the run,
        // unless a line of its kind that Kova holds otherwise is the one for it (BindUnsureLines).
        unanswered_.push_back(&r);
    }

    // Creates without an answer for which Kova holds no line with exactly what the run sent, and lines
    // Kova links to this plan of the kind a run asked for (charge element, cost type, cost object and
    // person) with other values. Such a line is the run's line that an ERP user changed since, or one an
    // ERP user linked to the plan: either way it is the one line of Kova's of that kind for the plan's
    // line, and bringing it into the plan beside the line then created anew would hold it twice. Where a
    // record and a line are each the other's only match, the plan's line (still the one that asked, and
    // still waiting) takes it, and the synchronization settles its quantity by the ownership as for any
    // line the plan holds. Any other waits in Kova again (ReturnUnsureLines), and a record that took none
    // waits to be created.
    void BindUnsureLines() {
        std::map<const JournalRecord*, std::vector<LineKey>> matches;
        std::map<LineKey, int> askedFor;
        for (const JournalRecord* r : unanswered_)
            for (const auto& [key, unsure] : unsure_) {
                if (claimed_.count(key) || plan_.held.count(key)) continue;
                if (std::get<0>(key) != r->Get("ce") || std::get<1>(key) != FieldNumber(*r, "type")) continue;
                if (!SameKindOfLine(*r, unsure.line)) continue;
                matches[r].push_back(key);
                ++askedFor[key];
            }
        for (const JournalRecord* r : unanswered_) {
            auto match = matches.find(r);
            if (match != matches.end() && match->second.size() == 1 && askedFor[match->second.front()] == 1 &&
                TakeUnsureLine(*r, match->second.front()))
                continue;
            WithRecordedLine(*r, [&](auto&, msp::Task& task) {
                PrintLog("   Task \"" + task.Name() + "\" " + kRecoveredPhrase + ": Kova has no answer to its create of a " +
                         Trim(r->Get("object")) + " line under Charge Element " + r->Get("ce") + ", and holds no line of "
                         "this plan with what the run sent, so the line waits to be created, and the next "
                         "synchronization creates it.");
            });
            Err().Clear();
        }
    }

    bool TakeUnsureLine(const JournalRecord& r, const LineKey& key) {
        if (SavedLineRemoved(r)) return false;
        const auto& [ce, costType, number] = key;
        const ko::KovaBudgetLine kova = unsure_.at(key).line;
        const std::string text = std::to_string(number);
        const std::string why = WithRecordedLine(r, [&](auto& line, msp::Task& task) {
            LinkCreatedBudgetLine(line, ce, number);
            Err().Clear();
            plan_.Hold(ce, std::to_string(costType), text);
            const int32_t type = FieldNumber(r, "type");
            const double held = type == 2 || type == 3 ? kova.Work : kova.PhysicalQuantity;
            PrintLog(LineInLog(text, ce) + " " + kRecoveredPhrase + ": Kova has no answer to the run's create of a " +
                     Trim(r.Get("object")) + " line of " + FormatQuantity(platform::automation::Val(r.Get("quantity"))) +
                     ", and links this line to the plan with that cost object and " + FormatQuantity(held) +
                     " (an ERP user changed the run's line, or linked a line of theirs); no other line of either side "
                     "is like it, so it is the line of task \"" + task.Name() + "\", which now holds it. It is not "
                     "created twice, and the synchronization settles its quantity by the ownership.");
        });
        Err().Clear();
        if (!why.empty()) return false;
        claimed_.insert(key);
        return true;
    }

    // The numbers Kova uses for the charge element above what the plan and the journal know, up to
    // kProbeGap unused numbers in a row: asked once per element, however many records are looked up
    // there (a run cut off right after its records were written leaves one per new line). Nothing when
    // Kova could not say.
    const std::vector<int32_t>* NumbersInUseAbove(const JournalRecord& r, const std::string& ce) {
        auto found = inUseAbove_.find(ce);
        if (found != inUseAbove_.end()) return &found->second;
        std::shared_ptr<ko::KovaBudget> budget = BudgetFor(r);
        std::vector<int32_t> numbers;
        for (int32_t number = known_[ce] + 1, unused = 0; unused < probeGap_; ++number) {
            Err().Clear();
            const int32_t used = budget->budgetLineNumberInUse(BOIConnector, ce, number);
            if (used < 0) {
                LogLookUpFailure();
                return nullptr;
            }
            unused = used == 0 ? unused + 1 : 0;
            if (used == 1) numbers.push_back(number);
        }
        return &inUseAbove_.emplace(ce, std::move(numbers)).first->second;
    }

    // Lines of a cost object a run sent, linked to this plan with other values, that no record took.
    void ReturnUnsureLines() {
        for (const auto& [key, unsure] : unsure_) {
            if (claimed_.count(key) || plan_.held.count(key)) continue;
            ReturnToWaiting(*unsure.record, key,
                            "Kova holds it for this plan with the cost object a run sent, but with other values, "
                            "so no line of the plan takes it.");
        }
    }

    // A connect the plan was never saved with, that Kova took. Kova's External Schedule link holds the
    // project, plan, element, ownership and the plan's file name, nothing that tells this plan file from
    // another of the same name. Where the link stands as the journal left it (the ownership the connect
    // asked, and Kova answered), it is this plan's: the lines the connect linked wait again and the
    // connect is completed (CutConnectTaken). Where it holds another ownership, or lines the connect did
    // not read are linked to the file name, another plan file of the same name may have connected since
    // an ERP administrator removed this one's: the planner says whether it is this plan's (Yes: the
    // connect is completed on it) or not (No: Kova keeps it as it is, with the lines linked to it, and
    // the next command asks again). A refused connect made nothing; one Kova never took waits for Connect
    // Project.
    void KeepConnectNotSaved(const JournalRecord& r, const JournalRecord* answer) {
        if (answer && answer->kind == kJournalConnectRefused) return;
        Variant connected;
        std::string project;
        if (ReadDocumentProperty("KovaProject", connected)) project = Trim(platform::automation::CStr(connected));
        Err().Clear();
        // The plan was saved connected: the connect finished, only its journal was left.
        if (project == r.Get("project")) return;
        auto owner = std::make_shared<ko::KovaProjectData>();
        ko::KovaProjectData& data = *owner;
        data.ProjectCode = r.Get("project");
        data.Plan = r.Get("plan");
        data.ConnectedCE = r.Get("node");
        data.ESProject = r.Get("file");
        Err().Clear();
        // Whether Kova holds a link of the recorded keys to this plan file at all.
        const int32_t linked = data.determineCHBSOwnership(BOIConnector);
        if (Err().Number != 0) return LogLookUpFailure();
        const std::string connection = "The connection to Kova Project " + data.ProjectCode + " (plan " + data.Plan +
                                       ", charge element " + data.ConnectedCE + ")";
        // Kova never took it: nothing of it to undo or complete, but the plan is still not connected as the
        // planner asked. It waits for Connect Project, and the journal that says so stays.
        if (linked <= 0) {
            NoteCutConnectWaits(r.Get("project"));
            PrintLog("   " + connection + " asked by a run of this plan that was not saved was not made: Kova holds "
                     "no connection of " + data.ESProject + " to it. Choose Connect Project to connect the plan.");
            return;
        }
        // Whether the plan was saved since the connect (a door noted it, or the plan file is not as the connect
        // found it): the connect is then completed only by Connect Project, never by this finishing, and
        // nothing here says it is.
        bool savedSince = r.Has("planfile") && MSProjectApplication &&
                          r.Get("planfile") != PlanFileStamp(MSProjectApplication->ActiveProject().FullName());
        for (const JournalRecord* at = &r + 1; at < records_.data() + records_.size(); ++at)
            savedSince = savedSince || (at->kind == kJournalConcludedConnect && at->Get("as") == kConcludedPlanSavedSince);
        Err().Clear();
        connectWaitsForConnectProject_ = savedSince;
        const int32_t asked = FieldNumber(answer && answer->Has("ownership") ? *answer : r, "ownership");
        std::string foreign;
        if (linked == asked) foreign = LineLinkedByAnother(r, data);
        if (linked != asked || !foreign.empty()) {
            const std::string question =
                "Kova holds a connection of a plan file named " + data.ESProject + " to Kova Project " +
                data.ProjectCode + " (plan " + data.Plan + ", charge element " + data.ConnectedCE + ", ownership " +
                OwnershipName(linked) + "). A connect of this plan that was not saved asked for it" +
                (foreign.empty() ? " with ownership " + OwnershipName(asked)
                                 : std::string(", but Kova holds") + foreign + " linked to " + data.ESProject +
                                       ", which that connect did not link") +
                ", so it may be another plan file's of the same name, connected since." +
                "\r\n\r\nYes: it is this plan's; the connect is completed on it, and the budget lines linked to " +
                data.ESProject + " come into this plan.\r\nNo: Kova keeps it as it is, with its budget lines, and "
                "this plan stays without a connection.";
            const std::string asked = GetJournalFilePath() + "\n" + question;
            Err().Clear();
            if (linksNotThisPlans.count(asked) ||
                platform::forms::MsgBox(question, platform::forms::vbYesNo + platform::forms::vbQuestion,
                                        kMessageTitle) != platform::forms::vbYes) {
                Err().Clear();
                linksNotThisPlans.insert(asked);
                connectLinkStays_ = true;
                NoteCutConnectWaits(r.Get("project"));
                PrintLog("   " + connection + " made by a run of this plan that was not saved stays as Kova holds it: "
                         "the plan was never saved connected, and the planner answered that the External Schedule "
                         "link of " + data.ESProject + " that Kova shows is not this plan's, so neither the link nor "
                         "the budget lines linked to " + data.ESProject + " are undone. The next command on this "
                         "plan asks again.");
                return;
            }
            Err().Clear();
            PrintLog("   " + connection + " that Kova holds for " + data.ESProject + " is this plan's, as the "
                     "planner answered" + (savedSince ? std::string(".")
                                                      : ": the connect of a run of this plan that was not saved is "
                                                        "completed on it."));
        } else if (!savedSince) {
            PrintLog("   " + connection + " made by a run of this plan that was not saved stands in Kova as that run "
                     "left it: the connect is completed, and the budget lines it linked come into the plan.");
        }
        // Whether a door found the plan saved since the connect: Connect Project then asks before taking it.
        JournalRecord noted = r;
        for (const JournalRecord* at = &r + 1; at < records_.data() + records_.size(); ++at)
            if (at->kind == kJournalConcludedConnect && at->Get("as") == kConcludedPlanSavedSince) noted.Set("savedsince", 1);
        NoteCutConnectTaken(noted);
    }

    // A connect cut off links only the lines the journal records it read (each page is recorded before
    // Kova links it), and another plan file's connect since links every line that waits. So a line of the
    // connect's structure that Kova links to the plan file, and no read record names, was linked by
    // another plan file of the same name; a line the journal does not name that is linked to no plan
    // file tells that none connected since. The first such linked line (" budget line N of charge element
    // CE"); "" when the lines tell of none or Kova could not say.
    std::string LineLinkedByAnother(const JournalRecord& r, ko::KovaProjectData& data) {
        std::set<std::pair<std::string, int32_t>> read; // (charge element, number) the journal names
        for (const JournalRecord* at = &r + 1; at < records_.data() + records_.size(); ++at)
            if (at->kind == kJournalReadLine) read.emplace(Trim(at->Get("ce")), FieldNumber(*at, "line"));
        Err().Clear();
        data.getChBSFromKova(BOIConnector, r.Get("node"));
        if (Err().Number != 0 || !data.ChargeElements) return Err().Clear(), std::string();
        std::shared_ptr<ko::KovaBudget> budget = BudgetFor(r);
        int unlinked = 0; // lines the journal does not name that no plan file links
        for (const auto& element : *data.ChargeElements) {
            if (!element) continue;
            const std::string ce = Trim(element->CECode);
            // Numbers of removed lines leave gaps; past 16 unused in a row the element has no more.
            for (int32_t number = 1, unused = 0; unused < 16 && unlinked < 8; ++number) {
                Err().Clear();
                const int32_t used = budget->budgetLineNumberInUse(BOIConnector, ce, number);
                if (used < 0) return Err().Clear(), std::string();
                unused = used == 0 ? unused + 1 : 0;
                if (used != 1 || read.count({ce, number})) continue;
                bool linkedAnywhere = false;
                for (int32_t costType = 1; costType <= 5 && !linkedAnywhere; ++costType) {
                    ko::KovaBudgetLine line;
                    std::string linkedTo;
                    Err().Clear();
                    linkedAnywhere = budget->findLinkedBudgetLine(BOIConnector, ce, costType, number, line, linkedTo);
                    if (linkedAnywhere && SamePlanFile(linkedTo, r.Get("file")))
                        return Err().Clear(), " budget line " + std::to_string(number) + " of charge element " + ce;
                }
                if (!linkedAnywhere) ++unlinked;
            }
            if (unlinked >= 8) break;
        }
        Err().Clear();
        return {};
    }

    static std::string OwnershipName(int32_t ownership) {
        return ownership == 1 ? "Kova" : ownership == 2 ? "MsP" : std::to_string(ownership);
    }

    void RecordBaseline(const JournalRecord& r, const JournalRecord* answer) {
        if (answer && answer->kind == kJournalBaselineRefused) return;
        int32_t number = answer ? FieldNumber(*answer, "number") : 0;
        const std::string description = r.Get("description");
        if (!answer) {
            if (FieldNumber(r, "process") != 1) {
                number = FieldNumber(r, "update");
            } else {
                // Kova numbers its baselines upwards: the first of the recorded description above every
                // baseline the plan knew when it asked is the one it made.
                if (!CurrentProjectData) return;
                Err().Clear();
                auto baselines = CurrentProjectData->getKovaBaselines(BOIConnector, 0);
                if (Err().Number != 0) return LogLookUpFailure();
                const int32_t above = FieldNumber(r, "above");
                if (baselines)
                    for (const auto& b : *baselines)
                        if (b && b->Number > above && Trim(b->Description) == Trim(description) &&
                            (number == 0 || b->Number < number))
                            number = b->Number;
                if (number == 0) return LogBaselineNotMade(description);
            }
        }
        if (FieldNumber(r, "process") == 1)
            FinishedThisCommand().push_back(
                JournalRecord(kJournalRecoveredBaseline).Set("number", number).Set("description", description));
        Variant held;
        int32_t recorded = 0;
        if (ReadDocumentProperty("KovaBaseline", held)) recorded = platform::automation::CLng(held);
        Err().Clear();
        // The plan saved after Kova answered: it holds the baseline already.
        if (recorded == number) return;
        // The plan as the whole run leaves it: the plan's own baseline fields saved as that run saved
        // them (before it asked Kova), and the Kova baseline recorded.
        const bool planFields = r.Has("all") && FieldNumber(r, "all") == 1 && MSProjectApplication;
        if (planFields) {
            MSProjectApplication->BaselineSave(true, 0, FieldNumber(r, "into"));
            Err().Clear();
        }
        WriteDocumentProperty("KovaBaseline", Variant(number));
        Err().Clear();
        PrintLog("   Kova baseline " + std::to_string(number) + " \"" + description + "\" " + kRecoveredPhrase +
                 ": the plan records it as its Kova baseline" +
                 (planFields ? std::string(" and its own baseline is saved as that run saved it") : std::string()) +
                 ". It is not saved twice: Save Baseline need not be repeated.");
    }

    // Save Baseline cut before Kova answered, and Kova holds no baseline of its description made since:
    // Kova never made it, and the plan keeps the Kova baseline it was saved with.
    static void LogBaselineNotMade(const std::string& description) {
        Variant held;
        int32_t recorded = 0;
        if (ReadDocumentProperty("KovaBaseline", held)) recorded = platform::automation::CLng(held);
        Err().Clear();
        PrintLog("   The Kova baseline \"" + description +
                 "\" asked by a run of this plan that was not saved has no answer from Kova, and Kova holds no "
                 "baseline \"" + description + "\" made since: Kova did not make it. " +
                 (recorded > 0 ? "The plan keeps Kova baseline " + std::to_string(recorded) + " as its Kova baseline"
                               : std::string("The plan records no Kova baseline, as before")) +
                 "; choose Save Baseline again if it is still wanted.");
    }

    void LogLookUpFailure() {
        LogStepFailure("   A run of this plan that was not saved could not be finished: " +
                       FormatErrorForLog(Err().Description));
        Err().Clear();
    }

    static constexpr int kProbeGap = 64;
    static constexpr int kLostProbeGap = 8;
    int probeGap_ = kProbeGap;
    const std::vector<JournalRecord>& records_;
    PlanLines plan_;
    std::map<std::string, int32_t> known_; // the highest number the plan or the journal knows, by element
    std::set<LineKey> claimed_;
    std::map<LineKey, size_t> lastReturned_; // where a run last put a line it read back to waiting
    struct UnsureLine {
        const JournalRecord* record; // the first create record that found it
        ko::KovaBudgetLine line;
    };
    std::map<LineKey, UnsureLine> unsure_;
    std::vector<const JournalRecord*> unanswered_; // creates Kova holds no line with what was sent for
    std::set<LineKey> concluded_;     // lines a door of this journal put back to waiting
    std::set<LineKey> concludedRead_; // those this door has named in its log
    std::set<LineKey> returnedNow_;   // lines this door put back to waiting
    std::map<std::string, std::vector<int32_t>> inUseAbove_;
    std::map<std::pair<int32_t, int32_t>, int32_t> moved_; // (task, assignment) -> the subtask it became
    bool planOwnsQuantities_ = false;
    // The connect this journal records left its link in Kova: the lines it linked stay with it.
    bool connectLinkStays_ = false;
    // The plan was saved since the connect this journal records: that connect waits for Connect Project.
    bool connectWaitsForConnectProject_ = false;
};

} // namespace

void TakeLinesOfLostJournal() {
    NoteSavedPlanLines();
    const std::vector<JournalRecord> none;
    Recovery(none).TakeLinesOfLostJournal();
    Err().Clear();
}

namespace {

// Whether the journal was written for another plan than the one beside it now: a run that writes such a
// journal without a connect or disconnect record runs only on a connected plan, and this plan is connected
// to none (a new plan was saved over the file). Its records name that plan's tasks by unique id, which
// name other tasks here or none.
bool JournalOfAPlanSavedOver(const std::vector<JournalRecord>& records) {
    for (const JournalRecord& r : records)
        if (r.kind == kJournalConnect || r.kind == kJournalConnected || r.kind == kJournalConnectRefused ||
            r.kind == kJournalDisconnect || r.kind == kJournalDisconnected)
            return false;
    Variant project;
    std::string code;
    if (ReadDocumentProperty("KovaProject", project)) code = Trim(platform::automation::CStr(project));
    Err().Clear();
    return code.empty() && !records.empty();
}

// Whether a record after the one at `at` answers it: of one of `kinds`, and of its `identity` field.
bool Answered(const std::vector<JournalRecord>& records, size_t at, std::initializer_list<const char*> kinds,
              const char* identity = nullptr) {
    for (size_t j = at + 1; j < records.size(); ++j)
        for (const char* kind : kinds)
            if (records[j].kind == kind && (!identity || records[j].Get(identity) == records[at].Get(identity)))
                return true;
    return false;
}

// Such a journal is not finished on this plan: nothing of it is written into the plan, and nothing is
// sent to Kova for it. What that run left in Kova, and what it had not sent, is named, so that the
// planner sees what the plan saved over it leaves undone.
void NameRunOfAPlanSavedOver(const std::vector<JournalRecord>& records, const std::string& planName) {
    std::string project, erpPlan;
    for (const JournalRecord& r : records) {
        if (project.empty()) project = r.Get("project");
        if (erpPlan.empty()) erpPlan = r.Get("plan");
    }
    PrintLog("   The journal beside this plan was written by a run of a plan connected to Kova" +
             (project.empty() ? std::string() : " Project " + project + (erpPlan.empty() ? "" : " (plan " + erpPlan + ")")) +
             " that was not saved, and this plan is connected to none: another plan was saved over that plan's "
             "file since. Nothing of that run is finished on this plan, and nothing is sent to Kova for it:");
    Recovery lookUp(records);
    bool structureLeft = false;
    for (size_t i = 0; i < records.size(); ++i) {
        const JournalRecord& r = records[i];
        const std::string object = Trim(r.Get("object"));
        if (r.kind == kJournalCreateLine) {
            const JournalRecord* answer = nullptr;
            for (size_t j = i + 1; j < records.size() && !answer; ++j)
                if ((records[j].kind == kJournalCreatedLine || records[j].kind == kJournalCreateRefused) &&
                    IdentityOf(records[j]) == IdentityOf(r))
                    answer = &records[j];
            if (answer && answer->kind == kJournalCreateRefused) continue;
            const int32_t made = answer ? FieldNumber(*answer, "line") : lookUp.LineMadeForUnansweredCreate(r);
            if (made > 0)
                PrintLog(LineInLog(std::to_string(made), r.Get("ce")) + " (" + object + "), which Kova created for that "
                         "run, stays in Kova linked to the plan file " + planName + "; no line of this plan holds it.");
            else
                PrintLog("   The " + object + " line of " + Trim(r.Get("quantity")) + " under Charge Element " +
                         r.Get("ce") + " that that run asked Kova to create was never made: Kova holds no line of it, "
                         "and it is never sent.");
        } else if (r.kind == kJournalReadLine) {
            PrintLog(LineInLog(r.Get("line"), r.Get("ce")) + " that that run read from Kova (which links a line it "
                     "reads to the plan file " + planName + ") is left as Kova holds it; no line of this plan holds it.");
        } else if (r.kind == kJournalSendStructure && !Answered(records, i, {kJournalStructureSent})) {
            structureLeft = true;
        } else if (r.kind == kJournalNewElement && !Answered(records, i, {kJournalElementCode}, "task")) {
            PrintLog("   The charge element \"" + r.Get("description") + "\" that that run was to add under " +
                     r.Get("parent") + " was not made in Kova, and is not made now.");
        } else if (r.kind == kJournalOwnership) {
            const bool taken = Answered(records, i, {kJournalOwnershipSet});
            PrintLog(std::string("   The transfer of the ownership that that run asked for ") +
                     (taken ? "was taken by Kova, whose External Schedule link of " + planName + " holds it"
                            : "has no answer from Kova: its External Schedule link of " + planName +
                                  " holds the ownership it holds") +
                     "; it is not asked again.");
            // A transfer to the plan is followed by the send of its structure, whether Kova's answer came
            // or not.
            if (!Answered(records, i, {kJournalStructureSent})) structureLeft = true;
        } else if (r.kind == kJournalSaveBaseline &&
                   !Answered(records, i, {kJournalSavedBaseline, kJournalBaselineRefused})) {
            PrintLog("   The Kova baseline \"" + r.Get("description") + "\" that that run asked for has no answer "
                     "from Kova; it is not asked again.");
        }
    }
    if (structureLeft)
        PrintLog("   The Charge Breakdown Structure of the plan, which a run of this plan that was not saved was to send "
                 "to Kova, has no answer from Kova: Kova holds the structure as it holds it, and it is not sent again.");
    PrintLog("   What that run had not sent to Kova when it was cut off (its new budget lines, the schedule's "
             "dates, the structure the plan owned) is never sent: no plan holds it now.");
}

} // namespace

void FinishBudgetJournal(const std::vector<JournalRecord>& records) {
    NoteSavedPlanLines();
    if (JournalOfAPlanSavedOver(records)) return NameRunOfAPlanSavedOver(records, ActivePlanName());
    // The structure first: budget lines hang below the elements whose codes it brings back.
    FinishChargeStructureRecords(records);
    FinishOwnershipRecords(records);
    NameChargeStructureNotSent(records);
    FinishDisconnectRecords(records);
    Recovery(records).Run();
}

void InstallBudgetJournal() {
    JournalRecovery() = FinishBudgetJournal;
    ko::KovaBudget::BeforeLinking() = [](const ko::Collection<ko::KovaBudgetLine>& page) {
        std::vector<JournalRecord> records;
        for (const auto& line : page) {
            if (!line) continue;
            JournalRecord record(kJournalReadLine);
            if (CurrentProjectData)
                record.Set("project", Trim(CurrentProjectData->ProjectCode)).Set("plan", Trim(CurrentProjectData->Plan));
            record.Set("ce", Trim(line->ChargeElement)).Set("type", line->CostType).Set("line", line->BudgetLine);
            records.push_back(std::move(record));
        }
        // Linking the page is a step: the host's watch may end the command before it. Its records are in
        // the file before Kova links the lines (a killed run loses none of them) and reach the disk with
        // the answers, at most once a second and when the read is done, not with a sync of their own.
        if (BeforeJournalStep()) BeforeJournalStep()();
        return JournalAnswers(records);
    };
}

namespace {
// Installed with the journal's recovery (which the core puts back itself).
const bool stateReset = AddProcessStateReset([] {
    KovaDataObjects::KovaBudget::BeforeLinking() = nullptr;
    linksNotThisPlans.clear();
});
} // namespace

} // namespace Grantry
