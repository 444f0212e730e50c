// Fields by name: look-up, reading and writing with the value conventions, and the row tests of
// Find and of filters.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "platform/msproject/Model.h"

namespace platform::msproject::detail {

namespace {

// Internal field codes shared by the task, resource and assignment tables. Each Get and Set
// function reads a code in its own entity's way, and codes start at 1.
enum Code {
    // shared
    cName = 1,
    cId,
    cUniqueID,
    cNotes,
    cText,
    cFlag,
    cNumber,
    cDate,
    // tasks
    cOutlineLevel,
    cStart,
    cFinish,
    cDuration,
    cMilestone,
    cSummary,
    cConstraintType,
    cConstraintDate,
    cType,
    cFixedCost,
    cCost,
    cWork,
    cActualWork,
    cPercentComplete,
    cPercentWorkComplete,
    cActualStart,
    cActualFinish,
    cEarlyStart,
    cEarlyFinish,
    cBaselineStart,
    cBaselineFinish,
    cBaselineDuration,
    cBaselineWork,
    cBaselineCost,
    cStartN,
    cFinishN,
    cResourceNames,
    // resources
    cInitials,
    cGroup,
    cEMailAddress,
    cMaxUnits,
    cStandardRate,
    cOvertimeRate,
    cCostPerUse,
    cAccrueAt,
    cBaseCalendar,
    cResourceType,
    // assignments
    cTaskID,
    cTaskUniqueID,
    cTaskName,
    cResourceID,
    cResourceUniqueID,
    cResourceName,
    cUnits,
};

// One row of a field table: the normalized name, its code, and the FieldType that steers
// conversion and the Find tests.
struct Entry {
    const char* name;
    int code;
    FieldType type;
};

// Names are stored already normalized, since LookupField compares the normalized request against
// them. The two spellings of each percent field map to the same code. Numbered fields such as
// text1 are matched by SplitNumbered instead of listed here.
const Entry kTaskFields[] = {
    {"name", cName, FieldType::Text},
    {"id", cId, FieldType::Integer},
    {"uniqueid", cUniqueID, FieldType::Integer},
    {"notes", cNotes, FieldType::Text},
    {"outlinelevel", cOutlineLevel, FieldType::Integer},
    {"start", cStart, FieldType::Date},
    {"finish", cFinish, FieldType::Date},
    {"duration", cDuration, FieldType::Duration},
    {"milestone", cMilestone, FieldType::YesNo},
    {"summary", cSummary, FieldType::YesNo},
    {"constrainttype", cConstraintType, FieldType::Integer},
    {"constraintdate", cConstraintDate, FieldType::MaybeDate},
    {"type", cType, FieldType::Integer},
    {"fixedcost", cFixedCost, FieldType::Number},
    {"cost", cCost, FieldType::Number},
    {"work", cWork, FieldType::Work},
    {"actualwork", cActualWork, FieldType::Work},
    {"percentcomplete", cPercentComplete, FieldType::Number},
    {"%complete", cPercentComplete, FieldType::Number},
    {"percentworkcomplete", cPercentWorkComplete, FieldType::Number},
    {"%workcomplete", cPercentWorkComplete, FieldType::Number},
    {"actualstart", cActualStart, FieldType::MaybeDate},
    {"actualfinish", cActualFinish, FieldType::MaybeDate},
    {"earlystart", cEarlyStart, FieldType::Date},
    {"earlyfinish", cEarlyFinish, FieldType::Date},
    {"baselinestart", cBaselineStart, FieldType::MaybeDate},
    {"baselinefinish", cBaselineFinish, FieldType::MaybeDate},
    {"baselineduration", cBaselineDuration, FieldType::Duration},
    {"baselinework", cBaselineWork, FieldType::Work},
    {"baselinecost", cBaselineCost, FieldType::Number},
    {"resourcenames", cResourceNames, FieldType::Text},
};

// "type" here maps to cResourceType, so resource types do not go through the task cType case.
const Entry kResourceFields[] = {
    {"name", cName, FieldType::Text},
    {"id", cId, FieldType::Integer},
    {"uniqueid", cUniqueID, FieldType::Integer},
    {"initials", cInitials, FieldType::Text},
    {"group", cGroup, FieldType::Text},
    {"emailaddress", cEMailAddress, FieldType::Text},
    {"maxunits", cMaxUnits, FieldType::Number},
    {"standardrate", cStandardRate, FieldType::Number},
    {"overtimerate", cOvertimeRate, FieldType::Number},
    {"costperuse", cCostPerUse, FieldType::Number},
    {"accrueat", cAccrueAt, FieldType::Integer},
    {"basecalendar", cBaseCalendar, FieldType::Text},
    {"type", cResourceType, FieldType::Integer},
};

// Assignments have no name or id row; task and resource details come through the linked task and
// resource.
const Entry kAssignmentFields[] = {
    {"uniqueid", cUniqueID, FieldType::Integer},
    {"taskid", cTaskID, FieldType::Integer},
    {"taskuniqueid", cTaskUniqueID, FieldType::Integer},
    {"taskname", cTaskName, FieldType::Text},
    {"resourceid", cResourceID, FieldType::Integer},
    {"resourceuniqueid", cResourceUniqueID, FieldType::Integer},
    {"resourcename", cResourceName, FieldType::Text},
    {"units", cUnits, FieldType::Number},
    {"work", cWork, FieldType::Work},
    {"actualwork", cActualWork, FieldType::Work},
    {"percentworkcomplete", cPercentWorkComplete, FieldType::Number},
    {"cost", cCost, FieldType::Number},
    {"start", cStart, FieldType::Date},
    {"finish", cFinish, FieldType::Date},
    {"actualstart", cActualStart, FieldType::MaybeDate},
    {"actualfinish", cActualFinish, FieldType::MaybeDate},
    {"notes", cNotes, FieldType::Text},
};

// Drops spaces and underscores from the Fold of the name, so spellings that differ only in those
// or in what Fold maps alike give one key.
std::string Normalize(std::string_view name) {
    std::string out;
    for (char c : Fold(name))
        if (c != ' ' && c != '_') out += c;
    return out;
}

// "text12" -> ("text", 12)
bool SplitNumbered(const std::string& n, const char* prefix, int max, int& index) {
    size_t len = std::char_traits<char>::length(prefix);
    // The name must be longer than the prefix, so plain "start" or "text" falls through to the
    // tables.
    if (n.size() <= len || n.compare(0, len, prefix) != 0) return false;
    int v = 0;
    for (size_t i = len; i < n.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(n[i]))) return false;
        v = v * 10 + (n[i] - '0');
        // Stops once the number passes 100, so a long run of digits cannot overflow v.
        if (v > 100) return false;
    }
    // A leading zero, as in "text01", is refused, as are 0 and values above max. The index is
    // zero-based: "text12" gives 11.
    if (n[len] == '0' || v < 1 || v > max) return false;
    index = v - 1;
    return true;
}

