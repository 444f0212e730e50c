/*
 * Places the loaded charge-element records as tasks in the active Project plan and keeps their
 * outline structure. PlaceChargeElementTasks walks the shared table from ChargeElements() in slot
 * order, so LoadChargeElementFile must have filled it first. For each record, PlaceRecord finds
 * the task by its code or adds one, sets its fields, then moves it under or beside its parent task
 * and corrects its outline level. When any structure moved, a second pass schedules linked
 * milestones after their parents, and an optional sort follows. Errors from automation calls are
 * cleared after each step, so failures show only in the returned flags and the log.
 */
#include "integration/chargestructure/ChargeElementPlacement.h"

#include <optional>
#include <string>

#include "dataobjects/LibrarySupport.h"
#include "integration/chargestructure/ChargeElementFile.h"
#include "integration/chargestructure/ChargeElements.h"
#include "integration/chargestructure/ChargeStructureTransfer.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/Language.h"
#include "integration/core/TaskRows.h"
#include "integration/core/ProcessState.h"
#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"
#include "platform/msproject/MSProject.h"
#include "platform/os/TextFiles.h"

namespace Grantry {

namespace msp = platform::msproject;
using platform::automation::Date;
using platform::automation::Err;
using platform::automation::Variant;

// Grown by CountOutlineDescendants, which never zeroes it, so a caller resets it before each walk.
int32_t OutlineDescendantCount = 0;

namespace {

// Bounds the level loops: a step that changes nothing would otherwise repeat for ever.
constexpr int kMaxOutlineSteps = 100;

// A record text without its padding; fields never written hold zero bytes.
std::string Clean(const std::string& text) {
    // Spaces and zero bytes are stripped from both ends. For example, "  BR" followed by two zero
    // bytes gives first 2 and last 3, so "BR". Text that is all padding gives an empty string.
    const size_t first = text.find_first_not_of(std::string(" \0", 2));
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(std::string(" \0", 2));
    return text.substr(first, last - first + 1);
}

// Searches the code field with the localized test text; on a match the found row is the active
// cell, whose task is returned. No match gives an empty task and a cleared error.
msp::Task FindByCode(msp::Application& app, const std::string& code) {
    if (!app.Find(kChargeElementCodeField, GetFilterTestText(1), Variant(code), false, true)) {
        Err().Clear();
        return {};
    }
    return app.ActiveCell().Task();
}

// Code of the task's outline parent, or empty for a top-level task.
std::string ParentCode(const msp::Task& task) {
    msp::Task parent = task.OutlineParent();
    std::string code = parent ? parent.Text1() : std::string();
    Err().Clear();
    return code;
}

// With no start, the task takes the fallback start and the record's finish, or the fallback finish
// when the record has none. With a start, the duration is set from DateDifference between start
// and finish, not the finish itself.
void SetDatesFrom(msp::Application& app, msp::Task& task, const Date& start, const std::string& finishText,
                  const Date& fallbackStart, const Date& fallbackFinish) {
    if (start.IsZero()) {
        task.SetStart(fallbackStart);
        task.SetFinish(finishText.empty() ? fallbackFinish : TimeStampToDate(finishText));
    } else {
        task.SetStart(start);
        task.SetDuration(
            Variant(static_cast<double>(app.DateDifference(start, TimeStampToDate(finishText)))));
    }
}

// Copies the start, finish and percent complete into Date9, Date10 and Number20 as they stand
// after placing.
void StampSchedule(msp::Task& task) {
    task.SetDate9(Variant(task.Start()));
    task.SetDate10(Variant(task.Finish()));
    task.SetNumber20(task.PercentComplete());
}

void LogLine(const std::string& text) {
    platform::os::PrintLine(platform::os::LogFileNumber, LogText(text));
    Err().Clear();
}

// A level loop that could not reach its level: the task stays where it is, said once in the log.
void LogOutlineFailure(const char* what, int32_t row, const msp::Task& task) {
    LogLine(std::string("*** FAILURE: *** ") + what + " failed for Task ID " + std::to_string(row) +
            ", Kova CE " + task.Text1() + ", " + KovaDataObjects::Trim(task.Name()));
}

void PlaceRecord(msp::Application& app, const ChargeElementEntry& r, const PlacementOptions& options,
                 PlacementResult& result) {
    // Record texts may hold spaces or zero bytes, so every field is cleaned before use.
    const std::string code = Clean(r.code);
    const std::string parentCode = Clean(r.parent);
    const std::string type = Clean(r.ceType);
    const std::string obs = Clean(r.obsElement);
    const std::string startText = Clean(r.start);
    const std::string finishText = Clean(r.finish);
    // An empty start text gives a zero date, which the steps below treat as no start.
    const Date start = startText.empty() ? Date() : TimeStampToDate(startText);
    Err().Clear();
    const bool milestone = r.milestone != 0;
    msp::Tasks tasks = app.ActiveProject().Tasks();

    std::string moveTarget;
    msp::Task task = FindByCode(app, code);
    // An existing task is updated in place; only a change of parent sets a move target.
    if (task) {
        if (!parentCode.empty() && milestone) {
            msp::Task parent = FindByCode(app, parentCode);
            const std::string former = KovaDataObjects::Trim(task.Text15());
            Err().Clear();
            // A linked milestone moves when its outline parent differs from its parent task's
            // outline parent, because it belongs beside that task, or when Text15 names another
            // code.
            if (parent && (ParentCode(task) != ParentCode(parent) || former != parentCode)) {
                moveTarget = KovaDataObjects::Trim(parent.Text1());
                result.structureMoved = true;
            }
            // Relinked to another element: the milestone no longer follows the one it followed, and its
            // parent code names the new one (the code sent back once the plan owns the structure).
            if (parent && former != parentCode) {
                // The former link is found by the code kept in Text15; with none, nothing is
                // unlinked.
                if (msp::Task old = former.empty() ? msp::Task{} : FindByCode(app, former)) task.UnlinkPredecessors(old);
                Err().Clear();
                task.SetText15(parentCode);
            }
        } else if (!parentCode.empty()) {
            // Any other element with a parent moves when its outline parent's code is not that
            // parent.
            if (KovaDataObjects::Trim(ParentCode(task)) != parentCode) {
                moveTarget = parentCode;
                result.structureMoved = true;
            }
        } else if (milestone) {
            task.SetText15("");
        }
        // Name, type name and OBS are refreshed; an existing task's dates are left as they are.
        task.SetName(Clean(r.description));
        task.SetText10(GetChargeElementTypeName(type));
        task.SetText12(obs);
        Err().Clear();
    } else {
        if (milestone) {
            std::optional<int32_t> before;
            // A new stand-alone milestone goes to row 1, or before the task the Find on the
            // Milestone field reaches if that task's Text15 is empty. A linked one is appended.
            if (parentCode.empty()) {
                before = 1;
                if (app.Find("Milestone", GetFilterTestText(1), Variant(GetFilterTestText(12)), true)) {
                    msp::Task found = app.ActiveCell().Task();
                    msp::Task same = found ? tasks.Item(found.Id()) : msp::Task{};
                    if (same && same.Text15().empty()) before = same.Id();
                }
                Err().Clear();
            } else {
                before = tasks.Count() + 1;
            }
            task = tasks.Add(Clean(r.description), before);
            if (task) {
                if (!start.IsZero()) task.SetStart(start);
                task.SetDuration(Variant(0.0));
                task.SetMilestone(true);
            }
        } else {
            // A non-milestone is appended, and gets Flag1 when it has no parent.
            task = tasks.Add(Clean(r.description), tasks.Count() + 1);
            if (task && parentCode.empty()) task.SetFlag1(true);
        }
        Err().Clear();
        // If the add failed, there is no task to place.
        if (!task) return;
        // Type 5 becomes a zero-length milestone. Other types are dated from the record, or from
        // the project start when the record has no start.
        if (type == "5") {
            task.SetDuration(Variant(0.0));
            task.SetMilestone(true);
        } else {
            const Date projectStart = app.ActiveProject().Start();
            SetDatesFrom(app, task, start, finishText, projectStart, projectStart);
        }
        task.SetText1(code);
        task.SetText10(GetChargeElementTypeName(type));
        task.SetFlag2(true);
        task.SetFlag3(true);
        task.SetText15(parentCode);
        task.SetText12(obs);
        StampSchedule(task);
        // A new task always heads for its parent's code; with no parent, it stays at the top
        // level.
        moveTarget = parentCode;
        // An added row can start below level 1, so it is outdented one level at a time. The loop
        // stops at level 1, when a step leaves the level unchanged, or at kMaxOutlineSteps; the
        // last two cases are logged.
        for (int step = 0; task.OutlineLevel() > 1; ++step) {
            const int32_t level = task.OutlineLevel();
            if (step == kMaxOutlineSteps || (task.OutlineOutdent(), Err().Clear(), task.OutlineLevel() == level)) {
                LogOutlineFailure("Outdenting", task.Id(), task);
                break;
            }
        }
        Err().Clear();
    }

    msp::Task parentTask;
    if (!moveTarget.empty()) {
        parentTask = FindByCode(app, moveTarget);
        // The parent of a type 5 element stops being a milestone itself.
        if (parentTask && type == "5") parentTask.SetMilestone(false);
    } else if (options.standaloneMilestoneOnTop && task && milestone && parentCode.empty()) {
        task.SetText15("");
        if (SelectTaskRow(app, task)) {
            app.EditCut();
            app.SelectRow(1, false);
            app.EditPaste();
        }
    }
    Err().Clear();
    // No move target, or its task was not found: nothing further to do.
    if (!parentTask) return;

    if (type != "5") {
        // A moved non-milestone is dated within its new parent when the record has no start, and
        // keeps its parent code in Text15.
        SetDatesFrom(app, task, start, finishText, parentTask.Start(), parentTask.Finish());
        StampSchedule(task);
        task.SetMilestone(false);
        task.SetText15(parentCode);
        Err().Clear();
    }
    // The task comes back at its new row; an empty result means it was not moved.
    msp::Task active = MoveTaskBelowSubtree(app, task, parentTask);
    Err().Clear();
    if (!active) {
        // Its parent is one of its own subtasks (or a row could not be reached): it stays where it is.
        result.relationshipFailure = true;
        LogOutlineFailure("Indenting", task.Id(), task);
        return;
    }
    // The row id is kept for the log lines of the loops below.
    const int32_t row = active.Id();
    Err().Clear();

    // A milestone not placed as a subtask ends up at its parent's level.
    if (type == "5" && !options.milestoneAsSubtask) {
        // Beside its parent.
        for (int step = 0; active.OutlineLevel() != parentTask.OutlineLevel(); ++step) {
            const int32_t level = active.OutlineLevel();
            // Past kMaxOutlineSteps no move is tried, so the unchanged level ends the loop. A
            // failure here is logged but does not set relationshipFailure.
            if (step < kMaxOutlineSteps) {
                if (parentTask.OutlineLevel() > level)
                    active.OutlineIndent();
                else
                    active.OutlineOutdent();
                Err().Clear();
            }
            if (active.OutlineLevel() == level) {
                LogOutlineFailure(parentTask.OutlineLevel() > level ? "Indenting" : "Outdenting", row, active);
                break;
            }
        }
        active.SetText15(parentCode);
        return;
    }
    // Any other element ends one level below its parent. For example, with the parent at 2 and the
    // task at 1, it indents to 2, then to 3, and stops; a task at 5 outdents to 4, then 3.
    for (int step = 0; active.OutlineLevel() - 1 != parentTask.OutlineLevel(); ++step) {
        // A task pasted at the plan's end may stand above its parent's level: it is indented too.
        const bool indent = active.OutlineLevel() <= parentTask.OutlineLevel();
        const int32_t level = active.OutlineLevel();
        if (step < kMaxOutlineSteps) {
            if (indent)
                active.OutlineIndent();
            else
                active.OutlineOutdent();
            Err().Clear();
        }
        // A step that changed nothing, or the step limit, ends the loop and marks a relationship
        // failure.
        if (active.OutlineLevel() == level) {
            result.relationshipFailure = true;
            LogOutlineFailure(indent ? "Indenting" : "Outdenting", row, active);
            break;
        }
    }
    Err().Clear();
}

} // namespace

// Adds each level's child count recursively, so the global grows by all descendants of the task,
// not counting the task itself.
void CountOutlineDescendants(const msp::Task& task) {
    msp::List<msp::Task> children = task.OutlineChildren();
    OutlineDescendantCount += children.Count();
    for (const msp::Task& child : children)
        CountOutlineDescendants(child);
}

PlacementResult PlaceChargeElementTasks(const PlacementOptions& options) {
    Err().Clear();
    PlacementResult result;
    // Without a Project application, an ObjectNotSet error is raised and an empty result returned.
    if (!MSProjectApplication) {
        Err().Raise(platform::automation::errors::ObjectNotSet);
        return result;
    }
    msp::Application& app = *MSProjectApplication;
    ChargeElementTable& table = ChargeElements();
    for (size_t j = 0; j < table.records.size(); ++j) {
        // In net-change mode only slots flagged as changed are placed; a slot beyond the changed
        // vector counts as unchanged.
        if (options.netChange && !(j < table.changed.size() && table.changed[j])) continue;
        if (!table.records[j]) continue;
        PlaceRecord(app, *table.records[j], options, result);
        Err().Clear();
    }

    // Linked milestones are rescheduled after their parents only when milestones sit beside their
    // parents and something moved.
    if (!options.milestoneAsSubtask && result.structureMoved) {
        for (const std::optional<ChargeElementEntry>& r : table.records) {
            if (!r || Clean(r->ceType) != "5") continue;
            // A stand-alone milestone has no parent to follow; looking up its empty parent code would
            // find any uncoded task (a budget-line subtask) and tie the milestone to it.
            const std::string parentCode = Clean(r->parent);
            if (parentCode.empty()) continue;
            // The localized test word: the literal "=" fails in a program of another language.
            msp::Task parent = FindByCode(app, parentCode);
            if (!parent) continue;
            msp::Task milestone = FindByCode(app, Clean(r->code));
            if (!milestone) continue;
            const std::string startText = Clean(r->start);
            // Passes the record's start, or a zero date when it has none.
            ScheduleMilestoneAfterParent(milestone, parent,
                                         startText.empty() ? Date() : TimeStampToDate(startText));
            Err().Clear();
        }
    }

    // Sorts by code when the setting is on and a sort step is registered; the step is checked for
    // emptiness before it is called.
    if (GetSortTasksOnCECode() && SortTasksOnChargeElementCodeStep()) SortTasksOnChargeElementCodeStep()();
    Err().Clear();
    return result;
}

namespace {
// The count of the last walk of an outline.
const bool stateReset = AddProcessStateReset([] {
    // Runs as a process-state reset, so each run starts counting from zero.
    OutlineDescendantCount = 0;
});
} // namespace

} // namespace Grantry
