/*
 * Gives each Task and Tasks handle its reads and writes on the plan's data. Every call goes
 * through WithTask: Guard runs the work, Live turns the handle into its TaskData, and the task's
 * plan comes along with it. Stored fields are read directly. Named writes go through LookupField
 * and SetTaskField, so a setter reacts just as a write by field name does. Outline commands change
 * the levels in plan.tasks and then tell the plan (Relevel, OutlineChanged or RowsChanged, then
 * Touch). OutlineChildren hands out a lazy list that watches the task list and copies its children
 * just before the list changes.
 */
#include "platform/msproject/Task.h"

#include <algorithm>

#include "platform/msproject/Model.h"

namespace platform::msproject {
namespace detail {

// The task must be listed. The nearest non-empty row above it must be at the task's level or
// deeper. For example, a level-2 task under a level-2 row becomes level 3, but a level-2 task
// directly under a level-1 row fails. The whole subtree from slot up to SubtreeEnd moves down one
// level, so that its children stay below it.
void IndentTask(PlanData& plan, TaskData& t) {
    int slot = SlotOf(plan, &t);
    if (slot < 0) Fail(kAppError, "Indenting is not possible for this task.");
    int above = -1;
    for (int i = slot - 1; i >= 0; --i)
        if (plan.tasks[i]) {
            above = i;
            break;
        }
    // The task would skip a level: the row above must be at its level or deeper.
    if (above < 0 || plan.tasks[above]->level < t.level)
        Fail(kAppError, "Indenting is not possible for this task.");
    int end = SubtreeEnd(plan, slot);
    for (int i = slot; i < end; ++i)
        if (plan.tasks[i]) ++plan.tasks[i]->level;
    // Relevel runs after the levels have changed, over the same range, so that the list's level
    // bookkeeping matches the new levels before anyone is notified.
    plan.tasks.Relevel(static_cast<size_t>(slot), static_cast<size_t>(end));
    plan.OutlineChanged();
    plan.Touch();
}

// Unlisted tasks and level-1 tasks cannot be outdented. The task's whole subtree moves up one
// level together, and empty slots inside the range are skipped.
void OutdentTask(PlanData& plan, TaskData& t) {
    int slot = SlotOf(plan, &t);
    if (slot < 0 || t.level <= 1) Fail(kAppError, "Outdenting is not possible for this task.");
    int end = SubtreeEnd(plan, slot);
    for (int i = slot; i < end; ++i)
        if (plan.tasks[i]) --plan.tasks[i]->level;
    plan.tasks.Relevel(static_cast<size_t>(slot), static_cast<size_t>(end));
    plan.OutlineChanged();
    plan.Touch();
}

// `before` is a 1-based row. A value past the end appends, and a value below 1 fails. The new task
// takes the level of the first non-empty row at or after the slot, otherwise the nearest one
// above, otherwise 1. For example, inserting before row 3 of rows at levels 1, 2 and 3 gives level
// 3. Empty slots never lend a level.
std::shared_ptr<TaskData> InsertTask(PlanData& plan, std::string name, std::optional<int32_t> before) {
    int count = static_cast<int>(plan.tasks.size());
    if (before && *before < 1) Fail(kAppError, "The argument value is not valid.");
    int slot = before && *before <= count ? *before - 1 : count;
    int level = 1;
    bool found = false;
    for (int i = slot; i < count && !found; ++i)
        if (plan.tasks[i]) {
            level = plan.tasks[i]->level;
            found = true;
        }
    for (int i = slot - 1; i >= 0 && !found; --i)
        if (plan.tasks[i]) {
            level = plan.tasks[i]->level;
            found = true;
        }
    auto t = NewTask(plan, std::move(name));
    t->level = level;
    plan.tasks.insert(static_cast<size_t>(slot), t);
    plan.TasksChanged(slot, 1);
    plan.Touch();
    return t;
}

// Links are kept in t.predecessors even after their predecessor is deleted. This returns only the
// links whose predecessor UID still resolves in the plan.
std::vector<Link> LiveLinks(const PlanData& plan, const TaskData& t) {
    std::vector<Link> out;
    for (const auto& l : t.predecessors)
        if (plan.TaskByUid(l.predecessorUid)) out.push_back(l);
    return out;
}

} // namespace detail

using namespace detail;
using automation::Date;
using automation::Variant;

namespace {

// Runs `f` under Guard, so a dead handle fails the same way for every member. `f` receives the
// live task's plan and data, and its result becomes the member's result.
template <class F> auto WithTask(const Task& h, F&& f) {
    return Guard([&] {
        auto& t = Live(h);
        return f(PlanOf(t.plan), t);
    });
}

// Dereferences the lookup unchecked, so it is only given field names that this file spells out.
Variant GetNamed(const Task& h, std::string_view name) {
    return WithTask(h, [&](PlanData& p, TaskData& t) {
        return GetTaskField(p, t, *LookupField(FieldRef::TaskField, name));
    });
}

void SetNamed(const Task& h, std::string_view name, const Variant& v) {
    WithTask(
        h, [&](PlanData& p, TaskData& t) { SetTaskField(p, t, *LookupField(FieldRef::TaskField, name), v); });
}

// A null pointer becomes an empty Task, which tests as false. Empty slots in the task list
// therefore show up as empty handles.
Task Wrap(const std::shared_ptr<TaskData>& t) {
    return t ? MakeHandle<Task>(t) : Task();
}

} // namespace

int32_t Task::Id() const {
    return WithTask(*this, [](PlanData& p, TaskData& t) { return TaskId(p, t); });
}
int32_t Task::UniqueID() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.uid; });
}
std::string Task::Name() const {
    // Level 0 marks the project summary task, whose name is the plan's title rather than a stored
    // name.
    return WithTask(*this, [](PlanData& p, TaskData& t) { return t.level == 0 ? p.Title() : t.name; });
}
void Task::SetName(const std::string& v) {
    SetNamed(*this, "Name", v);
}
std::string Task::Notes() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.notes; });
}
void Task::SetNotes(const std::string& v) {
    SetNamed(*this, "Notes", v);
}