void NotWritable() {
    Fail(kAppError, "This field cannot be changed.");
}

// A string is trimmed and compared with the Yes and No words of the app's language, or of the
// default list when app is null, and also with English "Yes" and "No". Other strings and
// non-strings go to ToBoolean.
bool ToYesNo(const AppState* app, const Variant& v) {
    if (const auto* s = v.Peek<std::string>()) {
        std::string t = Trim(*s);
        const auto& words = LanguageWords(app ? app->uiLanguage : 1033);
        if (SameText(t, words[12]) || SameText(t, "Yes")) return true;
        if (SameText(t, words[13]) || SameText(t, "No")) return false;
    }
    return automation::strict::ToBoolean(v);
}

} // namespace

// Names are looked up in two per-thread caches. The first is keyed by the caller's exact spelling
// per entity. The second is keyed by entity and normalized name. Only on a miss in both is the
// name parsed or searched in the tables. Misses are cached as nullopt too, so an unknown name is
// not searched again.
std::optional<FieldRef> LookupField(FieldRef::Entity entity, std::string_view name) {
    using Key = std::pair<int, std::string>;
    struct Hash {
        // Mixes the entity into the string hash, so the same name for tasks and for resources
        // usually falls in different buckets.
        size_t operator()(const Key& k) const { return std::hash<std::string>()(k.second) * 3 + k.first; }
    };
    // thread_local, so each thread fills its own cache and no locking is needed.
    static thread_local std::unordered_map<Key, std::optional<FieldRef>, Hash> cache;
    // The names as callers spell them, so that a name asked for again is found without being normalised
    // (a connect asks hundreds of thousands of times for a few names). Bounded: macros may make names.
    struct SpelledHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    static thread_local std::array<std::unordered_map<std::string, std::optional<FieldRef>, SpelledHash,
                                                      std::equal_to<>>, 3>
        spelled;
    // One spelled-name map per entity, picked by the entity value modulo 3.
    auto& asSpelled = spelled[static_cast<size_t>(entity) % spelled.size()];
    // The transparent hash and equal_to<> let the string_view be looked up without building a
    // std::string.
    if (auto it = asSpelled.find(name); it != asSpelled.end()) return it->second;
    // When the map reaches 1024 spellings it is emptied all at once; the normalized cache behind
    // it still answers.
    if (asSpelled.size() >= 1024) asSpelled.clear();
    std::string n = Normalize(name);
    Key key{entity, n};
    // A hit on the normalized key is also stored under this spelling, so the next identical
    // request skips Normalize.
    if (auto it = cache.find(key); it != cache.end()) {
        asSpelled.emplace(std::string(name), it->second);
        return it->second;
    }

    std::optional<FieldRef> found;
    auto make = [&](int code, int index, FieldType type) { found = FieldRef{entity, code, index, type}; };
    int index = 0;
    // Numbered names are tried before the tables: "Text 12" normalizes to "text12" and gives cText
    // with index 11. Numbered start and finish fields exist only for tasks.
    if (SplitNumbered(n, "text", 30, index))
        make(cText, index, FieldType::Text);
    else if (SplitNumbered(n, "flag", 20, index))
        make(cFlag, index, FieldType::YesNo);
    else if (SplitNumbered(n, "number", 20, index))
        make(cNumber, index, FieldType::Number);
    else if (SplitNumbered(n, "date", 10, index))
        make(cDate, index, FieldType::MaybeDate);
    else if (entity == FieldRef::TaskField && SplitNumbered(n, "start", 10, index))
        make(cStartN, index, FieldType::MaybeDate);
    else if (entity == FieldRef::TaskField && SplitNumbered(n, "finish", 10, index))
        make(cFinishN, index, FieldType::MaybeDate);
    else {
        // The whole table is scanned and each match overwrites found, so a name listed twice takes
        // its last entry.
        auto search = [&](const auto& table) {
            for (const auto& e : table)
                if (n == e.name) make(e.code, 0, e.type);
        };
        if (entity == FieldRef::TaskField) search(kTaskFields);
        if (entity == FieldRef::ResourceField) search(kResourceFields);
        if (entity == FieldRef::AssignmentField) search(kAssignmentFields);
    }
    cache.emplace(key, found);
    asSpelled.emplace(std::string(name), found);
    return found;
}

