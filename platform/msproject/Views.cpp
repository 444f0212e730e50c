// The active view of the active plan: rows, selection, Find, editing, outline, formatting, sorting,
// views and filters.
#include <algorithm>
#include <set>

#include "platform/msproject/Application.h"
#include "platform/msproject/Model.h"

namespace platform::msproject {

using namespace detail;
using automation::Variant;

namespace {

// Makes the row both the active row and the whole selection. Clearing the list and the sheet flag
// makes SelectedSlots fall back to activeRow alone. The row is not checked against the row count;
// SelectedSlots later drops a row past the last.
void SelectOnly(PlanData& p, int32_t row) {
    p.activeRow = row;
    p.selection.clear();
    p.sheetSelected = false;
}

// Slots of the selected rows, ascending (rows past the last are left out).
std::vector<int> SelectedSlots(const PlanData& p, const ViewRows& rows) {
    // Rows are 1-based view rows, and rows[row - 1] gives the slot behind each one. A row of 0 or
    // one past the end adds nothing, so the result can be empty, and callers then return early.
    std::vector<int> out;
    auto add = [&](int32_t row) {
        if (row >= 1 && row <= static_cast<int32_t>(rows.size())) out.push_back(rows[row - 1]);
    };
    // The sources are tried in order: the whole sheet, then the active row alone when no list was
    // built, then the listed rows.
    if (p.sheetSelected) {
        out = rows.Slots();
    } else if (p.selection.empty()) {
        add(p.activeRow);
    } else {
        for (int32_t r : p.selection)
            add(r);
    }
    // Sorting and removing duplicates lets callers walk the slots from top to bottom and skip
    // those inside a subtree already taken.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The selected tasks, leaving out those inside the subtree of another selected task.
std::vector<std::shared_ptr<TaskData>> SelectedHeads(const PlanData& p) {
    std::vector<std::shared_ptr<TaskData>> out;
    // coveredUntil is the end of the last kept head's subtree, exclusive. With a head at slot 2
    // whose subtree ends at 5, slots 3 and 4 are skipped and slot 5 is kept. Blank slots are
    // skipped and leave coveredUntil as it is.
    int coveredUntil = -1;
    for (int slot : SelectedSlots(p, VisibleRows(p))) {
        if (slot < coveredUntil || !p.tasks[slot]) continue;
        out.push_back(p.tasks[slot]);
        coveredUntil = SubtreeEnd(p, slot);
    }
    return out;
}

// Reports kAppError for commands that work on tasks when the active view is a resource view.
void RequireTaskView(const PlanData& p) {
    if (!p.TaskView()) Fail(kAppError, "This command is not available in a resource view.");
}

// Runs before a cut or copy refills the clipboard. Tasks from an earlier cut that were never
// pasted get marked deleted, together with their assignments. All three clipboard fields are reset
// afterwards.
void DropClipboard(AppState& s) {
    // Cut tasks that were never pasted are gone for good.
    if (s.clipboardIsCut && !s.clipboardUsed)
        for (auto& t : s.clipboard)
            if (t) {
                t->deleted = true;
                for (auto& a : t->assignments)
                    a->deleted = true;
            }
    s.clipboard.clear();
    s.clipboardUsed = false;
    s.clipboardIsCut = false;
}

// The copy gets a fresh uid from nextTaskUid, is entered in uidHints and is marked live. Its
// assignments are rebuilt below rather than shared with the source.
std::shared_ptr<TaskData> CloneTask(PlanData& p, const TaskData& from) {
    auto t = std::make_shared<TaskData>(from);
    t->plan = p.weak_from_this();
    t->uid = p.nextTaskUid++;
    p.uidHints[t->uid] = t;
    t->deleted = false;
    t->assignments.clear();
    // When the source's plan is another plan, or no longer exists, lock() does not give &p. The
    // copy then keeps no assignments.
    if (from.plan.lock().get() != &p) return t; // resources of another plan do not come along
    // Each assignment is copied with a fresh uid and pointed at the new task, so the source's
    // assignments stay untouched.
    for (const auto& a : from.assignments) {
        auto copy = std::make_shared<AssignmentData>(*a);
        copy->uid = p.nextAssignmentUid++;
        copy->task = t.get();
        copy->deleted = false;
        t->assignments.push_back(copy);
    }
    return t;
}

// Repeats the search stored in lastFind in the active view. When the index can name candidate
// slots, it picks among them; otherwise it walks the rows. Both ways choose the same row. It
// returns false and leaves the selection alone when nothing matches or the view is empty.
bool RunFind(AppState& s, bool forward) {
    auto& p = s.Active();
    const auto& f = s.lastFind;
    bool taskView = p.TaskView();
    RowMatcher match = MakeRowMatcher(p, taskView, f.field, f.test, f.value, f.matchCase, s.uiLanguage);
    const ViewRows rows = VisibleRows(p);
    const int n = static_cast<int>(rows.size());
    if (n == 0) return false;
    int active = p.activeRow;
    // When the active row is not a real row, the search starts at the top going forward, or at the
    // bottom going backward.
    bool inside = active >= 1 && active <= n;
    // Where the index knows the candidates, the one that comes first in the search order wins: the
    // order of the row-by-row search below (after the active row, wrapping, the active row last).
    if (auto candidates =
            CandidateSlots(p, taskView, f.field, f.test, f.value, f.matchCase, s.uiLanguage)) {
        // place is a row's position in the search order, with 0 searched first. For n = 10 and
        // active = 4 going forward, row 5 gives 0, row 1 gives 6 and row 4 gives 9, so it comes
        // last. Going backward, row 3 gives 0.
        auto place = [&](int row) {
            if (inside) return forward ? (row - 1 - active + n) % n : (active - 1 - row + n) % n;
            return forward ? row - 1 : n - row;
        };
        // bestPlace starts at n, past the largest place (n - 1), so the first matching candidate
        // always wins.
        int32_t best = 0;
        int bestPlace = n;
        for (int slot : *candidates) {
            // A slot whose row is 0 has no row in this view and is skipped.
            int32_t row = rows.RowOf(slot);
            if (row == 0) continue;
            int at = place(row);
            // Only candidates that could still beat the current best are counted, and only in task
            // views. This count matches the rows the walk below would read.
            if (taskView && at < bestPlace) ++s.taskRowsRead;
            // match runs only for a candidate that comes earlier than the best so far. Each row
            // has its own place, so ties cannot happen.
            if (at < bestPlace && match(slot)) {
                best = row;
                bestPlace = at;
            }
        }
        if (best == 0) return false;
        SelectOnly(p, best);
        return true;
    }
    for (int k = 0; k < n; ++k) {
        int row; // 1-based; the active row itself comes last
        // Forward, k = 0 gives the row after the active one and wraps: with n = 10 and active = 10
        // it gives row 1. Backward, with active = 1 and k = 0, the inner % gives -1; adding n and
        // taking % again gives row 10.
        if (inside)
            row = forward ? (active - 1 + k + 1) % n + 1 : ((active - 1 - k - 1) % n + n) % n + 1;
        else
            row = forward ? k + 1 : n - k;
        int slot = rows[row - 1];
        // Blank rows are neither counted in taskRowsRead nor matched.
        bool blank = taskView ? !p.tasks[slot] : !p.resources[slot];
        if (blank) continue;
        if (taskView) ++s.taskRowsRead;
        if (match(slot)) {
            SelectOnly(p, row);
            return true;
        }
    }
    return false;
}

// The type of a decides how both values are compared, and b is converted to that type. Strings are
// compared after Fold, dates by their serial number, and everything else as doubles. The result is
// -1, 0 or 1.
int CompareValues(const Variant& a, const Variant& b) {
    if (const auto* sa = a.Peek<std::string>()) {
        std::string x = Fold(*sa), y = Fold(automation::strict::ToString(b));
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (const auto* da = a.Peek<automation::Date>()) {
        double x = da->Serial(), y = automation::strict::ToDate(b).Serial();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    double x = automation::strict::ToDouble(a), y = automation::strict::ToDouble(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// One key for each non-empty Key name in SortArgs, so at most three, kept in the given order.
struct SortKey {
    FieldRef field;
    bool ascending;
};

// Sorts a run of slots whose top entries are siblings: each sibling moves with its subtree, and the
// subtrees are sorted inside in the same way. Blank rows at this level go to the end of the run.
std::vector<std::shared_ptr<TaskData>> SortRun(const PlanData& p, std::vector<std::shared_ptr<TaskData>> run,
                                               const std::vector<SortKey>& keys) {
    // A unit is a task at the run's top level. It holds the rows that follow it up to the next
    // unit, which are its descendants and the blanks between them, plus the key values read from
    // the head.
    struct Unit {
        std::shared_ptr<TaskData> head;
        std::vector<std::shared_ptr<TaskData>> rest;
        std::vector<Variant> key;
    };
    std::vector<Unit> units;
    std::vector<std::shared_ptr<TaskData>> blanks;
    // top is the smallest level among the run's non-blank tasks. Each task at that level starts a
    // unit. A run of blanks only leaves top at INT32_MAX and builds no units.
    int top = INT32_MAX;
    for (const auto& t : run)
        if (t) top = std::min(top, t->level);
    for (const auto& t : run) {
        if (!t) {
            // Blanks before the first unit belong to this level, so they go to the end of the run.
            if (units.empty())
                blanks.push_back(t);
            else
                units.back().rest.push_back(t);
        } else if (t->level == top || units.empty()) {
            // A task deeper than top that comes before any unit still starts one, so no task is
            // lost.
            units.push_back({t, {}, {}});
        } else {
            units.back().rest.push_back(t);
        }
    }
    for (auto& u : units) {
        // Blank rows after the last descendant belong to this level, not to the subtree.
        while (!u.rest.empty() && !u.rest.back()) {
            // Example: for the run [blank, X(1), Y(2), blank, Z(1)], X's rest becomes [Y]. Both
            // blanks end up after X and Z.
            blanks.push_back(nullptr);
            u.rest.pop_back();
        }
        // Keys are read only from each unit's head, so the descendants never affect where their
        // parent goes.
        for (const auto& k : keys)
            u.key.push_back(GetTaskField(p, *u.head, k.field));
    }
    // stable_sort keeps units whose keys all compare equal in their old order. For ascending Text1
    // with heads "B", "A1", "A2", where both A's compare equal, the A units keep their order and
    // come before B.
    std::stable_sort(units.begin(), units.end(), [&](const Unit& a, const Unit& b) {
        for (size_t i = 0; i < keys.size(); ++i) {
            int c = CompareValues(a.key[i], b.key[i]);
            if (c != 0) return keys[i].ascending ? c < 0 : c > 0;
        }
        return false;
    });
    std::vector<std::shared_ptr<TaskData>> out;
    out.reserve(run.size());
    // Each unit's rest is sorted again as its own run, where its top is the smallest level found
    // there. The recursion goes one level deeper each time.
    for (auto& u : units) {
        out.push_back(u.head);
        if (!u.rest.empty())
            for (auto& t : SortRun(p, std::move(u.rest), keys))
                out.push_back(t);
    }
    for (auto& b : blanks)
        out.push_back(b);
    return out;
}

// Looks in the plan's own filters first, then in the application-wide set when the plan has an
// app. Returns null when neither has the name.
const FilterDef* LookupFilter(const PlanData& p, std::string_view name, bool task) {
    const FilterDef* f = FindFilter(p.items, name, task);
    if (!f && p.app) f = FindFilter(p.app->global, name, task);
    return f;
}

} // namespace

// ---------------------------------------------------------------- selection

Cell Application::ActiveCell() const {
    // The cell holds the active row's task in a task view, or its resource otherwise. Both stay
    // empty when the row is blank or outside the view. fieldName_ is "Name" only in column 1.
    return Guard([&] {
        auto& p = state_->Active();
        Cell c;
        c.app_ = const_cast<Application*>(this);
        auto rows = VisibleRows(p);
        if (p.activeRow >= 1 && p.activeRow <= static_cast<int32_t>(rows.size())) {
            int slot = rows[p.activeRow - 1];
            if (p.TaskView()) {
                if (p.tasks[slot]) c.task_ = MakeHandle<Task>(p.tasks[slot]);
            } else if (p.resources[slot]) {
                c.resource_ = MakeHandle<Resource>(p.resources[slot]);
            }
        }
        c.fieldName_ = p.activeColumn == 1 ? "Name" : "";
        return c;
    });
}

// The target is absolute, or relative to the active row. Only a target below 1 is refused; a row
// past the end is accepted and dropped later by SelectedSlots.
void Application::SelectRow(int32_t Row, bool RowRelative, bool Extend, bool Add) {
    Guard([&] {
        auto& p = state_->Active();
        int32_t target = RowRelative ? p.activeRow + Row : Row;
        if (target < 1) Fail(kAppError, "The argument value is not valid.");
        // Extend selects every row from the old active row to the target, inclusive, and moves the
        // active row there. With active 3 and target 6 the list is {3, 4, 5, 6}.
        if (Extend) {
            int32_t from = std::min(p.activeRow, target), to = std::max(p.activeRow, target);
            std::vector<int32_t> sel;
            for (int32_t r = std::max(from, 1); r <= to; ++r)
                sel.push_back(r);
            p.selection = sel;
            p.activeRow = target;
            p.sheetSelected = false;
        } else if (Add) {
            // The first Add puts the current active row into the list so it stays selected. The
            // test's SelectRow(bRow) followed by Add of eRow selects {bRow, eRow}.
            if (p.selection.empty()) p.selection.push_back(p.activeRow);
            p.selection.push_back(target);
            std::sort(p.selection.begin(), p.selection.end());
            p.selection.erase(std::unique(p.selection.begin(), p.selection.end()), p.selection.end());
            p.activeRow = target;
        } else {
            SelectOnly(p, target);
        }
    });
}

// Row and column are both taken as relative when RowRelative is set. Any earlier list or sheet
// selection is dropped.
void Application::SelectCell(int32_t Row, int32_t Column, bool RowRelative) {
    Guard([&] {
        auto& p = state_->Active();
        int32_t target = RowRelative ? p.activeRow + Row : Row;
        int32_t column = RowRelative ? p.activeColumn + Column : Column;
        if (target < 1 || column < 1) Fail(kAppError, "The argument value is not valid.");
        SelectOnly(p, target);
        p.activeColumn = column;
    });
}

// Selects every visible row and keeps the active row. The next SelectOnly or Extend clears the
// sheet flag.
void Application::SelectSheet() {
    Guard([&] {
        auto& p = state_->Active();
        p.sheetSelected = true;
        p.selection.clear();
    });
}

bool Application::Find(const std::string& Field, const std::string& Test, const Variant& Value, bool Next,
                       bool MatchCase) {
    return Guard([&] {
        auto& s = *state_;
        s.Active();
        // Storing the search with valid set to true is what lets FindNext and FindPrevious repeat
        // it later. Next decides the direction.
        s.lastFind = AppState::LastFind{Field, Test, Value, Next, MatchCase, true};
        return RunFind(s, Next);
    });
}

bool Application::FindNext() {
    return Guard([&] {
        if (!state_->lastFind.valid) Fail(kAppError, "There is no search to repeat.");
        // FindNext keeps the stored direction, and FindPrevious below uses the opposite one.
        return RunFind(*state_, state_->lastFind.next);
    });
}

bool Application::FindPrevious() {
    return Guard([&] {
        if (!state_->lastFind.valid) Fail(kAppError, "There is no search to repeat.");
        return RunFind(*state_, !state_->lastFind.next);
    });
}

// ---------------------------------------------------------------- editing

void Application::EditCut() {
    Guard([&] {
        auto& s = *state_;
        auto& p = s.Active();
        RequireTaskView(p);
        auto slots = SelectedSlots(p, VisibleRows(p));
        if (slots.empty()) return;
        // Each selected slot grows into a range up to its subtree's end; a blank row covers only
        // its own slot. A slot inside the previous range is skipped, so the ranges never overlap
        // and are in ascending order. Slots {2, 3, 7}, with 2's subtree ending at 5, give [2,5)
        // and [7, end of 7).
        std::vector<std::pair<int, int>> ranges;
        for (int slot : slots) {
            if (!ranges.empty() && slot < ranges.back().second) continue;
            ranges.emplace_back(slot, p.tasks[slot] ? SubtreeEnd(p, slot) : slot + 1);
        }
        // The clipboard is dropped before refilling it, so tasks from an earlier cut that were
        // never pasted are marked deleted first.
        DropClipboard(s);
        // The clipboard keeps the original task objects in top-to-bottom order, with blank rows as
        // null.
        for (const auto& [from, to] : ranges)
            for (int i = from; i < to; ++i)
                s.clipboard.push_back(p.tasks[i]);
        // Ranges are taken out from the bottom up, so the slot numbers of the ranges above stay
        // valid.
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
            TakeOutTaskSlots(p, it->first, it->second);
        // A cut flag together with clipboardUsed still false, as DropClipboard left it, lets only
        // the first paste move the originals.
        s.clipboardIsCut = true;
        p.Touch();
        // The active row keeps its number, which now points at whatever moved up into it.
        SelectOnly(p, p.activeRow);
    });
}

void Application::EditCopy() {
    Guard([&] {
        auto& s = *state_;
        auto& p = s.Active();
        RequireTaskView(p);
        auto slots = SelectedSlots(p, VisibleRows(p));
        if (slots.empty()) return;
        DropClipboard(s);
        int coveredUntil = -1;
        for (int slot : slots) {
            if (slot < coveredUntil) continue;
            int end = p.tasks[slot] ? SubtreeEnd(p, slot) : slot + 1;
            for (int i = slot; i < end; ++i)
                s.clipboard.push_back(p.tasks[i] ? std::make_shared<TaskData>(*p.tasks[i]) : nullptr);
            coveredUntil = end;
        }
        s.clipboardUsed = true; // every paste makes new tasks
    });
}

void Application::EditPaste() {
    Guard([&] {
        auto& s = *state_;
        auto& p = s.Active();
        RequireTaskView(p);
        if (s.clipboard.empty()) Fail(kAppError, "There is nothing to paste.");
        std::vector<std::shared_ptr<TaskData>> block;
        // The first paste after a cut moves the original tasks. A later paste, or any paste after
        // a copy, makes new tasks through CloneTask.
        bool moveOriginals = s.clipboardIsCut && !s.clipboardUsed;
        for (const auto& t : s.clipboard)
            block.push_back(!t ? nullptr : moveOriginals ? t : CloneTask(p, *t));
        for (auto& t : block) {
            if (!t) continue;
            // Tasks that come from another plan lose their assignments, which are marked deleted,
            // and the plan is flagged with foreignTasks. Clones made from another plan already
            // have none.
            if (t->plan.lock().get() != &p) {
                p.foreignTasks = true;
                for (auto& a : t->assignments)
                    a->deleted = true;
                t->assignments.clear();
            }
            t->plan = p.weak_from_this();
        }

        auto rows = VisibleRows(p);
        // The block goes before the active row's slot. When the active row is not a real row, it
        // is appended at the end.
        int slot = p.activeRow >= 1 && p.activeRow <= static_cast<int32_t>(rows.size())
                       ? rows[p.activeRow - 1]
                       : static_cast<int>(p.tasks.size());
        // The block's first task takes the level of the task it is pasted before (at the end: its own
        // level, at most one below the last task); the levels inside the block keep their steps.
        int head = -1;
        for (const auto& t : block)
            if (t) {
                // head is the level of the block's first task. It stays -1 for a block of blanks
                // only, and the levels are then left alone.
                head = t->level;
                break;
            }
        if (head > 0) {
            int target = -1;
            for (int i = slot; i < static_cast<int>(p.tasks.size()); ++i)
                if (p.tasks[i]) {
                    // target is the level of the first task at or below the paste point. Blank
                    // rows there are passed over.
                    target = p.tasks[i]->level;
                    break;
                }
            if (target < 0) {
                int last = 0;
                for (int i = slot - 1; i >= 0; --i)
                    if (p.tasks[i]) {
                        last = p.tasks[i]->level;
                        break;
                    }
                // Example: with nothing below, a block whose head is at level 3 after a level-1
                // task gets target 2; a head at level 1 stays at 1.
                target = std::clamp(head, 1, last + 1);
            }
            // The whole block shifts by the same amount and never goes above level 1. A block at
            // levels 2, 3, 3 pasted before a level-1 task becomes 1, 2, 2.
            int delta = target - head;
            for (auto& t : block)
                if (t) t->level = std::max(1, t->level + delta);
        }
        p.tasks.insert(static_cast<size_t>(slot), block.begin(), block.end());
        s.clipboardUsed = true;
        // TasksChanged is given the first slot and the size of the block, blanks included.
        p.TasksChanged(slot, block.size());
        p.Touch();
        int32_t row = VisibleRows(p).RowOf(slot);
        // The block's first row becomes active. When that slot has no visible row, for example
        // under a collapsed summary, the active row stays as it was.
        SelectOnly(p, row > 0 ? row : p.activeRow);
    });
}

void Application::EditDelete() {
    Guard([&] {
        auto& s = *state_;
        auto& p = s.Active();
        auto rows = VisibleRows(p);
        auto slots = SelectedSlots(p, rows);
        if (slots.empty()) return;
        if (!p.TaskView()) {
            // Slots go from the bottom up, so erasing one leaves the slots still to come where
            // they were.
            for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
                auto r = p.resources[*it];
                if (r) {
                    // Every task's assignments to this resource are removed and marked deleted
                    // before the resource goes. Blank rows are just erased.
                    for (const auto& t : p.tasks)
                        if (t)
                            t->assignments.EraseIf([&](const std::shared_ptr<AssignmentData>& a) {
                                if (a->resource != r) return false;
                                a->deleted = true;
                                return true;
                            });
                    r->deleted = true;
                }
                p.resources.erase(p.resources.begin() + *it);
            }
            // slots is ascending, so front() is the topmost slot that changed.
            p.ResourcesChanged(slots.front());
            p.Touch();
            SelectOnly(p, p.activeRow);
            return;
        }
        std::vector<std::pair<int, int>> ranges;
        for (int slot : slots) {
            if (!ranges.empty() && slot < ranges.back().second) continue;
            const auto& t = p.tasks[slot];
            // A summary task is deleted only when the Alert is confirmed. A declined summary adds
            // no range, so its descendants that are selected themselves are still handled one by
            // one.
            if (t && HasChildren(p, *t) &&
                !s.Alert("'" + t->name +
                         "' is a summary task. Deleting it will delete all its subtasks as well."))
                continue;
            ranges.emplace_back(slot, t ? SubtreeEnd(p, slot) : slot + 1);
        }
        // Deletions go from the bottom up for the same reason as in EditCut.
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
            DeleteTaskSlots(p, it->first, it->second);
        SelectOnly(p, p.activeRow);
    });
}

void Application::EditInsert() {
    Guard([&] {
        auto& p = state_->Active();
        auto rows = VisibleRows(p);
        bool inside = p.activeRow >= 1 && p.activeRow <= static_cast<int32_t>(rows.size());
        if (p.TaskView()) {
            // A blank row, null, goes in before the active row's slot, or at the end when the
            // active row is not a real row. The active row keeps its number and so now shows the
            // blank row.
            int slot = inside ? rows[p.activeRow - 1] : static_cast<int>(p.tasks.size());
            p.tasks.insert(static_cast<size_t>(slot), nullptr);
            p.TasksChanged(slot, 1);
        } else {
            int slot = inside ? rows[p.activeRow - 1] : static_cast<int>(p.resources.size());
            p.resources.insert(p.resources.begin() + slot, nullptr);
            p.ResourcesChanged(slot, 1);
        }
        p.Touch();
        SelectOnly(p, p.activeRow);
    });
}

// ---------------------------------------------------------------- outline

void Application::OutlineShowAllTasks() {
    Guard([&] {
        auto& p = state_->Active();
        ExpandAll(p);
    });
}

void Application::OutlineIndent() {
    Guard([&] {
        auto& p = state_->Active();
        RequireTaskView(p);
        // SelectedHeads leaves out tasks selected along with their summary, so IndentTask is
        // called once for each selected subtree. OutlineOutdent below works the same way.
        for (const auto& t : SelectedHeads(p))
            IndentTask(p, *t);
    });
}

void Application::OutlineOutdent() {
    Guard([&] {
        auto& p = state_->Active();
        RequireTaskView(p);
        for (const auto& t : SelectedHeads(p))
            OutdentTask(p, *t);
    });
}

void Application::OutlineShowSubTasks() {
    Guard([&] {
        auto& p = state_->Active();
        RequireTaskView(p);
        // Only the collapsed flags change here. RowsChanged is called once after all of them are
        // set, and the same holds for OutlineHideSubTasks below.
        for (const auto& t : SelectedHeads(p))
            t->collapsed = false;
        p.RowsChanged();
    });
}

void Application::OutlineHideSubTasks() {
    Guard([&] {
        auto& p = state_->Active();
        RequireTaskView(p);
        for (const auto& t : SelectedHeads(p))
            t->collapsed = true;
        p.RowsChanged();
    });
}

void Application::Font(const FontArgs& args) {
    Guard([&] {
        auto& p = state_->Active();
        std::optional<int32_t> color;
        // The color is converted before the view check. In a resource view nothing changes and
        // Touch is not called.
        if (!args.Color.IsEmpty()) color = automation::strict::ToLong(args.Color);
        if (!p.TaskView()) return;
        for (int slot : SelectedSlots(p, VisibleRows(p))) {
            auto& t = p.tasks[slot];
            if (!t) continue;
            // Only the settings that were given are applied to each selected non-blank task. The
            // others keep their values.
            if (args.Italic) t->fontItalic = *args.Italic;
            if (args.Bold) t->fontBold = *args.Bold;
            if (color) t->fontColor = *color;
        }
        p.Touch();
    });
}

void Application::Sort(const SortArgs& args) {
    Guard([&] {
        auto& p = state_->Active();
        bool taskView = p.TaskView();
        std::vector<SortKey> keys;
        for (auto [name, asc] :
             {std::pair{&args.Key1, args.Ascending1}, std::pair{&args.Key2, args.Ascending2},
              std::pair{&args.Key3, args.Ascending3}}) {
            // Empty key names are skipped, and an unknown field fails the whole sort before
            // anything moves. A sort with no keys at all fails too.
            if (name->empty()) continue;
            auto f = LookupField(taskView ? FieldRef::TaskField : FieldRef::ResourceField, *name);
            if (!f) Fail(kAppError, "The field \"" + *name + "\" cannot be sorted on.");
            keys.push_back({*f, asc});
        }
        if (keys.empty()) Fail(kAppError, "The argument value is not valid.");
        if (taskView) {
            // All task rows are sorted as one run by SortRun, so every subtree moves with its head
            // and blank rows sink to the end of their level.
            p.tasks = SortRun(p, p.tasks.Rows(), keys);
            p.TasksChanged(0);
            p.OutlineChanged();
        } else {
            // Resources have no outline. The named ones are stable-sorted and the blank rows are
            // appended after them.
            std::vector<std::shared_ptr<ResourceData>> named, blanks;
            for (auto& r : p.resources)
                (r ? named : blanks).push_back(r);
            std::stable_sort(named.begin(), named.end(), [&](const auto& a, const auto& b) {
                for (const auto& k : keys) {
                    int c = CompareValues(GetResourceField(*a, k.field), GetResourceField(*b, k.field));
                    if (c != 0) return k.ascending ? c < 0 : c > 0;
                }
                return false;
            });
            named.insert(named.end(), blanks.begin(), blanks.end());
            p.resources = named;
            p.ResourcesChanged(0);
        }
        p.Touch();
    });
}

// ---------------------------------------------------------------- views and filters

void Application::ViewApply(const std::string& Name, bool) {
    Guard([&] {
        auto& p = state_->Active();
        // The plan's own views are searched first, then the global ones. The filter is cleared,
        // and then replaced by the view's filter when one is named.
        const ViewDef* v = FindView(p.items, Name);
        if (!v) v = FindView(state_->global, Name);
        if (!v) Fail(kAppError, "There is no view named \"" + Name + "\".");
        p.currentView = v->name;
        p.filter.clear();
        p.RowsChanged();
        if (!v->filter.empty()) {
            const FilterDef* f = LookupFilter(p, v->filter, v->task);
            // An "All Tasks" or "All Resources" filter is stored as an empty string, the same
            // value the line above clears to. The selection returns to row 1, column 1.
            if (f && !SameText(f->name, v->task ? "All Tasks" : "All Resources")) p.filter = f->name;
        }
        SelectOnly(p, 1);
        p.activeColumn = 1;
    });
}

void Application::FilterApply(const std::string& Name) {
    Guard([&] {
        auto& p = state_->Active();
        bool task = p.TaskView();
        const FilterDef* f = LookupFilter(p, Name, task);
        if (!f)
            Fail(kAppError, "There is no " + std::string(task ? "task" : "resource") + " filter named \"" +
                                Name + "\".");
        // As in ViewApply, the all-rows filter is stored as an empty string. A filter that is not
        // found fails before p.filter changes.
        p.filter = SameText(f->name, task ? "All Tasks" : "All Resources") ? std::string() : f->name;
        p.RowsChanged();
        SelectOnly(p, 1);
    });
}

void Application::ViewEditSingle(const std::string& Name, bool Create, bool TaskView,
                                 const std::string& Table, const std::string& Filter) {
    Guard([&] {
        auto& p = state_->Active();
        if (Name.empty()) Fail(kAppError, "The argument value is not valid.");
        auto it = std::find_if(p.items.views.begin(), p.items.views.end(),
                               [&](const ViewDef& v) { return SameText(v.name, Name); });
        // When the plan has no view of this name, it takes a copy of the global definition, or a
        // new empty view when Create is set. The global view must exist without Create.
        if (it == p.items.views.end()) {
            const ViewDef* global = FindView(state_->global, Name);
            if (!Create && !global) Fail(kAppError, "There is no view named \"" + Name + "\".");
            p.items.views.push_back(global && !Create ? *global : ViewDef{Name, TaskView, "", ""});
            it = p.items.views.end() - 1;
        }
        // The task flag is always overwritten. An empty Table or Filter leaves the value the view
        // already had.
        it->task = TaskView;
        p.RowsChanged();
        if (!Table.empty()) it->table = Table;
        if (!Filter.empty()) it->filter = Filter;
        p.Touch();
    });
}

void Application::TableEdit(const std::string& Name, bool TaskTable, bool Create,
                            const std::vector<std::string>& Fields) {
    Guard([&] {
        auto& p = state_->Active();
        if (Name.empty()) Fail(kAppError, "The argument value is not valid.");
        // Every field is checked first, so one bad field leaves the table unchanged.
        for (const auto& f : Fields)
            if (!LookupField(TaskTable ? FieldRef::TaskField : FieldRef::ResourceField, f))
                Fail(kAppError, "The field \"" + f + "\" is not valid in this table.");
        auto it = std::find_if(p.items.tables.begin(), p.items.tables.end(), [&](const TableDef& t) {
            return SameText(t.name, Name) && t.task == TaskTable;
        });
        // Tables are matched by name and by task or resource kind. An existing table's field list
        // is replaced as a whole.
        if (it == p.items.tables.end()) {
            if (!Create) Fail(kAppError, "There is no table named \"" + Name + "\".");
            p.items.tables.push_back({Name, TaskTable, Fields});
        } else {
            it->fields = Fields;
        }
        p.Touch();
    });
}

void Application::FilterEdit(const std::string& Name, bool TaskFilter, bool Create,
                             const std::string& FieldName, const std::string& Test,
                             const std::string& Value) {
    Guard([&] {
        auto& p = state_->Active();
        if (Name.empty()) Fail(kAppError, "The argument value is not valid.");
        std::optional<Criterion> criterion;
        if (!FieldName.empty()) {
            if (!LookupField(TaskFilter ? FieldRef::TaskField : FieldRef::ResourceField, FieldName))
                Fail(kAppError, "The field \"" + FieldName + "\" is not valid in this filter.");
            // Kept with the English word, whatever the language it was given in.
            std::string test = Trim(Test);
            // index 0 means the test is not yet known. "=" maps straight to word 1; otherwise
            // words 1 to 11 of the UI language are compared with SameText.
            int index = 0;
            if (test == "=") index = 1;
            const auto& words = LanguageWords(state_->uiLanguage);
            for (int i = 1; i <= 11 && index == 0; ++i)
                if (SameText(words[i], test)) index = i;
            if (index == 0) Fail(kAppError, "The argument value is not valid.");
            // The word with the same index in the LanguageWords(1033) list is stored, not the text
            // that was given.
            criterion = Criterion{FieldName, LanguageWords(1033)[index], Value};
        }
        auto it = std::find_if(p.items.filters.begin(), p.items.filters.end(), [&](const FilterDef& f) {
            return SameText(f.name, Name) && f.task == TaskFilter;
        });
        if (it == p.items.filters.end()) {
            if (!Create) Fail(kAppError, "There is no filter named \"" + Name + "\".");
            p.items.filters.push_back({Name, TaskFilter, {}});
            it = p.items.filters.end() - 1;
        } else if (Create) {
            it->criteria.clear();
        }
        if (criterion) it->criteria.push_back(*criterion);
        p.Touch();
    });
}

} // namespace platform::msproject