Date Task::Start() const {
    return WithTask(*this, [](PlanData& p, TaskData& t) { return TaskStart(p, t); });
}
void Task::SetStart(const Date& v) {
    SetNamed(*this, "Start", v);
}
Date Task::Finish() const {
    return WithTask(*this, [](PlanData& p, TaskData& t) { return TaskFinish(p, t); });
}
void Task::SetFinish(const Date& v) {
    SetNamed(*this, "Finish", v);
}
double Task::Duration() const {
    return WithTask(*this, [](PlanData& p, TaskData& t) { return TaskDuration(p, t); });
}
void Task::SetDuration(const Variant& v) {
    SetNamed(*this, "Duration", v);
}
// Start is read in its own Guard call before the lambda runs. An override set by
// OverrideEarlyDates takes precedence; without one, the scheduled start is returned.
Date Task::EarlyStart() const {
    const Date scheduled = Start();
    return WithTask(*this, [&](PlanData&, TaskData& t) { return t.earlyStart.value_or(scheduled); });
}
Date Task::EarlyFinish() const {
    const Date scheduled = Finish();
    return WithTask(*this, [&](PlanData&, TaskData& t) { return t.earlyFinish.value_or(scheduled); });
}
// Writes the override fields directly, with no Touch and no DatesChanged, so nothing is
// rescheduled or marked changed.
void Task::OverrideEarlyDates(const Date& start, const Date& finish) {
    WithTask(*this, [&](PlanData&, TaskData& t) {
        t.earlyStart = start;
        t.earlyFinish = finish;
    });
}
bool Task::Milestone() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.milestone; });
}
void Task::SetMilestone(bool v) {
    SetNamed(*this, "Milestone", v);
}
// Computed from the outline each time rather than stored, so it follows indents, outdents and
// deletes at once.
bool Task::Summary() const {
    return WithTask(*this, [](PlanData& p, TaskData& t) { return HasChildren(p, t); });
}
int32_t Task::ConstraintType() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.constraintType; });
}
void Task::SetConstraintType(int32_t v) {
    SetNamed(*this, "ConstraintType", v);
}
Variant Task::ConstraintDate() const {
    return GetNamed(*this, "ConstraintDate");
}
void Task::SetConstraintDate(const Variant& v) {
    SetNamed(*this, "ConstraintDate", v);
}
int32_t Task::Type() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.type; });
}
void Task::SetType(int32_t v) {
    SetNamed(*this, "Type", v);
}
double Task::FixedCost() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.fixedCost; });
}
void Task::SetFixedCost(double v) {
    SetNamed(*this, "FixedCost", v);
}
double Task::Cost() const {
    return WithTask(*this, [](PlanData& p, TaskData& t) { return TaskCost(p, t); });
}
double Task::Work() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.work; });
}
void Task::SetWork(const Variant& v) {
    SetNamed(*this, "Work", v);
}
double Task::ActualWork() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.actualWork; });
}
void Task::SetActualWork(const Variant& v) {
    SetNamed(*this, "ActualWork", v);
}
double Task::PercentComplete() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.percentComplete; });
}
void Task::SetPercentComplete(double v) {
    SetNamed(*this, "PercentComplete", v);
}
double Task::PercentWorkComplete() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.percentWorkComplete; });
}
void Task::SetPercentWorkComplete(double v) {
    SetNamed(*this, "PercentWorkComplete", v);
}
Variant Task::ActualStart() const {
    return GetNamed(*this, "ActualStart");
}
void Task::SetActualStart(const Variant& v) {
    SetNamed(*this, "ActualStart", v);
}
Variant Task::ActualFinish() const {
    return GetNamed(*this, "ActualFinish");
}
void Task::SetActualFinish(const Variant& v) {
    SetNamed(*this, "ActualFinish", v);
}