// ---------------------------------------------------------------- tasks

Variant GetTaskField(const PlanData& plan, const TaskData& t, const FieldRef& f) {
    switch (f.code) {
    // Level 0 is the project summary task, whose name is read from the plan title rather than from
    // the task.
    case cName: return t.level == 0 ? Variant(plan.Title()) : Variant(t.name);
    case cId: return Variant(TaskId(plan, t));
    case cUniqueID: return Variant(t.uid);
    case cNotes: return Variant(t.notes);
    case cText: return Variant(t.f.text[f.index]);
    case cFlag: return Variant(t.f.flag[f.index]);
    case cNumber: return Variant(t.f.number[f.index]);
    case cDate: return MaybeDateValue(t.f.date[f.index]);
    case cOutlineLevel: return Variant(static_cast<int16_t>(t.level));
    // The early dates read the same computed start and finish as Start and Finish.
    case cStart:
    case cEarlyStart: return Variant(TaskStart(plan, t));
    case cFinish:
    case cEarlyFinish: return Variant(TaskFinish(plan, t));
    case cDuration: return Variant(TaskDuration(plan, t));
    case cMilestone: return Variant(t.milestone);
    // Summary is derived from whether the task has children, not stored.
    case cSummary: return Variant(HasChildren(plan, t));
    case cConstraintType: return Variant(t.constraintType);
    case cConstraintDate: return MaybeDateValue(t.constraintDate);
    case cType: return Variant(t.type);
    case cFixedCost: return Variant(t.fixedCost);
    case cCost: return Variant(TaskCost(plan, t));
    case cWork: return Variant(t.work);
    case cActualWork: return Variant(t.actualWork);
    case cPercentComplete: return Variant(t.percentComplete);
    case cPercentWorkComplete: return Variant(t.percentWorkComplete);
    case cActualStart: return MaybeDateValue(t.actualStart);
    case cActualFinish: return MaybeDateValue(t.actualFinish);
    case cBaselineStart: return MaybeDateValue(t.baselineStart);
    case cBaselineFinish: return MaybeDateValue(t.baselineFinish);
    // Baseline numbers that were never set read as 0.
    case cBaselineDuration: return Variant(t.baselineDuration.value_or(0));
    case cBaselineWork: return Variant(t.baselineWork.value_or(0));
    case cBaselineCost: return Variant(t.baselineCost.value_or(0));
    case cStartN: return MaybeDateValue(t.startN[f.index]);
    case cFinishN: return MaybeDateValue(t.finishN[f.index]);
    // Joins the names of the assigned resources with commas, in assignment order. Assignments
    // without a resource are skipped.
    case cResourceNames: {
        std::string names;
        for (const auto& a : t.assignments) {
            if (!a->resource) continue;
            if (!names.empty()) names += ",";
            names += a->resource->name;
        }
        return Variant(names);
    }
    }
    // Codes that are not task codes, such as resource-only ones, end here.
    Fail(kAppError, "The field is not valid for tasks.");
}

namespace {

// The values the plan file's reader would refuse are refused when they are set, with its reason.
Date ScheduledDate(const Date& d) {
    if (!IsScheduleDate(d))
        Fail(kAppError, "The date " + ShownDate(d) + " is outside the dates the program schedules " +
                            kScheduleDatesText + ".");
    return d;
}
// An empty optional passes through unchecked; a present date must be schedulable.
std::optional<Date> ScheduledDate(const std::optional<Date>& d) {
    if (d) ScheduledDate(*d);
    return d;
}
// Empty and zero dates pass through; any other date must pass IsStoredDate.
std::optional<Date> StoredDate(const std::optional<Date>& d) {
    if (d && !d->IsZero() && !IsStoredDate(*d)) Fail(kAppError, "The date " + ShownDate(*d) + " is not a valid date.");
    return d;
}
// Refuses NaN and infinities before they reach a numbered field.
double FiniteNumber(double n) {
    if (!std::isfinite(n)) Fail(kAppError, "The argument value is not valid.");
    return n;
}
void CheckDuration(const Date& start, double minutes) {
    // Written as a negated conjunction so that a NaN duration is refused as well.
    if (!(minutes >= 0 && minutes <= LatestDuration(start)))
        Fail(kAppError, "The duration cannot be negative or end after 2149-12-31.");
}

} // namespace

