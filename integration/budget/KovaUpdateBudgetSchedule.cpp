/*
 * Runs the budget-schedule synchronization between the open plan and Kova. It also holds helpers
 * shared with other budget code: work-unit conversion, the charge-element lookup up the outline,
 * code-prefix stripping and the start and finish a task exchanges. UpdateBudgetSchedule reads the
 * connection settings into one process-wide BudgetScheduleRunState, then runs its steps in a fixed
 * order. It creates budget-line tasks from Kova, logs lines with unknown fields, may update those
 * tasks, sends charge-element schedules, creates or updates budget lines in Kova and writes the
 * project definition into document properties. Errors are cleared after each step, so a failing
 * step does not stop the next.
 */
#include "integration/budget/KovaUpdateBudgetSchedule.h"

#include "dataobjects/KovaBudget.h"
#include "dataobjects/KovaCE.h"
#include "dataobjects/KovaProjectData.h"
#include "dataobjects/LibrarySupport.h"
#include "integration/budget/BudgetScheduleRun.h"
#include "integration/budget/KovaBudgetLineTasks.h"
#include "integration/budget/frmSyncOptions.h"
#include "integration/chargestructure/ChargeElements.h"
#include "integration/chargestructure/ChargeStructureSync.h"
#include "integration/connect/ProjectDetails.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/ProcessState.h"
#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"
#include "platform/forms/Form.h"
#include "platform/msproject/MSProject.h"

