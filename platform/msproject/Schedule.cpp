// Working time, calendars, resource assignment and baselines on the active plan.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/msproject/Application.h"
#include "platform/msproject/Model.h"

namespace platform::msproject {

using namespace detail;
using automation::Date;
using automation::Variant;

namespace {

// Finds a calendar for the date functions. An empty name gives the project calendar. Otherwise it
// tries CalendarByName first, then the first calendar whose name is a SameText match. If neither
// finds one, it fails with kAppError, so the returned reference always points at a calendar.
const CalendarData& CalendarFor(const PlanData& p, const std::string& name) {
    if (name.empty()) return *p.ProjectCalendar();
    auto c = p.CalendarByName(name);
    if (!c)
        for (const auto& x : p.calendars)
            if (SameText(x->name, name)) c = x;
    if (!c) Fail(kAppError, "There is no base calendar \"" + name + "\".");
    return *c;
}

// Uses the same two-step lookup as CalendarFor but has no empty-name case and returns null instead
// of failing. Each caller chooses its own message.
std::shared_ptr<CalendarData> CalendarNamed(const PlanData& p, const std::string& name) {
    if (auto c = p.CalendarByName(name)) return c;
    for (const auto& x : p.calendars)
        if (SameText(x->name, name)) return x;
    return nullptr;
}

// Turns the view's 1-based row numbers into tasks. VisibleRows maps each row to a slot in p.tasks.
// A whole-sheet selection takes every visible row, an empty selection takes the active row, and
// otherwise the selection list is used as it is. For example, with 3 visible rows and selection
// {0, 2, 5}, only row 2 passes the range check, giving p.tasks[rows[1]]. Blank task slots are
// skipped too.
std::vector<std::shared_ptr<TaskData>> SelectedTasks(const PlanData& p) {
    std::vector<std::shared_ptr<TaskData>> out;
    if (!p.TaskView()) return out;
    auto rows = VisibleRows(p);
    std::vector<int32_t> wanted;
    if (p.sheetSelected) {
        for (size_t i = 0; i < rows.size(); ++i)
            wanted.push_back(static_cast<int32_t>(i + 1));
    } else if (p.selection.empty()) {
        wanted.push_back(p.activeRow);
    } else {
        wanted = p.selection;
    }
    for (int32_t r : wanted)
        if (r >= 1 && r <= static_cast<int32_t>(rows.size()) && p.tasks[rows[r - 1]])
            out.push_back(p.tasks[rows[r - 1]]);
    return out;
}

} // namespace

// Measures working minutes on the chosen calendar and rounds them to the nearest whole minute with
// lround.
int32_t Application::DateDifference(const Date& StartDate, const Date& FinishDate,
                                    const std::string& Calendar) const {
    return Guard([&] {
        auto& p = state_->Active();
        return static_cast<int32_t>(
            std::lround(WorkingMinutes(CalendarFor(p, Calendar), StartDate, FinishDate)));
    });
}

Date Application::DateAdd(const Date& StartDate, const Variant& Duration, const std::string& Calendar) const {
    return Guard([&] {
        auto& p = state_->Active();
        // A Duration is converted with the plan's default duration units passed as the fallback.
        // Negative results are rejected before any date is added.
        double minutes = ToMinutes(p, Duration, p.defaultDurationUnits);
        if (minutes < 0) Fail(kAppError, "The argument value is not valid.");
        return AddWorkingMinutes(CalendarFor(p, Calendar), StartDate, minutes);
    });
}

void Application::ProjectSummaryInfo(const ProjectSummaryInfoArgs& a) {
    Guard([&] {
        auto& p = state_->Active();
        // Nothing changes when the start is one the plan file could not hold.
        if (a.Start && !IsScheduleDate(*a.Start))
            Fail(kAppError, "The date " + ShownDate(*a.Start) + " is outside the dates the program schedules " +
                                kScheduleDatesText + ".");
        if (a.Calendar) {
            auto c = CalendarNamed(p, *a.Calendar);
            if (!c) Fail(kAppError, "There is no base calendar \"" + *a.Calendar + "\".");
            // Stores the calendar's own spelling of its name, not the argument's.
            // BaseCalendarDelete later compares p.calendar with == against that spelling.
            p.calendar = c->name;
        }
        if (a.Title) p.title = *a.Title;
        if (a.Author) p.author = *a.Author;
        if (a.Company) p.company = *a.Company;
        if (a.Start) p.start = *a.Start;
        p.ScheduleChanged();
        p.Touch();
    });
}

void Application::BaseCalendarCreate(const std::string& Name, const std::string& FromName) {
    Guard([&] {
        auto& p = state_->Active();
        // Rejects a name that is empty after trimming. The duplicate check goes through
        // CalendarNamed, so a SameText match also counts as existing.
        if (Trim(Name).empty()) Fail(kAppError, "The argument value is not valid.");
        if (CalendarNamed(p, Name)) Fail(kAppError, "A base calendar named \"" + Name + "\" exists already.");
        auto c = std::make_shared<CalendarData>();
        c->name = Name;
        if (!FromName.empty()) {
            auto from = CalendarNamed(p, FromName);
            if (!from) Fail(kAppError, "There is no base calendar \"" + FromName + "\".");
            // The days as they are defined, with what this program does not know of them.
            c->week = from->week;
            c->exceptions = from->exceptions;
            c->weekUnknown = from->weekUnknown;
            c->exceptionUnknown = from->exceptionUnknown;
        } else {
            c->week = DefaultWeek();
        }
        p.calendars.push_back(c);
        p.ScheduleChanged();
        p.Touch();
    });
}

void Application::BaseCalendarEditDays(const BaseCalendarEditDaysArgs& a) {
    Guard([&] {
        auto& s = *state_;
        auto& p = s.Active();
        auto cal = CalendarNamed(p, a.Name);
        if (!cal) Fail(kAppError, "There is no base calendar \"" + a.Name + "\".");
        // Exactly one of Weekday and StartDate must be given.
        if (a.Weekday && a.StartDate) Fail(kAppError, "The argument value is not valid.");
        if (!a.Weekday && !a.StartDate) Fail(kAppError, "The argument value is not valid.");

        // The given intervals, in order; a pair with an empty end is not set.
        std::vector<Shift> shifts;
        // Walks the three From/To pairs in order. A pair where either side fails to parse is
        // skipped. Times are minutes from midnight, so "8:00 AM" to "12:00 AM" gives 480 to 0, and
        // the end becomes 1440. Each shift must start at or after the previous end: 480–720
        // followed by 660–900 fails.
        for (auto [from, to] :
             {std::pair{&a.From1, &a.To1}, std::pair{&a.From2, &a.To2}, std::pair{&a.From3, &a.To3}}) {
            auto f = ParseTimeText(*from, s.am, s.pm);
            auto t = ParseTimeText(*to, s.am, s.pm);
            if (!f || !t) continue;
            int end = *t == 0 ? 1440 : *t; // an end at midnight is the end of the day
            if (end <= *f) Fail(kAppError, "The working time " + *from + " - " + *to + " is not valid.");
            if (!shifts.empty() && *f < shifts.back().to)
                Fail(kAppError, "The working times must follow each other without overlapping.");
            shifts.push_back({*f, end});
        }
        // Decides a day's new definition. Working false makes the day non-working. Given shifts
        // replace the day's shifts. Working true with no shifts keeps the current shifts, or uses
        // the default working day if there are none. Otherwise the day is left unchanged.
        auto apply = [&](const DayDef& current) -> DayDef {
            if (a.Working && !*a.Working) return DayDef{false, {}};
            if (!shifts.empty()) return DayDef{true, shifts};
            if (a.Working && *a.Working)
                return DayDef{true, current.shifts.empty() ? DefaultWorkingDay().shifts : current.shifts};
            return current;
        };
        if (a.Weekday) {
            if (*a.Weekday < 1 || *a.Weekday > 7) Fail(kAppError, "The argument value is not valid.");
            auto& day = cal->week[*a.Weekday - 1];
            // Weekday 1..7 maps to week slots 0..6. Default restores that slot from DefaultWeek
            // and ignores the other arguments.
            day = a.Default ? DefaultWeek()[*a.Weekday - 1] : apply(day);
        } else {
            // Dates become whole day serials. The 1e-9 makes a serial that is a hair under a whole
            // day, from floating error, count as that day. A missing EndDate makes the range a
            // single day.
            auto first = static_cast<int64_t>(std::floor(a.StartDate->Serial() + 1e-9));
            auto last = a.EndDate ? static_cast<int64_t>(std::floor(a.EndDate->Serial() + 1e-9)) : first;
            if (last < first) Fail(kAppError, "The end date is before the start date.");
            for (int64_t d = first; d <= last; ++d) {
                if (a.Default) {
                    // Removing the exception and its unknown part lets the day fall back to what
                    // the week defines.
                    cal->exceptions.erase(d);
                    cal->exceptionUnknown.erase(d);
                    continue;
                }
                // Each day in the range is built from its current definition from DayOf. It is
                // then stored as an exception, even when the result does not differ.
                DayDef next = apply(DayOf(*cal, d));
                cal->exceptions[d] = next;
            }
        }
        p.ScheduleChanged();
        p.Touch();
    });
}

void Application::BaseCalendarDelete(const std::string& Name) {
    Guard([&] {
        auto& p = state_->Active();
        auto cal = CalendarNamed(p, Name);
        if (!cal) Fail(kAppError, "There is no base calendar \"" + Name + "\".");
        // The project calendar and the only remaining calendar are both refused.
        if (cal->name == p.calendar || p.calendars.size() == 1)
            Fail(kAppError, "The project calendar cannot be deleted.");
        std::erase(p.calendars, cal);
        // Marked deleted after it leaves the list, so anything still holding the shared pointer
        // can tell. Resources based on it switch to the project calendar's name.
        cal->deleted = true;
        for (auto& r : p.resources)
            if (r && r->baseCalendar == cal->name) r->baseCalendar = p.calendar;
        p.ScheduleChanged();
        p.Touch();
    });
}

void Application::ResourceAssignment(const std::string& Resources, int32_t Operation, const std::string& With,
                                     const Variant& Units) {
    Guard([&] {
        auto& p = state_->Active();
        // Every selected task gets the same operation in turn. A Fail on a later task leaves
        // earlier tasks as already changed, since this loop undoes nothing.
        auto tasks = SelectedTasks(p);
        if (tasks.empty()) Fail(kAppError, "No task is selected.");
        auto resource = p.ResourceByName(Trim(Resources));
        if (!resource) Fail(kAppError, "There is no resource \"" + Resources + "\".");
        // Matches assignments by resource pointer identity, not by name.
        auto find = [](TaskData& t, const std::shared_ptr<ResourceData>& r) {
            return std::find_if(t.assignments.begin(), t.assignments.end(),
                                [&](const std::shared_ptr<AssignmentData>& a) { return a->resource == r; });
        };
        for (auto& t : tasks) {
            switch (Operation) {
            case pjAssign: {
                if (find(*t, resource) != t->assignments.end())
                    Fail(kAppError, "The resource is already assigned to this task.");
                auto a = std::make_shared<AssignmentData>();
                // Each new assignment takes the plan's next uid, and the counter moves past it.
                // Units are set only when the Units argument is not empty.
                a->uid = p.nextAssignmentUid++;
                a->task = t.get();
                a->resource = resource;
                if (!Units.IsEmpty()) a->units = automation::strict::ToDouble(Units);
                t->assignments.push_back(a);
                break;
            }
            case pjRemove: {
                auto it = find(*t, resource);
                if (it == t->assignments.end()) Fail(kAppError, "The resource is not assigned to this task.");
                (*it)->deleted = true;
                t->assignments.erase(it);
                break;
            }
            case pjReplace: {
                auto with = p.ResourceByName(Trim(With));
                if (!with) Fail(kAppError, "There is no resource \"" + With + "\".");
                auto it = find(*t, resource);
                if (it == t->assignments.end()) Fail(kAppError, "The resource is not assigned to this task.");
                // Replacing a resource with itself is allowed. It only updates units when they are
                // given.
                if (with != resource && find(*t, with) != t->assignments.end())
                    Fail(kAppError, "The resource is already assigned to this task.");
                (*it)->resource = with;
                if (!Units.IsEmpty()) (*it)->units = automation::strict::ToDouble(Units);
                break;
            }
            default: Fail(kAppError, "The argument value is not valid.");
            }
        }
        p.Touch();
    });
}

namespace {

// A task's start, finish, duration and cost as TaskStart, TaskFinish, TaskDuration and TaskCost give
// them, each subtask's worked out once and kept in `done`.
struct Rollup {
    Date start, finish;
    double duration = 0, cost = 0;
};

// Memoised by task address in done. std::unordered_map keeps references to its elements valid as
// it grows, so references returned earlier stay usable. Cost is fixed cost plus each assignment's
// cost. When an assignment's cost is 0, it is work/60 × standardRate + costPerUse instead: work
// 480, rate 50 and per-use 10 give 410.
const Rollup& RollupOf(const PlanData& plan, const TaskData& t, std::unordered_map<const TaskData*, Rollup>& done) {
    if (auto it = done.find(&t); it != done.end()) return it->second;
    Rollup r;
    r.cost = t.fixedCost;
    for (const auto& a : t.assignments)
        r.cost +=
            a->cost != 0
                ? a->cost
                : (a->resource ? a->work / 60.0 * a->resource->standardRate + a->resource->costPerUse : 0);
    if (!HasChildren(plan, t)) {
        r.start = TaskStart(plan, t);
        r.finish = TaskFinish(plan, t);
        r.duration = TaskDuration(plan, t);
    } else {
        // The first child seeds both start and finish. A summary then spans the earliest child
        // start to the latest child finish. Its cost adds the children's costs to its own.
        bool any = false;
        for (const auto& c : ChildrenOf(plan, t)) {
            const Rollup& sub = RollupOf(plan, *c, done);
            if (!any || sub.start < r.start) r.start = sub.start;
            if (!any || sub.finish > r.finish) r.finish = sub.finish;
            r.cost += sub.cost;
            any = true;
        }
        // A summary's duration is recounted on the project calendar between the rolled-up dates,
        // not summed from the children.
        r.duration = WorkingMinutes(*plan.ProjectCalendar(), r.start, r.finish);
    }
    return done.emplace(&t, r).first->second;
}

} // namespace

void Application::BaselineSave(bool All, int32_t Copy, int32_t Into) {
    Guard([&] {
        auto& p = state_->Active();
        // Copy and Into choose 0 for current or baseline values, or 1..10 for the numbered
        // startN/finishN slots.
        if (Copy < 0 || Copy > 10 || Into < 0 || Into > 10)
            Fail(kAppError, "The argument value is not valid.");
        std::vector<std::shared_ptr<TaskData>> tasks;
        if (All) {
            for (const auto& t : p.tasks)
                if (t) tasks.push_back(t);
        } else {
            tasks = SelectedTasks(p);
        }
        // A summary's dates and cost roll up from its subtasks: each task's are worked out once.
        std::unordered_map<const TaskData*, Rollup> rollups;
        for (auto& t : tasks) {
            std::optional<Date> start, finish;
            if (Copy == 0) {
                const Rollup& r = RollupOf(p, *t, rollups);
                start = r.start;
                finish = r.finish;
            } else {
                // Copy 3 reads startN[2] and finishN[2], which may be unset. They pass through
                // unchanged.
                start = t->startN[Copy - 1];
                finish = t->finishN[Copy - 1];
            }
            if (Into == 0) {
                t->baselineStart = start;
                t->baselineFinish = finish;
                // Only dates come from Copy. The baseline's duration and cost always come from the
                // current rollup, and work comes from t->work.
                const Rollup& r = RollupOf(p, *t, rollups);
                t->baselineDuration = r.duration;
                t->baselineWork = t->work;
                t->baselineCost = r.cost;
            } else {
                // A numbered slot receives only the start and finish dates.
                t->startN[Into - 1] = start;
                t->finishN[Into - 1] = finish;
            }
        }
        p.Touch();
    });
}

} // namespace platform::msproject