// Converts v for the field's code, checks it, and stores it on the task. A failing conversion or
// check stops the setter, while DatesKept still reports any start or duration change already made.
void SetTaskField(PlanData& plan, TaskData& t, const FieldRef& f, const Variant& v) {
    // The project summary task is never writable through this path.
    if (t.level == 0) Fail(kAppError, "The project summary task cannot be changed.");
    // Finish is turned into a duration in working time on the project calendar.
    const auto& cal = *plan.ProjectCalendar();
    // The start and duration before the change, which DatesKept compares against.
    const Date start = t.start;
    const double duration = t.duration;
    // Holds references to the task and to the snapshots, and is compared when it goes out of
    // scope.
    struct DatesKept {
        PlanData& plan;
        const TaskData& t;
        const Date& start;
        const double& duration;
        // Also when the setter fails half way.
        ~DatesKept() {
            if (t.start != start || t.duration != duration) plan.DatesChanged(t);
        }
    } kept{plan, t, start, duration};
    switch (f.code) {
    case cName: t.name = automation::strict::ToString(v); break;
    case cNotes: t.notes = automation::strict::ToString(v); break;
    case cText: t.f.text[f.index] = automation::strict::ToString(v); break;
    case cFlag: t.f.flag[f.index] = ToYesNo(plan.app, v); break;
    case cNumber: t.f.number[f.index] = FiniteNumber(automation::strict::ToDouble(v)); break;
    case cDate: t.f.date[f.index] = StoredDate(ToMaybeDate(v)); break;
    // The new start is checked for range, and then the current duration is checked to still fit
    // from it, before anything is stored.
    case cStart: {
        const Date start = ScheduledDate(automation::strict::ToDate(v));
        CheckDuration(start, t.duration);
        t.start = start;
        break;
    }
    // A finish before the start moves the start onto it with zero duration. Otherwise the duration
    // becomes the working minutes between them: a start on Friday 13:00 with a finish on Monday
    // 17:00 gives 720.
    case cFinish: {
        Date finish = ScheduledDate(automation::strict::ToDate(v));
        if (finish < t.start) {
            t.start = finish;
            t.duration = 0;
        } else {
            t.duration = WorkingMinutes(cal, t.start, finish);
        }
        break;
    }
    case cDuration: {
        // Text is read in the plan's default duration units, so "1.5" becomes 720 when a day is
        // 480 minutes.
        double m = ToMinutes(plan, v, plan.defaultDurationUnits);
        if (m < 0) Fail(kAppError, "The duration cannot be negative.");
        CheckDuration(t.start, m);
        t.duration = m;
        break;
    }
    case cMilestone: t.milestone = ToYesNo(plan.app, v); break;
    // Allowed values are 0 to 7. Types 0 and 1 drop the constraint date, and types 2 and 4 move
    // the start onto a date already set.
    case cConstraintType: {
        int32_t type = automation::strict::ToLong(v);
        if (type < 0 || type > 7) Fail(kAppError, "The argument value is not valid.");
        t.constraintType = type;
        if (type == 0 || type == 1) t.constraintDate.reset();
        if ((type == 2 || type == 4) && t.constraintDate) t.start = *t.constraintDate;
        break;
    }
    case cConstraintDate: {
        // The duration is checked from the date only for types that will make the date the start,
        // counting 0 and 1, which become 4 below.
        const std::optional<Date> date = ScheduledDate(ToMaybeDate(v));
        if (date && (t.constraintType == 0 || t.constraintType == 1 || t.constraintType == 2 || t.constraintType == 4))
            CheckDuration(*date, t.duration);
        t.constraintDate = date;
        if (!t.constraintDate) break;
        // Setting a date on type 0 or 1 turns the constraint into type 4, which the next line then
        // applies as the start.
        if (t.constraintType == 0 || t.constraintType == 1) t.constraintType = 4;
        if (t.constraintType == 2 || t.constraintType == 4) t.start = *t.constraintDate;
        break;
    }
    case cType: {
        int32_t type = automation::strict::ToLong(v);
        if (type < 0 || type > 2) Fail(kAppError, "The argument value is not valid.");
        t.type = type;
        break;
    }
    case cFixedCost: t.fixedCost = automation::strict::ToDouble(v); break;
    case cWork: t.work = ToMinutes(plan, v, plan.defaultWorkUnits); break;
    case cActualWork: t.actualWork = ToMinutes(plan, v, plan.defaultWorkUnits); break;
    case cPercentComplete:
    case cPercentWorkComplete: {
        double p = automation::strict::ToDouble(v);
        if (p < 0 || p > 100) Fail(kAppError, "The argument value is not valid.");
        (f.code == cPercentComplete ? t.percentComplete : t.percentWorkComplete) = p;
        break;
    }
    case cActualStart: t.actualStart = ScheduledDate(ToMaybeDate(v)); break;
    case cActualFinish: t.actualFinish = ScheduledDate(ToMaybeDate(v)); break;
    case cStartN: t.startN[f.index] = StoredDate(ToMaybeDate(v)); break;
    case cFinishN: t.finishN[f.index] = StoredDate(ToMaybeDate(v)); break;
    default: NotWritable();
    }
    // Only fields of Text type are reported through FieldWritten; every successful set marks the
    // plan with Touch.
    if (f.type == FieldType::Text) FieldWritten(plan, t, f);
    plan.Touch();
}

