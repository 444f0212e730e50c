#include "integration/budget/BudgetJournal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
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
#include "integration/core/CommandFrame.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/PlanJournal.h"
#include "integration/core/ProcessState.h"
#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"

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
    std::filesystem::file_time_type written;
    std::uintmax_t size = 0;
    int32_t task = 0;
    int32_t assignment = 0;
};
std::optional<SavedPlanLines>& NotedPlanLines() {
    static std::optional<SavedPlanLines> noted;
    return noted;
}

// The active plan's file with its time and size; false when the plan has none on disk.
bool ActivePlanFile(SavedPlanLines& file) {
    if (!MSProjectApplication) return false;
    platform::automation::ErrObject before = Err();
    file.file = MSProjectApplication->ActiveProject().FullName();
    Err() = before;
    std::error_code ec;
    if (file.file.empty() || !std::filesystem::is_regular_file(file.file, ec)) return false;
    file.written = std::filesystem::last_write_time(file.file, ec);
    if (ec) return false;
    file.size = std::filesystem::file_size(file.file, ec);
    return !ec;
}

bool SameFileState(const SavedPlanLines& a, const SavedPlanLines& b) {
    return a.file == b.file && a.written == b.written && a.size == b.size;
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
                for (size_t j = i + 1; j < records_.size() && records_[j].kind != kJournalConnect && !answer; ++j)
                    if (records_[j].kind == kJournalConnected || records_[j].kind == kJournalConnectRefused)
                        answer = &records_[j];
                KeepConnectNotSaved(r, answer);
            } else if (r.kind == kJournalSaveBaseline) {
                const JournalRecord* answer = nullptr;
                for (size_t j = i + 1; j < records_.size() && !answer; ++j)
                    if (records_[j].kind == kJournalSavedBaseline || records_[j].kind == kJournalBaselineRefused)
                        answer = &records_[j];
                RecordBaseline(r, answer);
            }
        }
        ReturnUnsureLines();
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
    // waiting, so that the next synchronization brings it in as it does every new line of Kova. A line a
    // connect read stays linked with the link that connect left in Kova (KeepConnectNotSaved).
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
                 " It waits in Kova again and comes into the plan with the next synchronization.");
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
    // line must also show the recorded cost object, employee and trade group; a saved line the planner
    // has given another cost object since keeps the line Kova made where Kova owns the quantities, and
    // the ordinary update carries the change there (a plan that owns them asks for a new line then).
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
        if (r.Get("saved") == "1" && !planOwnsQuantities_) return {};
        return name + " now asks for another line";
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
                 "comes into the plan with the next synchronization.");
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
                // plan's line, but not let go of unseen either, unless another record finds it.
                unsure_.emplace(key, &r);
                continue;
            }
            claimed_.insert(key);
            TakeCreated(r, number);
            return;
        }
        // Kova holds nothing the run sent for it: the plan's line waits to be created, as before the run.
        WithRecordedLine(r, [&](auto&, msp::Task& task) {
            PrintLog("   Task \"" + task.Name() + "\" " + kRecoveredPhrase + ": Kova has no answer to its create of a " +
                     Trim(r.Get("object")) + " line under Charge Element " + ce + ", and holds no line of this plan "
                     "with what the run sent, so the line waits to be created, and the next synchronization creates it.");
        });
        Err().Clear();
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
        for (int32_t number = known_[ce] + 1, unused = 0; unused < kProbeGap; ++number) {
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
        for (const auto& [key, record] : unsure_) {
            if (claimed_.count(key) || plan_.held.count(key)) continue;
            ReturnToWaiting(*record, key,
                            "Kova holds it for this plan with the cost object a run sent, but with other values, "
                            "so no line of the plan takes it.");
        }
    }

    // A connect the plan was never saved with leaves its link in Kova as it is. Kova's External Schedule
    // link holds the project, plan, element, ownership and the plan's file name, nothing that tells this
    // plan file from another of the same name: after an ERP administrator removed the link, another plan
    // file named so may have connected since, and removing "ours" would remove its link under it. So the
    // link stays, and so do the budget lines linked to it; the log names the link and how an ERP
    // administrator removes it where it is this plan's. A refused connect made nothing.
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
        if (linked <= 0) return;
        connectLinkStays_ = true;
        const std::string connection = "The connection to Kova Project " + data.ProjectCode + " (plan " + data.Plan +
                                       ", charge element " + data.ConnectedCE + ")";
        const std::string removal = "If it is this plan's, an ERP administrator removes the External Schedule link of " +
                                    data.ESProject + " to project " + data.ProjectCode + ", plan " + data.Plan +
                                    ", charge element " + data.ConnectedCE + ".";
        if (!answer) {
            PrintLog("   " + connection + " asked by a run of this plan that was not saved has no answer from Kova: "
                     "the External Schedule link of " + data.ESProject + " that Kova shows may be another plan "
                     "file's of the same name, so it stays. " + removal);
            return;
        }
        PrintLog("   " + connection + " made by a run of this plan that was not saved stays as Kova holds it: the "
                 "plan was never saved connected, and the External Schedule link of " + data.ESProject +
                 " that Kova shows may be another plan file's of the same name that connected since, so neither "
                 "the link nor the budget lines linked to " + data.ESProject + " are undone. " + removal +
                 " The budget lines then wait in Kova again, and the plan can be connected again.");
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
                 "baseline \"" + description + "\" made since: Kova did not make it. The plan keeps its Kova "
                 "baseline (KovaBaseline " + std::to_string(recorded) +
                 "); choose Save Baseline again if it is still wanted.");
    }

    void LogLookUpFailure() {
        LogStepFailure("   A run of this plan that was not saved could not be finished: " +
                       FormatErrorForLog(Err().Description));
        Err().Clear();
    }

    static constexpr int kProbeGap = 64;
    const std::vector<JournalRecord>& records_;
    PlanLines plan_;
    std::map<std::string, int32_t> known_; // the highest number the plan or the journal knows, by element
    std::set<LineKey> claimed_;
    std::map<LineKey, size_t> lastReturned_; // where a run last put a line it read back to waiting
    std::map<LineKey, const JournalRecord*> unsure_;
    std::set<LineKey> concluded_;     // lines a door of this journal put back to waiting
    std::set<LineKey> concludedRead_; // those this door has named in its log
    std::set<LineKey> returnedNow_;   // lines this door put back to waiting
    std::map<std::string, std::vector<int32_t>> inUseAbove_;
    std::map<std::pair<int32_t, int32_t>, int32_t> moved_; // (task, assignment) -> the subtask it became
    bool planOwnsQuantities_ = false;
    // The connect this journal records left its link in Kova: the lines it linked stay with it.
    bool connectLinkStays_ = false;
};

} // namespace

void FinishBudgetJournal(const std::vector<JournalRecord>& records) {
    NoteSavedPlanLines();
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
});
} // namespace

} // namespace Grantry