Variant Task::BaselineStart() const {
    return GetNamed(*this, "BaselineStart");
}
Variant Task::BaselineFinish() const {
    return GetNamed(*this, "BaselineFinish");
}
double Task::BaselineDuration() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.baselineDuration.value_or(0); });
}
double Task::BaselineWork() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.baselineWork.value_or(0); });
}
double Task::BaselineCost() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.baselineCost.value_or(0); });
}
Variant Task::StartN(int n) const {
    return WithTask(*this, [&](PlanData&, TaskData& t) {
        // The check runs before n - 1 indexes the ten start slots, so the valid values of n are
        // those that CheckFieldIndex accepts against 10.
        CheckFieldIndex(n, 10);
        return MaybeDateValue(t.startN[n - 1]);
    });
}
void Task::SetStartN(int n, const Variant& v) {
    WithTask(*this, [&](PlanData& p, TaskData& t) {
        CheckFieldIndex(n, 10);
        SetTaskField(p, t, *LookupField(FieldRef::TaskField, "Start" + std::to_string(n)), v);
    });
}
Variant Task::FinishN(int n) const {
    return WithTask(*this, [&](PlanData&, TaskData& t) {
        CheckFieldIndex(n, 10);
        return MaybeDateValue(t.finishN[n - 1]);
    });
}
void Task::SetFinishN(int n, const Variant& v) {
    WithTask(*this, [&](PlanData& p, TaskData& t) {
        CheckFieldIndex(n, 10);
        SetTaskField(p, t, *LookupField(FieldRef::TaskField, "Finish" + std::to_string(n)), v);
    });
}

std::string Task::Text(int n) const {
    return WithTask(*this, [&](PlanData&, TaskData& t) {
        // Text fields are checked against 30, while flags and numbers are checked against 20, and
        // dates, starts and finishes against 10.
        CheckFieldIndex(n, 30);
        return t.f.text[n - 1];
    });
}
void Task::SetText(int n, const std::string& v) {
    WithTask(*this, [&](PlanData& p, TaskData& t) {
        CheckFieldIndex(n, 30);
        SetTaskField(p, t, *LookupField(FieldRef::TaskField, "Text" + std::to_string(n)), Variant(v));
    });
}
bool Task::Flag(int n) const {
    return WithTask(*this, [&](PlanData&, TaskData& t) {
        CheckFieldIndex(n, 20);
        return t.f.flag[n - 1];
    });
}
void Task::SetFlag(int n, bool v) {
    WithTask(*this, [&](PlanData& p, TaskData& t) {
        CheckFieldIndex(n, 20);
        SetTaskField(p, t, *LookupField(FieldRef::TaskField, "Flag" + std::to_string(n)), Variant(v));
    });
}
double Task::Number(int n) const {
    return WithTask(*this, [&](PlanData&, TaskData& t) {
        CheckFieldIndex(n, 20);
        return t.f.number[n - 1];
    });
}
void Task::SetNumber(int n, double v) {
    WithTask(*this, [&](PlanData& p, TaskData& t) {
        CheckFieldIndex(n, 20);
        SetTaskField(p, t, *LookupField(FieldRef::TaskField, "Number" + std::to_string(n)), Variant(v));
    });
}
Variant Task::DateField(int n) const {
    return WithTask(*this, [&](PlanData&, TaskData& t) {
        CheckFieldIndex(n, 10);
        return MaybeDateValue(t.f.date[n - 1]);
    });
}
void Task::SetDateField(int n, const Variant& v) {
    WithTask(*this, [&](PlanData& p, TaskData& t) {
        CheckFieldIndex(n, 10);
        SetTaskField(p, t, *LookupField(FieldRef::TaskField, "Date" + std::to_string(n)), v);
    });
}