// ---------------------------------------------------------------- resources

Variant GetResourceField(const ResourceData& r, const FieldRef& f) {
    switch (f.code) {
    case cName: return Variant(r.name);
    case cId: return Variant(r.id);
    case cUniqueID: return Variant(r.uid);
    case cText: return Variant(r.f.text[f.index]);
    case cFlag: return Variant(r.f.flag[f.index]);
    case cNumber: return Variant(r.f.number[f.index]);
    case cDate: return MaybeDateValue(r.f.date[f.index]);
    case cInitials: return Variant(r.initials);
    case cGroup: return Variant(r.group);
    case cEMailAddress: return Variant(r.emailAddress);
    case cMaxUnits: return Variant(r.maxUnits);
    case cStandardRate: return Variant(r.standardRate);
    case cOvertimeRate: return Variant(r.overtimeRate);
    case cCostPerUse: return Variant(r.costPerUse);
    case cAccrueAt: return Variant(r.accrueAt);
    case cBaseCalendar: return Variant(r.baseCalendar);
    case cResourceType: return Variant(r.type);
    }
    Fail(kAppError, "The field is not valid for resources.");
}

void SetResourceField(PlanData& plan, ResourceData& r, const FieldRef& f, const Variant& v) {
    using namespace automation::strict;
    switch (f.code) {
    // A rename also tells the plan that resource names changed.
    case cName:
        r.name = ToString(v);
        plan.ResourceNamesChanged();
        break;
    case cText: r.f.text[f.index] = ToString(v); break;
    case cFlag: r.f.flag[f.index] = ToYesNo(plan.app, v); break;
    case cNumber: r.f.number[f.index] = FiniteNumber(ToDouble(v)); break;
    case cDate: r.f.date[f.index] = StoredDate(ToMaybeDate(v)); break;
    case cInitials: r.initials = ToString(v); break;
    case cGroup: r.group = ToString(v); break;
    case cEMailAddress: r.emailAddress = ToString(v); break;
    // Negative maximum units are refused; zero is allowed.
    case cMaxUnits: {
        double m = ToDouble(v);
        if (m < 0) Fail(kAppError, "The argument value is not valid.");
        r.maxUnits = m;
        break;
    }
    case cStandardRate: r.standardRate = ToDouble(v); break;
    case cOvertimeRate: r.overtimeRate = ToDouble(v); break;
    case cCostPerUse: r.costPerUse = ToDouble(v); break;
    // Only 1, 2 and 3 are accepted.
    case cAccrueAt: {
        int32_t a = ToLong(v);
        if (a < 1 || a > 3) Fail(kAppError, "The argument value is not valid.");
        r.accrueAt = a;
        break;
    }
    // The calendar must exist under this name before it is stored, so a refused name leaves the
    // old value.
    case cBaseCalendar: {
        std::string name = ToString(v);
        if (!plan.CalendarByName(name)) Fail(kAppError, "There is no base calendar \"" + name + "\".");
        r.baseCalendar = name;
        break;
    }
    case cResourceType: r.type = ToLong(v); break;
    default: NotWritable();
    }
    if (f.type == FieldType::Text) FieldWritten(plan, r, f);
    plan.Touch();
}

// ---------------------------------------------------------------- assignments