namespace Grantry {

namespace msp = platform::msproject;
using platform::automation::Err;

// Returns the Text1 code of the nearest ancestor that has one. A task with its own code, or one on
// level 1, gets an empty string.
std::string GetParentChargeElement(const msp::Task& task) {
    if (!task.Text(1).empty() || task.OutlineLevel() == 1) return "";
    msp::Task parent = task.OutlineParent();
    // Each step goes one level up, so the walk ends at level 1 at the latest.
    while (parent) {
        const std::string code = parent.Text(1);
        if (!code.empty()) return code;
        // Stops at level 1 rather than asking a top-level task for its parent.
        if (parent.OutlineLevel() <= 1) return "";
        parent = parent.OutlineParent();
    }
    return "";
}

namespace {

// Minutes in one of the plan's default work units; 0 when no plan is active.
double MinutesPerWorkUnit() {
    // With no application it raises ObjectNotSet and returns 0, which the converters below treat
    // as "leave the value as it is".
    if (!MSProjectApplication) {
        Err().Raise(platform::automation::errors::ObjectNotSet);
        return 0;
    }
    // ActiveProject reports failure through Err, and then the factor is 0.
    msp::Project plan = MSProjectApplication->ActiveProject();
    if (Err().Number != 0) return 0;
    // Units other than hours, days and weeks give 1, so the value is taken as minutes already.
    // With 8 hours per day, pjDay gives 480.
    switch (plan.DefaultWorkUnits()) {
    case msp::pjHour: return 60;
    case msp::pjDay: return plan.HoursPerDay() * 60;
    case msp::pjWeek: return plan.HoursPerWeek() * 60;
    default: return 1;
    }
}

} // namespace

// Divides by the factor: 960 minutes with pjDay and 8 hours per day give 2. With a factor of 0 the
// minutes pass through.
double MinutesToWorkUnits(double minutes) {
    const double factor = MinutesPerWorkUnit();
    return factor == 0 ? minutes : minutes / factor;
}

// Inverse of MinutesToWorkUnits: 2 days at 8 hours per day give 960 minutes.
double WorkUnitsToMinutes(double value) {
    const double factor = MinutesPerWorkUnit();
    return factor == 0 ? value : value * factor;
}

// When cutAtBlank is set, cuts at the first blank first, then drops everything up to and including
// the last dot. "EQP.CRANE Mobile crane" gives "CRANE" with the cut and "CRANE Mobile crane"
// without it; text with no dot comes back whole.
std::string StripCodePrefix(const std::string& text, bool cutAtBlank) {
    std::string result = text;
    if (cutAtBlank) {
        const size_t blank = result.find(' ');
        if (blank != std::string::npos) result.resize(blank);
    }
    const size_t dot = result.rfind('.');
    return dot == std::string::npos ? result : result.substr(dot + 1);
}

// ---- the run ---------------------------------------------------------------------------------------

BudgetScheduleRunState& BudgetScheduleState() {
    // One state for the whole process, created on first use and reset to defaults by the
    // process-state reset at the end of this file.
    static BudgetScheduleRunState state;
    return state;
}

void ReadBudgetScheduleState() {
    BudgetScheduleRunState& s = BudgetScheduleState();
    // Values the call must fill but this run does not keep are read into locals and dropped. The
    // kept outputs go straight into the run state, and DeleteKovaMSPTask is filled as a global.
    int32_t company = 0, budgetCombination = 0, baseline = 0;
    std::string description, availabilityType;
    Date startDate, finishDate;
    bool transferChargeStructure = false;
    ReadConnectionProperties(company, s.project, s.plan, description, budgetCombination, startDate, finishDate,
                             s.scheduleBase, s.connectionNode, s.deleteBudgetLine, DeleteKovaMSPTask,
                             s.asSubTask[0], s.asSubTask[1], s.asSubTask[2], s.asSubTask[3], s.asSubTask[4],
                             s.ownership, availabilityType, transferChargeStructure, baseline);
}

Date ExchangedStart(const msp::Task& task) {
    // Schedule base 2 exchanges early dates, any other value the scheduled ones, so the state must
    // be read before these are called.
    return BudgetScheduleState().scheduleBase == 2 ? task.EarlyStart() : task.Start();
}
Date ExchangedFinish(const msp::Task& task) {
    return BudgetScheduleState().scheduleBase == 2 ? task.EarlyFinish() : task.Finish();
}

namespace {

void LogAndShow(const std::string& text) {
    PrintLog(text);
    ShowSyncProgress(text);
}

// Whether a stamp field holds exactly this date; "NA" (never sent) holds none.
bool StampHolds(const platform::automation::Variant& stamp, const Date& date) {
    // Peek yields null unless the variant holds a Date, so "NA" or an empty field never matches.
    const Date* held = stamp.Peek<Date>();
    return held && *held == date;
}

// A charge-element task that exists in the ERP, is not marked for deletion and is no budget-line
// subtask.
bool SendsSchedule(const msp::Task& task) {
    return !task.Text(1).empty() && task.Text(2).empty() && task.Flag(3) && task.Flag(2) && !task.Flag(4);
}

} // namespace

void SendScheduleInfoToKova() {
    namespace ko = KovaDataObjects;
    // The checkbox on the options form's default instance is read once, before the loop.
    const bool withActualDates = platform::forms::DefaultInstance<frmSyncOptions>().chkSendActDt.Value() ==
                                 platform::forms::vbChecked;
    if (!MSProjectApplication) return Err().Raise(platform::automation::errors::ObjectNotSet);
    // The same snapshot is walked twice, once to collect and once to stamp, so both passes see the
    // same rows.
    const std::vector<msp::Task> tasks = MSProjectApplication->ActiveProject().Tasks().Snapshot();
    ko::Collection<ko::KovaCE> elements;
    for (const msp::Task& task : tasks) {
        if (!task || !SendsSchedule(task)) continue;
        auto ce = std::make_shared<ko::KovaCE>();
        ce->CECode = task.Text(1);
        ce->CEDescription = task.Name();
        ce->StartDate = ExchangedStart(task);
        ce->FinishDate = ExchangedFinish(task);
        bool changed = false;
        // Under net change a task is sent only when Date9 or Date10 differs from the date it would
        // send now. With actual dates, a Number20 that differs from its percent complete also
        // counts.
        if (NetChangeOption) {
            const platform::automation::Variant sentStart = task.DateField(9), sentFinish = task.DateField(10);
            changed = !StampHolds(sentStart, ce->StartDate) || !StampHolds(sentFinish, ce->FinishDate);
        }
        if (withActualDates) {
            const platform::automation::Variant actualStart = task.ActualStart();
            const platform::automation::Variant actualFinish = task.ActualFinish();
            // Actual dates are copied only where the plan holds a date; otherwise the element
            // keeps its default.
            if (const Date* d = actualStart.Peek<Date>()) ce->ActualStart = *d;
            if (const Date* d = actualFinish.Peek<Date>()) ce->ActualFinish = *d;
            ce->PercentComplete = task.PercentComplete();
            if (NetChangeOption && task.Number(20) != ce->PercentComplete) changed = true;
        } else {
            // A fixed date, not a text the locale reads one way or another.
            ce->ActualStart = Date::FromParts(kNoActualStartYear, 1, 1);
        }
        ce->CEType = GetChargeElementTypeCode(ko::Trim(task.Text(10)));
        if (!NetChangeOption || changed) elements.push_back(ce);
    }
    // Clears errors left by reading fields in the loop; when no task qualifies, nothing is sent
    // and nothing is stamped.
    Err().Clear();
    if (elements.empty()) return;
    if (!CurrentProjectData) return Err().Raise(platform::automation::errors::ObjectNotSet);
    // A failed send is logged as a step failure and no stamps are written, so under net change the
    // same tasks qualify again next run.
    if (!CurrentProjectData->updateScheduleInfo(BOIConnector, elements)) {
        LogStepFailure(FormatErrorForLog(Err().Description));
        Err().Clear();
        return;
    }
    Err().Clear();
    // Stamps every non-null task in the snapshot, not only those sent, with the dates it would
    // send and, with actual dates, its percent complete.
    for (const msp::Task& t : tasks) {
        if (!t) continue;
        msp::Task task = t;
        task.SetDateField(9, platform::automation::Variant(ExchangedStart(task)));
        task.SetDateField(10, platform::automation::Variant(ExchangedFinish(task)));
        if (withActualDates) task.SetNumber(20, task.PercentComplete());
        // A row the planning program refuses a stamp (the summary of a deleted row) keeps its old one.
        Err().Clear();
    }
}

void UpdateProjectDefinitionInMsP() {
    // FetchProjectInfo fills CurrentProjectData; when it leaves none, no property is written.
    FetchProjectInfo();
    Err().Clear();
    if (!CurrentProjectData) return;
    using platform::automation::Variant;
    WriteDocumentProperty("KovaProjectDescription", Variant(CurrentProjectData->Description));
    WriteDocumentProperty("KovaProjectStartDate", Variant(CurrentProjectData->StartDate));
    WriteDocumentProperty("KovaProjectFinishDate", Variant(CurrentProjectData->FinishDate));
    int32_t oldCombination = 0;
    Variant old;
    // The old combination is read before the new one is written; a missing or unconvertible
    // property counts as 0.
    if (ReadDocumentProperty("KovaProjectBudgetCombination", old)) {
        oldCombination = platform::automation::CLng(old);
        if (Err().Number != 0) oldCombination = 0;
    }
    Err().Clear();
    const int32_t newCombination = CurrentProjectData->BudgetCombination;
    WriteDocumentProperty("KovaProjectBudgetCombination", Variant(newCombination));
    Err().Clear();
    // Logged only on a change into combination 2, for example from 1 to 2, never when 2 is kept.
    if (newCombination == 2 && oldCombination != 2) PrintLog(kBudgetCombinationChangedLine);
}

// Names the line by its task and, for an assignment line, by its resource too.
std::string BudgetLineInLog(const msp::Task& task, const msp::Assignment& assignment) {
    std::string text = "Budget line of task \"" + task.Name() + "\"";
    if (assignment) text += ", resource \"" + assignment.ResourceName() + "\"";
    return text;
}

void LogBudgetLinesWithUnknownFields() {
    if (!MSProjectApplication) return;
    auto check = [](const msp::Task& task, const msp::Assignment& assignment, const std::string& linkState,
                    const std::string& costType) {
        // IntegerOfField reads blank or non-numeric text as 0, so such a link state is reported as
        // none.
        const int32_t state = IntegerOfField(linkState);
        std::string field;
        if (state < 1 || state > 3)
            field = "Text8 holds \"" + linkState + "\", which is no link state (1, 2 or 3)";
        else if (state != 1 && (IntegerOfField(costType) < 1 || IntegerOfField(costType) > 5))
            field = "Text2 holds \"" + costType + "\", which is no cost type (1 to 5)";
        if (!field.empty()) PrintLog(BudgetLineInLog(task, assignment) + ": " + field + ". The line is left as it is.");
    };
    for (const msp::Task& task : MSProjectApplication->ActiveProject().Tasks().Snapshot()) {
        if (!task) continue;
        // Task lines pass an empty assignment, and each assignment line of the task is checked as
        // well.
        if (IsBudgetLine(task)) check(task, {}, task.Text(8), task.Text(2));
        for (const msp::Assignment& a : task.Assignments().Snapshot())
            if (IsBudgetLine(a)) check(task, a, a.Text(8), a.Text(2));
    }
    // Errors from reading the fields are cleared so the run goes on.
    Err().Clear();
}

void UpdateBudgetSchedule() {
    Err().Clear();
    // The settings come first; every later step relies on the state they fill.
    ReadBudgetScheduleState();
    BudgetScheduleRunState& s = BudgetScheduleState();

    LogAndShow("Creating new Budget Line Tasks in MsProject from Kova...");
    CreateBudgetLineTasksFromKova(s.asSubTask[0], s.asSubTask[1], s.asSubTask[2], s.asSubTask[3], s.asSubTask[4]);
    Err().Clear();
    LogBudgetLinesWithUnknownFields();

    // A fresh budget for this run, shared through the state with the steps that follow and dropped
    // at the end.
    s.budget = std::make_shared<KovaDataObjects::KovaBudget>();
    s.budget->Project = s.project;
    s.budget->Plan = s.plan;
    s.budget->ConnectedCE = s.connectionNode;

    // Budget-line tasks in the plan are updated only for ownership 1 or 3, or when
    // DeleteKovaMSPTask is set.
    if (s.ownership == 1 || s.ownership == 3 || DeleteKovaMSPTask) {
        LogAndShow("Updating Budget Line Tasks in MsProject...");
        UpdateBudgetLineTasksInMsP();
        Err().Clear();
    }

    ShowSyncProgress("Updating Schedule Information in Kova...");
    PrintLog("Updating Scheduling Information for Budget Lines and Charge Elements in Kova...");
    SendScheduleInfoToKova();
    Err().Clear();

    PrintLog("Creating / Updating Budget Lines in Kova...");
    ShowSyncProgress("Creating/Updating Budget Lines in Kova...");
    CreateUpdateBudgetLinesInKova();
    Err().Clear();

    LogAndShow("Updating the Kova Project definition in MsProject...");
    UpdateProjectDefinitionInMsP();
    Err().Clear();

    // A run in which a step failed does not say it completed: the command ends it saying so.
    if (!StepFailed()) PrintLog(kSynchronizationCompletedLine + s.project);
    s.budget.reset();
    // The connect run, which may follow in the same process, never loads the option.
    DeleteKovaMSPTask = false;
}

void InstallBudgetScheduleRun() {
    // Registers the run with the holder BudgetScheduleRun returns; a second call replaces the
    // first registration.
    BudgetScheduleRun() = [] { UpdateBudgetSchedule(); };
}

namespace {
// The settings of the run in progress.
const bool stateReset = AddProcessStateReset([] {
    // Assigning a value-initialized state drops the last run's budget and every setting it read.
    BudgetScheduleState() = {};
});
} // namespace

} // namespace Grantry