Variant Task::GetField(std::string_view name) const {
    return WithTask(*this, [&](PlanData& p, TaskData& t) {
        auto f = LookupField(FieldRef::TaskField, name);
        // Unlike GetNamed, an unknown name is checked here and fails with a message that names the
        // field.
        if (!f) Fail(kAppError, "The field \"" + std::string(name) + "\" is not valid for tasks.");
        return GetTaskField(p, t, *f);
    });
}
void Task::SetField(std::string_view name, const Variant& v) {
    WithTask(*this, [&](PlanData& p, TaskData& t) {
        auto f = LookupField(FieldRef::TaskField, name);
        if (!f) Fail(kAppError, "The field \"" + std::string(name) + "\" is not valid for tasks.");
        SetTaskField(p, t, *f, v);
    });
}

int32_t Task::OutlineLevel() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return static_cast<int32_t>(t.level); });
}
void Task::SetOutlineLevel(int32_t v) {
    WithTask(*this, [&](PlanData& p, TaskData& t) {
        // The project summary task and targets below 1 fail. Otherwise the level moves one step
        // per call: going from 3 to 1 runs OutdentTask twice, and each step moves the whole
        // subtree.
        if (t.level == 0 || v < 1) Fail(kAppError, "The argument value is not valid.");
        while (t.level < v)
            IndentTask(p, t);
        while (t.level > v)
            OutdentTask(p, t);
    });
}
Task Task::OutlineParent() const {
    return WithTask(*this, [](PlanData& p, TaskData& t) { return Wrap(ParentOf(p, t)); });
}
namespace {

// A task's outline children as they were when asked for. Counting them and finding the last take a
// walk over the blocks of the task list's levels, not over every task below the parent: a command that
// places each new subtask after the last one below its parent asks for the children once per subtask.
// The children are listed one by one only when a caller walks them; the list tells this source before it
// changes, and the source then keeps its own copy.
class OutlineChildrenSource : public List<Task>::Source,
                              public RowListWatcher,
                              public std::enable_shared_from_this<OutlineChildrenSource> {
public:
    // The children of the task at `slot` (npos: the project's summary task, whose children are every
    // task of level 1) of level `level`.
    OutlineChildrenSource(const PlanData& plan, size_t slot, int level) : tasks_(&plan.tasks), level_(level) {
        // Children start in the row after the parent's slot. npos starts them at row 0, and `to_`
        // is where FirstBelow ends the parent's rows for the child level.
        from_ = slot == RowList<TaskData>::npos ? 0 : slot + 1;
        to_ = tasks_->FirstBelow(from_, level_ + 1);
    }
    // Kept apart from the constructor because weak_from_this is empty until a shared_ptr owns the
    // object, so OutlineChildren calls this after make_shared.
    void Watch() { tasks_->Watch(weak_from_this()); }

    int32_t Count() const override {
        // Counted once over the blocks between from_ and to_ and cached in count_. Items also sets
        // count_ once it has copied the children.
        if (count_ < 0) count_ = static_cast<int32_t>(tasks_->CountAt(from_, to_, level_ + 1));
        return count_;
    }
    Task Item(int32_t index) const override {
        // Only the last child, asked for before copying, is found by LastBelow without listing
        // every child. Any other index copies the children first.
        if (copied_ || index != Count()) return Items()[static_cast<size_t>(index - 1)];
        // The last: the nearest row above the parent's end of the child's level.
        return Wrap((*tasks_)[tasks_->LastBelow(to_, level_ + 2)]);
    }
    const std::vector<Task>& Items() const override {
        // Runs once. It keeps each row between from_ and to_ whose level is exactly one below the
        // parent, so grandchildren and empty slots are left out.
        if (!copied_) {
            for (size_t i = from_; i < to_; ++i)
                if (tasks_->LevelAt(i) == level_ + 1) items_.push_back(Wrap((*tasks_)[i]));
            copied_ = true;
            count_ = static_cast<int32_t>(items_.size());
        }
        return items_;
    }
    // Called by the task list before it changes, so the children are copied while from_ and to_
    // still describe the rows they were computed for.
    void BeforeChange() override { Items(); }

private:
    // Read only until copied_ is set; after that, items_ answers every call.
    const RowList<TaskData>* tasks_; // read only until copied_
    int level_;
    size_t from_ = 0, to_ = 0;
    // -1 means not counted yet. These members are mutable because counting and copying happen in
    // const reads.
    mutable int32_t count_ = -1;
    mutable bool copied_ = false;
    mutable std::vector<Task> items_;
};

} // namespace