Variant GetAssignmentField(const PlanData& plan, const AssignmentData& a, const FieldRef& f) {
    switch (f.code) {
    case cUniqueID: return Variant(a.uid);
    // An assignment without a task or resource reads 0 or an empty string for that side's fields.
    case cTaskID: return Variant(a.task ? TaskId(plan, *a.task) : 0);
    case cTaskUniqueID: return Variant(a.task ? a.task->uid : 0);
    case cTaskName: return Variant(a.task ? a.task->name : std::string());
    case cResourceID: return Variant(a.resource ? a.resource->id : 0);
    case cResourceUniqueID: return Variant(a.resource ? a.resource->uid : 0);
    case cResourceName: return Variant(a.resource ? a.resource->name : std::string());
    case cUnits: return Variant(a.units);
    case cWork: return Variant(a.work);
    case cActualWork: return Variant(a.actualWork);
    case cPercentWorkComplete: return Variant(a.percentWorkComplete);
    // A stored cost other than 0 wins. Otherwise the cost is work in hours times the standard rate
    // plus the cost per use: 480 minutes at rate 50 with 10 per use gives 8*50+10 = 410.
    case cCost:
        return Variant(
            a.cost != 0
                ? a.cost
                : (a.resource ? a.work / 60.0 * a.resource->standardRate + a.resource->costPerUse : 0.0));
    // A stored date wins, then the task's computed date, then a default Date when there is no
    // task.
    case cStart: return Variant(a.start ? *a.start : (a.task ? TaskStart(plan, *a.task) : Date()));
    case cFinish: return Variant(a.finish ? *a.finish : (a.task ? TaskFinish(plan, *a.task) : Date()));
    case cActualStart: return MaybeDateValue(a.actualStart);
    case cActualFinish: return MaybeDateValue(a.actualFinish);
    case cNotes: return Variant(a.notes);
    case cText: return Variant(a.f.text[f.index]);
    case cFlag: return Variant(a.f.flag[f.index]);
    case cNumber: return Variant(a.f.number[f.index]);
    case cDate: return MaybeDateValue(a.f.date[f.index]);
    }
    Fail(kAppError, "The field is not valid for assignments.");
}

void SetAssignmentField(PlanData& plan, AssignmentData& a, const FieldRef& f, const Variant& v) {
    using namespace automation::strict;
    switch (f.code) {
    // The resource must exist and must not already be on the task through another assignment.
    // Naming the same resource again passes.
    case cResourceName: {
        std::string name = ToString(v);
        auto r = plan.ResourceByName(name);
        if (!r) Fail(kAppError, "There is no resource \"" + name + "\".");
        if (r != a.resource && a.task)
            for (const auto& other : a.task->assignments)
                if (other.get() != &a && other->resource == r)
                    Fail(kAppError, "The resource is already assigned to this task.");
        a.resource = r;
        break;
    }
    case cUnits: {
        double u;
        if (const auto* s = v.Peek<std::string>())
            u = ToMinutes(plan, Variant(*s), 3);
        else
            u = ToDouble(v);
        if (u < 0) Fail(kAppError, "The argument value is not valid.");
        a.units = u;
        break;
    }
    case cWork: a.work = ToMinutes(plan, v, plan.defaultWorkUnits); break;
    case cActualWork: a.actualWork = ToMinutes(plan, v, plan.defaultWorkUnits); break;
    case cPercentWorkComplete: {
        double p = ToDouble(v);
        if (p < 0 || p > 100) Fail(kAppError, "The argument value is not valid.");
        a.percentWorkComplete = p;
        break;
    }
    case cCost: a.cost = ToDouble(v); break;
    // The date is wrapped so StoredDate can check it and then unwrapped; a zero date passes the
    // check.
    case cStart: a.start = *StoredDate(std::optional<Date>(ToDate(v))); break;
    case cFinish: a.finish = *StoredDate(std::optional<Date>(ToDate(v))); break;
    case cActualStart: a.actualStart = StoredDate(ToMaybeDate(v)); break;
    case cActualFinish: a.actualFinish = StoredDate(ToMaybeDate(v)); break;
    case cNotes: a.notes = ToString(v); break;
    case cText: a.f.text[f.index] = ToString(v); break;
    case cFlag: a.f.flag[f.index] = ToYesNo(plan.app, v); break;
    case cNumber: a.f.number[f.index] = FiniteNumber(ToDouble(v)); break;
    case cDate: a.f.date[f.index] = StoredDate(ToMaybeDate(v)); break;
    default: NotWritable();
    }
    // Assignments report no FieldWritten; only Touch marks the change.
    plan.Touch();
}

// ---------------------------------------------------------------- Find and filters

