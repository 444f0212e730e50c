// The plan's budget lines to the ERP (the budget and schedule run's sixth step): the linked lines in
// one update, what the ERP answers applied, then the lines made in the plan created in the ERP.
#include <cmath>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "dataobjects/KovaBudget.h"
#include "dataobjects/KovaBudgetLine.h"
#include "dataobjects/KovaData.h"
#include "dataobjects/LibrarySupport.h"
#include "integration/budget/KovaBudgetLineTasks.h"
#include "integration/budget/KovaUpdateBudgetSchedule.h"
#include "integration/budget/BudgetJournal.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"
#include "platform/msproject/MSProject.h"

namespace Grantry {

namespace msp = platform::msproject;
namespace ko = KovaDataObjects;
using ko::Trim;
using platform::automation::Err;

namespace {

// The bare ERP cost-object code of a Text3: a material's without its "MAT." prefix, the others' the
// text after the last ".".
std::string CostObjectCode(int32_t costType, const std::string& resourceCode) {
    if (costType == 1) return resourceCode.size() > 4 ? resourceCode.substr(4) : "";
    return StripCodePrefix(resourceCode, false);
}

// The work a new subtask line is created with, in the plan's work unit. Where the plan owns the
// quantities the next update sends a subtask's work rounded to two decimals: it is created so, or the
// ERP's figure would change with nothing changed. Where the ERP owns them, the next refresh writes the
// ERP's figure back into the plan: it is created exact.
double CreatedSubtaskWork(double minutes) {
    const int32_t ownership = BudgetScheduleState().ownership;
    const double work = MinutesToWorkUnits(minutes);
    return ownership == 2 || ownership == 4 ? RoundBudgetWork(work) : work;
}

std::string PlanName() {
    return MSProjectApplication ? MSProjectApplication->ActiveProject().Name() : std::string();
}

// A line made in the plan (link state "2"), about to be created in the ERP: what is sent, and the
// record of it in the plan's journal.
struct PendingCreate {
    msp::Task task;
    msp::Assignment assignment; // Nothing for a subtask line
    NewBudgetLineValues v;
    double quantity = 0;
    std::string startStamp, finishStamp;
    JournalRecord intent;
};

// What a line of the plan is created with: the dates of its task, its values and quantity. Nothing
// for a line without a charge element.
std::optional<PendingCreate> PrepareCreate(const msp::Task& task, const msp::Assignment& assignment) {
    PendingCreate p;
    p.task = task;
    p.assignment = assignment;
    if (assignment) {
        p.v = ValuesOfNewLine(task, assignment);
        p.quantity = p.v.costType == 2 || p.v.costType == 3 ? RoundBudgetWork(MinutesToWorkUnits(assignment.Work()))
                                                            : assignment.Units();
    } else {
        p.v = ValuesOfNewLine(task);
        p.quantity = p.v.costType == 2 || p.v.costType == 3 ? CreatedSubtaskWork(task.Work())
                                                            : BudgetNumberOfText(task.Text(6));
    }
    if (p.v.chargeElement.empty()) return std::nullopt;
    Date start = ExchangedStart(task), finish = ExchangedFinish(task);
    p.startStamp = DateToTimeStamp(start);
    p.finishStamp = DateToTimeStamp(finish);
    p.intent = assignment ? CreateLineRecord(task, assignment, p.v.chargeElement, p.v.costType, p.v.costObject,
                                             p.quantity, p.startStamp, p.finishStamp, p.v.employee, p.v.tradeGroup)
                          : CreateLineRecord(task, task, p.v.chargeElement, p.v.costType, p.v.costObject, p.quantity,
                                             p.startStamp, p.finishStamp, p.v.employee, p.v.tradeGroup);
    return p;
}

} // namespace

std::optional<JournalRecord> CreateRecordOfWaitingLine(const msp::Task& task, const msp::Assignment& assignment) {
    std::optional<PendingCreate> p = PrepareCreate(task, assignment);
    if (!p) return std::nullopt;
    return p->intent;
}

namespace {

// Creates the line in the ERP and, when the ERP made it, writes its number into the subtask or
// assignment (Text4), links it (Text8 "3") and gives it its key (Text20). A refused line is logged and
// keeps its link state "2" for the next run. Kova's answer is recorded after the intent, which is on
// disk before the create.
template <class Line> void CreatePrepared(PendingCreate& p, Line& line) {
    Err().Clear();
    BudgetScheduleRunState& s = BudgetScheduleState();
    int32_t lineNumber = 0;
    if (!s.budget) {
        Err().Raise(platform::automation::errors::ObjectNotSet);
    } else {
        s.budget->createBudgetLineinKova(BOIConnector, lineNumber, static_cast<int16_t>(p.v.costType),
                                         p.v.chargeElement, p.v.costObject, p.quantity, p.startStamp,
                                         p.finishStamp, PlanName(), p.v.employee, p.v.tradeGroup);
    }
    if (Err().Number != 0) {
        LogStepFailure(FormatErrorForLog(Err().Description));
        Err().Clear();
        JournalAnswer(LineAnswerRecord(kJournalCreateRefused, p.intent));
        return;
    }
    JournalAnswer(LineAnswerRecord(kJournalCreatedLine, p.intent).Set("line", lineNumber));
    LinkCreatedBudgetLine(line, p.v.chargeElement, lineNumber);
}

// The create of a budget-line subtask's line, and of the line of an assignment of a charge-element task.
// What each sends was read before (PrepareCreate), with every other new line's, so that the journal holds
// all their intents, written together, before the first of them is created.
void CreateKovaBudgetLineForTask(PendingCreate& p) {
    CreatePrepared(p, p.task);
}

void CreateKovaBudgetLineForAssignment(PendingCreate& p) {
    CreatePrepared(p, p.assignment);
}

// The employee or trade group a labour line names by its resource: the bare code and "EMP" or "TRG";
// false for a resource of neither kind.
bool PersonOfResourceName(const std::string& name, std::string& code, std::string& type) {
    for (const char* prefix : {kEmployeePrefix, kTradeGroupPrefix}) {
        if (!NameHasPrefix(name, prefix)) continue;
        code = Trim(StripCodePrefix(name, true));
        type = prefix;
        return true;
    }
    return false;
}

void AddBudgetLineToUpdateList(ko::Collection<ko::KovaBudgetLine>& updates, msp::Task& task,
                               msp::Assignment& assignment, bool isTask) {
    const std::string chargeElement = isTask ? GetParentChargeElement(task) : task.Text(1);
    if (chargeElement.empty()) return;
    auto line = std::make_shared<ko::KovaBudgetLine>();
    line->ChargeElement = chargeElement;
    const std::string costTypeText = isTask ? task.Text(2) : assignment.Text(2);
    const int32_t costType = IntegerOfField(costTypeText);
    if (!costTypeText.empty()) {
        line->CostType = costType;
        const std::string code = CostObjectCode(costType, isTask ? task.Text(3) : assignment.Text(3));
        line->CostObject = isTask ? Trim(code) : code;
    }
    const int32_t ownership = BudgetScheduleState().ownership;
    if (ownership == 2 || ownership == 4) {
        if (costType == 2 || costType == 3) {
            // A subtask's work goes rounded to two decimals, an assignment's as it is.
            line->Work = isTask ? RoundBudgetWork(MinutesToWorkUnits(task.Work())) : MinutesToWorkUnits(assignment.Work());
        } else {
            line->PhysicalQuantity = isTask ? BudgetNumberOfText(task.Text(6)) : assignment.Units();
            if (costType == 4) line->PhysicalUnit = isTask ? task.Text(7) : assignment.Text(7);
        }
    }
    if (costType == 2) {
        if (isTask) {
            for (const msp::Resource& r : task.Resources())
                if (r && PersonOfResourceName(r.Name(), line->EmpTrgCode, line->ResourceType)) break;
        } else {
            PersonOfResourceName(assignment.ResourceName(), line->EmpTrgCode, line->ResourceType);
        }
    }
    const std::string number = isTask ? task.Text(4) : assignment.Text(4);
    if (!number.empty()) line->BudgetLine = IntegerOfField(number);
    if (BudgetScheduleState().scheduleBase == 2) {
        line->StartDate = task.EarlyStart();
        line->FinishDate = task.EarlyFinish();
    } else {
        line->StartDate = isTask ? task.Start() : assignment.Start();
        line->FinishDate = isTask ? task.Finish() : assignment.Finish();
    }
    updates.push_back(line);
}

// The plan's budget lines of one link state by cost type, in plan order within each cost type: a
// task with a cost type is a subtask line, the assignments of a task without one are assignment lines.
struct BudgetLineItem {
    msp::Task task;
    msp::Assignment assignment; // Nothing for a subtask line
};
using LinesByCostType = std::map<int32_t, std::vector<BudgetLineItem>>;

LinesByCostType CollectBudgetLineTasksByCostType(int32_t state) {
    LinesByCostType lines;
    if (!MSProjectApplication) return lines;
    for (const msp::Task& task : MSProjectApplication->ActiveProject().Tasks().Snapshot()) {
        if (!task) continue;
        const std::string costType = task.Text(2);
        if (!costType.empty()) {
            if (!task.Text(8).empty() && IntegerOfField(task.Text(8)) == state)
                lines[IntegerOfField(costType)].push_back({task, {}});
            continue;
        }
        for (const msp::Assignment& a : task.Assignments().Snapshot())
            if (a && !a.Text(8).empty() && IntegerOfField(a.Text(8)) == state)
                lines[IntegerOfField(a.Text(2))].push_back({task, a});
    }
    Err().Clear();
    return lines;
}

// Where the ERP's answers are looked for: budget-line subtasks by (cost type, line number, the charge
// element they were sent under) and tasks by their own code, each in plan order, built once for all
// entries. A subtask may sit below a summary task without code: its charge element is the nearest
// coded ancestor, as the update named it.
class UpdateResultIndex {
public:
    explicit UpdateResultIndex(const std::vector<msp::Task>& tasks) {
        for (const msp::Task& t : tasks) {
            if (!t) continue;
            const std::string costType = Trim(t.Text(2));
            if (!costType.empty())
                subtasks_[{costType, Trim(t.Text(4)), GetParentChargeElement(t)}].push_back(t);
            const std::string code = t.Text(1);
            if (!code.empty()) byCode_[code].push_back(t);
            Err().Clear();
        }
    }
    std::vector<msp::Task>* Subtasks(const std::string& costType, const std::string& number,
                                     const std::string& code) {
        auto it = subtasks_.find({costType, number, code});
        return it == subtasks_.end() ? nullptr : &it->second;
    }
    std::vector<msp::Task>* Coded(const std::string& code) {
        auto it = byCode_.find(code);
        return it == byCode_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::tuple<std::string, std::string, std::string>, std::vector<msp::Task>> subtasks_;
    std::map<std::string, std::vector<msp::Task>> byCode_;
};

// Whether a task the walk found is still in the plan (deleting a task takes its subtree along).
bool StillInPlan(const msp::Task& task) {
    Err().Clear();
    const int32_t id = task.Id();
    const bool alive = Err().Number == 0 && id > 0;
    Err().Clear();
    return alive;
}

void ApplyBudgetLineUpdateResult(const ko::Collection<ko::KovaData>& result) {
    if (!MSProjectApplication || result.empty()) return;
    UpdateResultIndex index(MSProjectApplication->ActiveProject().Tasks().Snapshot());
    for (const std::shared_ptr<ko::KovaData>& entry : result) {
        if (!entry) continue;
        const std::string costType = Trim(entry->Description);
        const std::string number = Trim(std::to_string(entry->Number));
        if (std::vector<msp::Task>* subtasks = index.Subtasks(costType, number, entry->Code)) {
            for (msp::Task& t : *subtasks) {
                if (!StillInPlan(t)) continue;
                if (DeleteKovaMSPTask)
                    t.Delete();
                else
                    DetachBudgetLine(t);
                Err().Clear();
            }
        }
        if (std::vector<msp::Task>* coded = index.Coded(entry->Code)) {
            for (msp::Task& t : *coded) {
                if (!StillInPlan(t)) continue;
                for (msp::Assignment a : t.Assignments().Snapshot()) {
                    if (!a || Trim(a.Text(2)) != costType || Trim(a.Text(4)) != number) continue;
                    if (DeleteKovaMSPTask)
                        a.Delete();
                    else
                        DetachBudgetLine(a);
                    break;
                }
                Err().Clear();
            }
        }
    }
    Err().Clear();
}

// A linked line whose cost type or number holds a number out of range is left as it is: it is logged
// as a failed step and sends nothing of its own. The ERP's line its key names is sent by that key alone, so that the
// update neither unlinks nor changes it.
void KeepLineOutOfRange(ko::Collection<ko::KovaBudgetLine>& updates, const BudgetLineItem& item,
                        const std::string& field) {
    const bool isTask = !item.assignment;
    const std::string name =
        isTask ? item.task.Name() : item.task.Name() + " (" + item.assignment.ResourceName() + ")";
    const std::string text = isTask ? item.task.Text(field == kBudgetCostTypeField ? 2 : 4)
                                    : item.assignment.Text(field == kBudgetCostTypeField ? 2 : 4);
    // Not synchronised, so the run must not say it completed.
    LogStepFailure("   Budget line of task " + name + ": " + field + " holds " + Trim(text) +
                   ", a number out of range. The line is left as it is.");
    const std::string key = Trim(isTask ? item.task.Text(20) : item.assignment.Text(20));
    // "<charge element>_<cost type>_<line number>"; a key changed by hand may name no line at all.
    const size_t numberAt = key.rfind('_');
    const size_t costTypeAt = numberAt == std::string::npos || numberAt == 0 ? std::string::npos
                                                                             : key.rfind('_', numberAt - 1);
    std::optional<int32_t> costType, number;
    if (costTypeAt != std::string::npos && costTypeAt != 0) {
        costType = WholeNumberOf(std::string_view(key).substr(costTypeAt + 1, numberAt - costTypeAt - 1));
        number = WholeNumberOf(std::string_view(key).substr(numberAt + 1));
    }
    if (!costType || !number || *costType < 1 || *costType > 5 || *number < 1) {
        PrintLog("   Budget line of task " + name + ": " + (key.empty() ? "Text20 is empty" : "Text20 holds " + key) +
                 ", which names no Kova budget line, so Kova's line of this task is not kept linked.");
        return;
    }
    auto line = std::make_shared<ko::KovaBudgetLine>();
    line->KeyOnly = true;
    line->ChargeElement = key.substr(0, costTypeAt);
    line->CostType = *costType;
    line->BudgetLine = *number;
    updates.push_back(line);
}

} // namespace

NewBudgetLineValues ValuesOfNewLine(const msp::Task& task) {
    NewBudgetLineValues v;
    v.chargeElement = GetParentChargeElement(task);
    v.costTypeText = task.Text(2);
    v.costType = IntegerOfField(v.costTypeText);
    v.costObject = CostObjectCode(v.costType, task.Text(3));
    if (v.costType == 2) {
        for (const msp::Resource& r : task.Resources()) {
            if (!r) continue;
            const std::string name = r.Name();
            if (NameHasPrefix(name, kEmployeePrefix)) {
                v.employee = StripCodePrefix(r.Text(2), false);
                break;
            }
            if (NameHasPrefix(name, kTradeGroupPrefix)) {
                v.tradeGroup = StripCodePrefix(r.Text(2), false);
                break;
            }
        }
    }
    return v;
}

NewBudgetLineValues ValuesOfNewLine(const msp::Task& task, const msp::Assignment& assignment) {
    NewBudgetLineValues v;
    v.chargeElement = task.Text(1);
    v.costTypeText = assignment.Text(2);
    v.costType = IntegerOfField(v.costTypeText);
    v.costObject = CostObjectCode(v.costType, assignment.Text(3));
    if (v.costType == 2) {
        const std::string resource = assignment.ResourceName();
        if (NameHasPrefix(resource, kEmployeePrefix)) v.employee = StripCodePrefix(assignment.Text(13), false);
        if (NameHasPrefix(resource, kTradeGroupPrefix)) v.tradeGroup = StripCodePrefix(assignment.Text(13), false);
    }
    return v;
}

void CreateUpdateBudgetLinesInKova() {
    // Before the update lets go of lines the plan does not send: one a run whose journal was lost made
    // is not let go of and made again unseen.
    TakeLinesOfLostJournal();
    BudgetScheduleRunState& s = BudgetScheduleState();
    DecimalSeparatorScope separator;
    ko::Collection<ko::KovaBudgetLine> updates;
    for (auto& [costType, items] : CollectBudgetLineTasksByCostType(3)) {
        for (BudgetLineItem& item : items) {
            const std::string outOfRange = item.assignment
                                               ? BudgetLineFieldOutOfRange(item.assignment.Text(2), item.assignment.Text(4))
                                               : BudgetLineFieldOutOfRange(item.task.Text(2), item.task.Text(4));
            if (!outOfRange.empty()) {
                KeepLineOutOfRange(updates, item, outOfRange);
                Err().Clear();
                continue;
            }
            if (costType < 1 || costType > 5) continue;
            AddBudgetLineToUpdateList(updates, item.task, item.assignment, !item.assignment);
            if (item.assignment)
                item.assignment.SetText(8, kLinkStateLinkExists);
            else
                item.task.SetText(8, kLinkStateLinkExists);
            Err().Clear();
        }
    }
    ko::Collection<ko::KovaData> result;
    if (!s.budget) {
        Err().Raise(platform::automation::errors::ObjectNotSet);
    } else {
        result = s.budget->updateBudgetLinesInKova(BOIConnector, s.ownership, updates, s.deleteBudgetLine ? 1 : 0,
                                                   PlanName());
    }
    if (Err().Number != 0) {
        // The ERP's messages for the refused lines, one a line, as they came.
        LogStepFailure(Err().Description);
        Err().Clear();
    }
    // A refusal of some lines still answers for the others: a line the ERP no longer links is let go
    // before any new line is created, or the ERP's next number could be held twice.
    ApplyBudgetLineUpdateResult(result);
    std::vector<PendingCreate> pending;
    for (auto& [costType, items] : CollectBudgetLineTasksByCostType(2)) {
        if (costType < 1 || costType > 5) continue;
        for (BudgetLineItem& item : items) {
            if (!StillInPlan(item.task)) continue;
            if (std::optional<PendingCreate> p = PrepareCreate(item.task, item.assignment)) pending.push_back(*p);
            Err().Clear();
        }
    }
    // What is about to be made is on disk first, every line under the plan's own identity of it and in
    // one write, so that a run cut off before the plan is saved leaves the next run what it needs to
    // find the ERP's lines.
    std::vector<JournalRecord> intents;
    for (const PendingCreate& p : pending)
        intents.push_back(p.intent);
    if (!JournalSteps(intents)) return;
    for (PendingCreate& p : pending) {
        if (p.assignment)
            CreateKovaBudgetLineForAssignment(p);
        else
            CreateKovaBudgetLineForTask(p);
        Err().Clear();
    }
    JournalSync();
}

} // namespace Grantry