List<Task> Task::OutlineChildren() const {
    return WithTask(*this, [](PlanData& p, TaskData& t) {
        size_t slot = RowList<TaskData>::npos;
        // The project summary task has no slot, so npos stands for it. A task that is not listed
        // gets an empty, plain list.
        if (t.level > 0) {
            const int listed = SlotOf(p, &t);
            if (listed < 0) return List<Task>(std::vector<Task>{});
            slot = static_cast<size_t>(listed);
        }
        auto source = std::make_shared<OutlineChildrenSource>(p, slot, t.level);
        source->Watch();
        return List<Task>(std::shared_ptr<const List<Task>::Source>(std::move(source)));
    });
}
void Task::OutlineIndent() {
    WithTask(*this, [](PlanData& p, TaskData& t) { IndentTask(p, t); });
}
void Task::OutlineOutdent() {
    WithTask(*this, [](PlanData& p, TaskData& t) { OutdentTask(p, t); });
}
// Level 0 expands the whole plan. Otherwise, a valid task-view row cache with nothing collapsed
// means there is nothing to expand. Only the task's own subtree is cleared, and RowsChanged fires
// only if some flag actually changed.
void Task::OutlineShowAllTasks() {
    WithTask(*this, [](PlanData& p, TaskData& t) {
        if (t.level == 0) return ExpandAll(p);
        int slot = ListedSlot(p, t);
        if (p.rowCache.valid && p.rowCache.taskView && p.rowCache.noneCollapsed) return;
        bool expanded = false;
        for (int i = slot, end = SubtreeEnd(p, slot); i < end; ++i)
            if (p.tasks[i] && p.tasks[i]->collapsed) {
                p.tasks[i]->collapsed = false;
                expanded = true;
            }
        if (expanded) p.RowsChanged();
    });
}
void Task::OutlineShowSubTasks() {
    WithTask(*this, [](PlanData& p, TaskData& t) {
        // Sets the flag and reports changed rows even when the flag was already clear.
        t.collapsed = false;
        p.RowsChanged();
    });
}
void Task::OutlineHideSubTasks() {
    WithTask(*this, [](PlanData& p, TaskData& t) {
        t.collapsed = true;
        p.RowsChanged();
    });
}

Assignments Task::Assignments() const {
    return Guard([&] {
        // Only checks that the handle is live. The collection handle is built from the task's own
        // data.
        Live(*this);
        return MakeHandle<platform::msproject::Assignments>(Access::Data(*this));
    });
}
List<Resource> Task::Resources() const {
    return WithTask(*this, [](PlanData&, TaskData& t) {
        std::vector<Resource> out;
        // Assignments without a resource are skipped.
        for (const auto& a : t.assignments)
            if (a->resource) out.push_back(MakeHandle<Resource>(a->resource));
        return List<Resource>(std::move(out));
    });
}