const std::array<std::string, 14>& LanguageWords(int32_t lcid) {
    // Slot 0 is empty; slots 1 to 11 are the test names in the order TestIndex numbers them, and
    // 12 and 13 are the Yes and No words.
    static const std::array<std::string, 14> english = {"",
                                                        "equals",
                                                        "does not equal",
                                                        "is greater than",
                                                        "is greater than or equal to",
                                                        "is less than",
                                                        "is less than or equal to",
                                                        "is within",
                                                        "is not within",
                                                        "contains",
                                                        "does not contain",
                                                        "contains exactly",
                                                        "Yes",
                                                        "No"};
    static const std::array<std::string, 14> german = {"",
                                                       "Gleich",
                                                       "Ungleich",
                                                       "Größer",
                                                       "Größer oder Gleich",
                                                       "Kleiner",
                                                       "Kleiner oder Gleich",
                                                       "Innerhalb",
                                                       "Nicht innerhalb",
                                                       "Enthält",
                                                       "Enthält nicht",
                                                       "Enthält genau",
                                                       "Ja",
                                                       "Nein"};
    static const std::array<std::string, 14> spanish = {"",
                                                        "Igual a",
                                                        "Diferente de",
                                                        "Mayor que",
                                                        "Mayor o igual que",
                                                        "Menor que",
                                                        "Menor o igual que",
                                                        "Está comprendido en",
                                                        "No está comprendido en",
                                                        "Contiene",
                                                        "No contiene",
                                                        "Contiene exactamente",
                                                        "Sí",
                                                        "No"};
    static const std::array<std::string, 14> italian = {"",
                                                        "uguale a",
                                                        "diverso da",
                                                        "maggiore di",
                                                        "maggiore di o uguale a",
                                                        "minore di",
                                                        "minore di o uguale a",
                                                        "compreso tra",
                                                        "non compreso tra",
                                                        "contiene",
                                                        "non contiene",
                                                        "contiene esattamente",
                                                        "Sí",
                                                        "No"};
    static const std::array<std::string, 14> dutch = {"",
                                                      "is gelijk aan",
                                                      "is niet gelijk aan",
                                                      "is groter dan",
                                                      "is groter dan of gelijk aan",
                                                      "is kleiner dan",
                                                      "is kleiner dan of gelijk aan",
                                                      "valt binnen",
                                                      "valt niet binnen",
                                                      "bevat",
                                                      "bevat niet",
                                                      "bevat exact",
                                                      "Ja",
                                                      "Nee"};
    // 1034 and 3082 share the Spanish words. Any other code, 1033 included, gets English.
    switch (lcid) {
    case 1031: return german;
    case 1034:
    case 3082: return spanish;
    case 1040: return italian;
    case 1043: return dutch;
    default: return english;
    }
}

namespace {
// "=" is accepted as test 1. Otherwise the folded text must equal one of the folded test names 1
// to 11 of the language, or the call fails.
int TestIndexOf(const std::string& test, int32_t lcid) {
    std::string t = Trim(test);
    if (t == "=") return 1;
    const auto& words = LanguageWords(lcid);
    std::string folded = Fold(t);
    for (int i = 1; i <= 11; ++i)
        if (Fold(words[i]) == folded) return i;
    Fail(kAppError, "The argument value is not valid.");
}
} // namespace

// A one-entry cache per thread, in which lastIndex 0 stands for empty because every valid index is
// 1 or more.
int TestIndex(const std::string& test, int32_t lcid) {
    // A search asks with the same test, in the same language, row after row: the last answer is kept.
    static thread_local std::string lastTest;
    static thread_local int32_t lastLcid = 0;
    static thread_local int lastIndex = 0;
    if (lastIndex != 0 && lastLcid == lcid && lastTest == test) return lastIndex;
    // The index is worked out before the cache is written, so a failing test text leaves the last
    // answer in place.
    const int index = TestIndexOf(test, lcid);
    lastTest = test;
    lastLcid = lcid;
    lastIndex = index;
    return index;
}

namespace {

// Tests 1 to 6 compare the strings by their bytes, 9 and 10 search for value as a substring, and
// 11 looks for value as one item of a list. The range tests 7 and 8, and unknown tests, give
// false.
bool TextTest(int test, const std::string& field, const std::string& value, bool matchCase) {
    // Reused for every row, so folding a field does not allocate once the buffer is large enough.
    static thread_local std::string folded; // the fold of each row without a new string
    if (!matchCase) FoldInto(field, folded);
    const std::string& a = matchCase ? field : folded;
    const std::string& b = value; // already folded unless matchCase
    switch (test) {
    case 1: return a == b;
    case 2: return a != b;
    case 3: return a > b;
    case 4: return a >= b;
    case 5: return a < b;
    case 6: return a <= b;
    case 9: return a.find(b) != std::string::npos;
    case 10: return a.find(b) == std::string::npos;
    // Splits on commas and semicolons, trims each item, and compares the item whole: "Ann; Bob"
    // folded contains exactly "bob". Because the loop runs while start reaches the end, an empty
    // field yields one empty item, and a trailing separator yields a final empty one.
    case 11: {
        size_t start = 0;
        while (start <= a.size()) {
            size_t end = a.find_first_of(",;", start);
            if (end == std::string::npos) end = a.size();
            if (Trim(a.substr(start, end - start)) == b) return true;
            start = end + 1;
        }
        return false;
    }
    }
    return false;
}

// Test 2 is written as !(a == b), so it holds whenever equality does not.
template <class T> bool OrderTest(int test, const T& a, const T& b) {
    switch (test) {
    case 1: return a == b;
    case 2: return !(a == b);
    case 3: return a > b;
    case 4: return a >= b;
    case 5: return a < b;
    case 6: return a <= b;
    }
    return false;
}

} // namespace

// True for the codes whose stored string TextOf can point at, for task rows or resource rows as
// chosen.
bool HeldAsText(bool taskRows, const FieldRef& f) {
    if (f.code == cName || f.code == cText) return true;
    if (taskRows) return f.code == cNotes;
    return f.code == cInitials || f.code == cGroup || f.code == cEMailAddress || f.code == cBaseCalendar;
}

// Returns a pointer to the row's stored string, or nullptr for codes that have no stored string.
// slot indexes plan.tasks or plan.resources.
const std::string* TextOf(const PlanData& plan, bool taskRows, int slot, const FieldRef& f) {
    if (taskRows) {
        const TaskData& t = *plan.tasks[slot];
        switch (f.code) {
        case cName: return &t.name;
        case cNotes: return &t.notes;
        case cText: return &t.f.text[f.index];
        }
    } else {
        const ResourceData& r = *plan.resources[slot];
        switch (f.code) {
        case cName: return &r.name;
        case cText: return &r.f.text[f.index];
        case cInitials: return &r.initials;
        case cGroup: return &r.group;
        case cEMailAddress: return &r.emailAddress;
        case cBaseCalendar: return &r.baseCalendar;
        }
    }
    return nullptr;
}

// Resolves the field, the test and the wanted value once, and returns a closure that tests one row
// by its slot. The closure keeps a pointer to plan, so the plan must outlive it.
RowMatcher MakeRowMatcher(const PlanData& plan, bool taskRows, const std::string& field,
                          const std::string& test, const Variant& value, bool matchCase, int32_t lcid) {
    auto ref = LookupField(taskRows ? FieldRef::TaskField : FieldRef::ResourceField, field);
    if (!ref) Fail(kAppError, "The field \"" + field + "\" is not valid in this view.");
    FieldRef f = *ref;
    int t = TestIndex(test, lcid);
    // Tests 7 and 8 compare against a range, which a single value cannot give.
    if (t == 7 || t == 8) Fail(kAppError, "The test needs a second value.");
    const PlanData* p = &plan;
    auto read = [p, taskRows, f](int slot) {
        return taskRows ? GetTaskField(*p, *p->tasks[slot], f) : GetResourceField(*p->resources[slot], f);
    };

    switch (f.type) {
    // The wanted text is folded once here, unless matchCase is set. Each row then uses its stored
    // string when TextOf has one, and otherwise the field value converted to a string.
    case FieldType::Text: {
        std::string wanted = automation::strict::ToString(value);
        if (!matchCase) wanted = Fold(wanted);
        return [p, taskRows, f, t, wanted, matchCase, read](int slot) {
            if (const std::string* s = TextOf(*p, taskRows, slot, f))
                return TextTest(t, *s, wanted, matchCase);
            return TextTest(t, automation::strict::ToString(read(slot)), wanted, matchCase);
        };
    }
    // A string must be the language's Yes or No word, with no English fallback here. Only equals
    // and does-not-equal are allowed, and that check runs after the value is read.
    case FieldType::YesNo: {
        bool wanted;
        const auto& words = LanguageWords(lcid);
        if (const auto* s = value.Peek<std::string>()) {
            if (SameText(Trim(*s), words[12]))
                wanted = true;
            else if (SameText(Trim(*s), words[13]))
                wanted = false;
            else
                Fail(kAppError, "The value \"" + *s + "\" is not valid for a Yes/No field.");
        } else {
            wanted = automation::strict::ToBoolean(value);
        }
        if (t != 1 && t != 2) Fail(kAppError, "The test is not valid for a Yes/No field.");
        return [t, wanted, read](int slot) {
            bool v = automation::strict::ToBoolean(read(slot));
            return t == 1 ? v == wanted : v != wanted;
        };
    }
    case FieldType::Date:
    case FieldType::MaybeDate: {
        std::optional<Date> wanted = ToMaybeDate(value);
        return [t, wanted, read](int slot) {
            std::optional<Date> v = ToMaybeDate(read(slot));
            // When either side has no date, only equality tests can hold: they compare whether the
            // dates are present. Every other test gives false.
            if (!v || !wanted) return t == 1 ? v == wanted : (t == 2 ? v != wanted : false);
            // The text tests 9 to 11 never match a date.
            if (t >= 9) return false;
            return OrderTest(t, v->Serial(), wanted->Serial());
        };
    }
    default: {
        double wanted;
        if (f.type == FieldType::Duration)
            wanted = ToMinutes(plan, value, plan.defaultDurationUnits);
        else if (f.type == FieldType::Work)
            wanted = ToMinutes(plan, value, plan.defaultWorkUnits);
        else
            wanted = automation::strict::ToDouble(value);
        // Text tests on numbers compare NumberText renderings, always with case kept.
        if (t >= 9) {
            std::string text = automation::NumberText(wanted);
            return [t, text, read](int slot) {
                return TextTest(t, automation::NumberText(automation::strict::ToDouble(read(slot))), text,
                                true);
            };
        }
        return [t, wanted, read](int slot) {
            return OrderTest(t, automation::strict::ToDouble(read(slot)), wanted);
        };
    }
    }
}

} // namespace platform::msproject::detail