void Task::LinkPredecessors(const Task& Tasks, int32_t Link, const Variant& Lag) {
    WithTask(*this, [&](PlanData& p, TaskData& t) {
        auto& pred = Live(Tasks);
        // Self-links, links across plans and links involving the project summary task fail. The
        // link type must lie between 0 and 3.
        if (&pred == &t || pred.plan.lock().get() != &p || pred.level == 0 || t.level == 0)
            Fail(kAppError, "The tasks cannot be linked.");
        if (Link < 0 || Link > 3) Fail(kAppError, "The argument value is not valid.");
        // The lag is turned into minutes, using the plan's default duration units for values that
        // carry none.
        double lag = ToMinutes(p, Lag, p.defaultDurationUnits);
        auto it = std::find_if(t.predecessors.begin(), t.predecessors.end(),
                               [&](const detail::Link& l) { return l.predecessorUid == pred.uid; });
        // A second link from the same predecessor updates the type and lag of the existing link
        // instead of adding a duplicate.
        if (it != t.predecessors.end()) {
            it->type = Link;
            it->lag = lag;
        } else
            t.predecessors.push_back(detail::Link{pred.uid, Link, lag});
        // The program schedules a milestone from the link it is given: the predecessor's start or
        // finish, as the link type says, moved by the lag in working time.
        if (t.milestone && !HasChildren(p, t)) {
            // Only a milestone without children is moved here. For example, finish-to-start with a
            // lag of -60 starts it 60 working minutes before the predecessor's finish, counted on
            // the project calendar.
            const bool fromFinish = Link == pjFinishToStart || Link == pjFinishToFinish;
            const Date from = fromFinish ? TaskFinish(p, pred) : TaskStart(p, pred);
            const CalendarData& cal = *p.ProjectCalendar();
            t.start = lag >= 0 ? AddWorkingMinutes(cal, from, lag) : SubtractWorkingMinutes(cal, from, -lag);
            p.DatesChanged(t);
        }
        p.Touch();
    });
}
void Task::UnlinkPredecessors(const Task& Tasks) {
    WithTask(*this, [&](PlanData& p, TaskData& t) {
        auto& pred = Live(Tasks);
        // Removes every link from that predecessor. Having none is not an error.
        std::erase_if(t.predecessors, [&](const detail::Link& l) { return l.predecessorUid == pred.uid; });
        p.Touch();
    });
}
List<TaskDependency> Task::TaskDependencies() const {
    return WithTask(*this, [&](PlanData& p, TaskData& t) {
        std::vector<TaskDependency> out;
        // Links whose predecessor has been deleted are left out of the result.
        for (const auto& l : LiveLinks(p, t))
            out.push_back(TaskDependency{Wrap(p.TaskByUid(l.predecessorUid)), *this, l.type, l.lag});
        return List<TaskDependency>(std::move(out));
    });
}
List<Task> Task::PredecessorTasks() const {
    return WithTask(*this, [&](PlanData& p, TaskData& t) {
        std::vector<Task> out;
        for (const auto& l : LiveLinks(p, t))
            out.push_back(Wrap(p.TaskByUid(l.predecessorUid)));
        return List<Task>(std::move(out));
    });
}

bool Task::FontItalic() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.fontItalic; });
}
bool Task::FontBold() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.fontBold; });
}
int32_t Task::FontColor() const {
    return WithTask(*this, [](PlanData&, TaskData& t) { return t.fontColor; });
}

void Task::Delete() {
    WithTask(*this, [](PlanData& p, TaskData& t) {
        // The project summary task cannot be deleted. Deleting any other task removes its whole
        // subtree, from its slot up to SubtreeEnd.
        if (t.level == 0) Fail(kAppError, "The project summary task cannot be deleted.");
        int slot = ListedSlot(p, t);
        DeleteTaskSlots(p, slot, SubtreeEnd(p, slot));
    });
}

// ---------------------------------------------------------------- Tasks

int32_t Tasks::Count() const {
    // Counts every slot in the task list, empty ones included, so Item(Count()) can return an
    // empty handle.
    return Guard([&] { return static_cast<int32_t>(LivePlan(*this).tasks.size()); });
}
Task Tasks::Item(int32_t index) const {
    return Guard([&] {
        auto& p = LivePlan(*this);
        if (index < 1 || index > static_cast<int32_t>(p.tasks.size()))
            Fail(kAppError, "The argument value is not valid.");
        // Each row read is counted on the application.
        if (p.app) ++p.app->taskRowsRead;
        return Wrap(p.tasks[index - 1]);
    });
}
Task Tasks::UniqueID(int32_t uid) const {
    return Guard([&] {
        auto& p = LivePlan(*this);
        // UID 0 names the project summary task, which is not in the task list.
        if (uid == 0) return Wrap(p.summary);
        auto t = p.TaskByUid(uid);
        if (!t) Fail(kAppError, "The argument value is not valid.");
        return Wrap(t);
    });
}
Task Tasks::Add(const std::string& Name, std::optional<int32_t> Before) {
    // Placement and level follow InsertTask.
    return Guard([&] { return Wrap(InsertTask(LivePlan(*this), Name, Before)); });
}
std::vector<Task> Tasks::Snapshot() const {
    return Guard([&] {
        std::vector<Task> out;
        auto& p = LivePlan(*this);
        // Empty slots appear as empty handles, and every slot, empty or not, is counted as a row
        // read.
        for (const auto& t : p.tasks)
            out.push_back(Wrap(t));
        if (p.app) p.app->taskRowsRead += static_cast<int64_t>(out.size());
        return out;
    });
}

} // namespace platform::msproject
