/*
 * Implements the Assignment and Assignments handles of a task's resource assignments. Each member
 * resolves its handle with Live and runs its work inside Guard. Getters of plain values read
 * AssignmentData members directly. Every setter instead goes through SetAssignmentField with the
 * field found by name, so one set of field rules applies to the typed setters, SetField and Add
 * alike. Assignments works on the owning task's list. Add creates and appends an assignment,
 * Delete on an Assignment removes it, and both call Touch on the plan.
 */
#include "platform/msproject/Assignment.h"

#include "platform/msproject/Model.h"
#include "platform/msproject/Task.h"

namespace platform::msproject {

using namespace detail;
using automation::Date;
using automation::Variant;

namespace {

// Fails with kObjectNotSet when the assignment has no task or its task is marked deleted, then
// passes f the plan of that task and the assignment data; f's result is returned.
template <class F> auto WithAssignment(const Assignment& h, F&& f) {
    return Guard([&] {
        auto& a = Live(h);
        if (!a.task || a.task->deleted) Fail(kObjectNotSet, "The object has been deleted.");
        return f(PlanOf(a.task->plan), a);
    });
}

// The lookup result is dereferenced without a check, so only names the assignment field table
// knows belong here; GetField is the path that checks a caller's name.
Variant GetNamed(const Assignment& h, std::string_view name) {
    return WithAssignment(h, [&](PlanData& p, AssignmentData& a) {
        return GetAssignmentField(p, a, *LookupField(FieldRef::AssignmentField, name));
    });
}

void SetNamed(const Assignment& h, std::string_view name, const Variant& v) {
    WithAssignment(h, [&](PlanData& p, AssignmentData& a) {
        SetAssignmentField(p, a, *LookupField(FieldRef::AssignmentField, name), v);
    });
}

double AsDouble(const Variant& v) {
    return automation::strict::ToDouble(v);
}

} // namespace

int32_t Assignment::UniqueID() const {
    return WithAssignment(*this, [](PlanData&, AssignmentData& a) { return a.uid; });
}
int32_t Assignment::TaskID() const {
    return WithAssignment(*this, [](PlanData& p, AssignmentData& a) { return TaskId(p, *a.task); });
}
int32_t Assignment::TaskUniqueID() const {
    return WithAssignment(*this, [](PlanData&, AssignmentData& a) { return a.task->uid; });
}
std::string Assignment::TaskName() const {
    return WithAssignment(*this, [](PlanData&, AssignmentData& a) { return a.task->name; });
}
int32_t Assignment::ResourceID() const {
    return WithAssignment(*this,
                          [](PlanData&, AssignmentData& a) { return a.resource ? a.resource->id : 0; });
}
int32_t Assignment::ResourceUniqueID() const {
    return WithAssignment(*this,
                          [](PlanData&, AssignmentData& a) { return a.resource ? a.resource->uid : 0; });
}
// An assignment with no resource gives a default-constructed Resource handle, matching the 0 of
// ResourceID and ResourceUniqueID and the "" of ResourceName.
platform::msproject::Resource Assignment::Resource() const {
    return WithAssignment(*this, [](PlanData&, AssignmentData& a) {
        return a.resource ? MakeHandle<platform::msproject::Resource>(a.resource)
                          : platform::msproject::Resource();
    });
}
std::string Assignment::ResourceName() const {
    return WithAssignment(*this,
                          [](PlanData&, AssignmentData& a) { return a.resource ? a.resource->name : ""; });
}
// Writes go through the field table's setter rather than assigning the member, unlike the matching
// getters, so conversion and plan updates stay in one place.
void Assignment::SetResourceName(const std::string& v) {
    SetNamed(*this, "ResourceName", v);
}
double Assignment::Units() const {
    return WithAssignment(*this, [](PlanData&, AssignmentData& a) { return a.units; });
}
void Assignment::SetUnits(const Variant& v) {
    SetNamed(*this, "Units", v);
}
double Assignment::Work() const {
    return WithAssignment(*this, [](PlanData&, AssignmentData& a) { return a.work; });
}
void Assignment::SetWork(const Variant& v) {
    SetNamed(*this, "Work", v);
}
double Assignment::ActualWork() const {
    return WithAssignment(*this, [](PlanData&, AssignmentData& a) { return a.actualWork; });
}
void Assignment::SetActualWork(const Variant& v) {
    SetNamed(*this, "ActualWork", v);
}
double Assignment::PercentWorkComplete() const {
    return WithAssignment(*this, [](PlanData&, AssignmentData& a) { return a.percentWorkComplete; });
}
void Assignment::SetPercentWorkComplete(double v) {
    SetNamed(*this, "PercentWorkComplete", v);
}
double Assignment::Cost() const {
    return AsDouble(GetNamed(*this, "Cost"));
}
void Assignment::SetCost(double v) {
    SetNamed(*this, "Cost", v);
}
// Start and Finish are read through the field getter and converted to a Date, not taken from a
// stored member.
Date Assignment::Start() const {
    return WithAssignment(*this, [](PlanData& p, AssignmentData& a) {
        return automation::strict::ToDate(
            GetAssignmentField(p, a, *LookupField(FieldRef::AssignmentField, "Start")));
    });
}
void Assignment::SetStart(const Date& v) {
    SetNamed(*this, "Start", v);
}
Date Assignment::Finish() const {
    return WithAssignment(*this, [](PlanData& p, AssignmentData& a) {
        return automation::strict::ToDate(
            GetAssignmentField(p, a, *LookupField(FieldRef::AssignmentField, "Finish")));
    });
}
void Assignment::SetFinish(const Date& v) {
    SetNamed(*this, "Finish", v);
}
// Returned as the field getter's Variant as is, with no Date conversion, unlike Start and Finish.
Variant Assignment::ActualStart() const {
    return GetNamed(*this, "ActualStart");
}
void Assignment::SetActualStart(const Variant& v) {
    SetNamed(*this, "ActualStart", v);
}
Variant Assignment::ActualFinish() const {
    return GetNamed(*this, "ActualFinish");
}
void Assignment::SetActualFinish(const Variant& v) {
    SetNamed(*this, "ActualFinish", v);
}
std::string Assignment::Notes() const {
    return WithAssignment(*this, [](PlanData&, AssignmentData& a) { return a.notes; });
}
void Assignment::SetNotes(const std::string& v) {
    SetNamed(*this, "Notes", v);
}

// n counts from 1 and is checked against 30 before text[n - 1] is read, so Text(1) reads the first
// slot.
std::string Assignment::Text(int n) const {
    return WithAssignment(*this, [&](PlanData&, AssignmentData& a) {
        CheckFieldIndex(n, 30);
        return a.f.text[n - 1];
    });
}
void Assignment::SetText(int n, const std::string& v) {
    WithAssignment(*this, [&](PlanData& p, AssignmentData& a) {
        CheckFieldIndex(n, 30);
        // The field name is built from n, so SetText(4, "x") writes through the field "Text4"
        // after the same index check as the getter.
        SetAssignmentField(p, a, *LookupField(FieldRef::AssignmentField, "Text" + std::to_string(n)),
                           Variant(v));
    });
}
bool Assignment::Flag(int n) const {
    return WithAssignment(*this, [&](PlanData&, AssignmentData& a) {
        // Flag and Number check against 20 and the date fields against 10; each getter reads slot
        // n - 1 of its array.
        CheckFieldIndex(n, 20);
        return a.f.flag[n - 1];
    });
}
void Assignment::SetFlag(int n, bool v) {
    WithAssignment(*this, [&](PlanData& p, AssignmentData& a) {
        CheckFieldIndex(n, 20);
        SetAssignmentField(p, a, *LookupField(FieldRef::AssignmentField, "Flag" + std::to_string(n)),
                           Variant(v));
    });
}
double Assignment::Number(int n) const {
    return WithAssignment(*this, [&](PlanData&, AssignmentData& a) {
        CheckFieldIndex(n, 20);
        return a.f.number[n - 1];
    });
}
void Assignment::SetNumber(int n, double v) {
    WithAssignment(*this, [&](PlanData& p, AssignmentData& a) {
        CheckFieldIndex(n, 20);
        SetAssignmentField(p, a, *LookupField(FieldRef::AssignmentField, "Number" + std::to_string(n)),
                           Variant(v));
    });
}
Variant Assignment::DateField(int n) const {
    return WithAssignment(*this, [&](PlanData&, AssignmentData& a) {
        CheckFieldIndex(n, 10);
        return MaybeDateValue(a.f.date[n - 1]);
    });
}
void Assignment::SetDateField(int n, const Variant& v) {
    WithAssignment(*this, [&](PlanData& p, AssignmentData& a) {
        CheckFieldIndex(n, 10);
        SetAssignmentField(p, a, *LookupField(FieldRef::AssignmentField, "Date" + std::to_string(n)), v);
    });
}

Variant Assignment::GetField(std::string_view name) const {
    return WithAssignment(*this, [&](PlanData& p, AssignmentData& a) {
        auto f = LookupField(FieldRef::AssignmentField, name);
        // Unlike GetNamed, an unknown name fails with kAppError naming the field instead of
        // dereferencing an empty lookup.
        if (!f) Fail(kAppError, "The field \"" + std::string(name) + "\" is not valid for assignments.");
        return GetAssignmentField(p, a, *f);
    });
}
void Assignment::SetField(std::string_view name, const Variant& v) {
    WithAssignment(*this, [&](PlanData& p, AssignmentData& a) {
        auto f = LookupField(FieldRef::AssignmentField, name);
        if (!f) Fail(kAppError, "The field \"" + std::string(name) + "\" is not valid for assignments.");
        SetAssignmentField(p, a, *f, v);
    });
}

// The entry is found in the task's list by comparing addresses. When no entry matches, the list is
// left as it is, but the assignment is still marked deleted and the plan touched.
void Assignment::Delete() {
    WithAssignment(*this, [](PlanData& p, AssignmentData& a) {
        AssignmentList& list = a.task->assignments;
        const auto at = std::find_if(list.begin(), list.end(),
                                     [&](const std::shared_ptr<AssignmentData>& x) { return x.get() == &a; });
        if (at != list.end()) list.erase(at);
        a.deleted = true;
        p.Touch();
    });
}

// ---------------------------------------------------------------- a task's assignments

namespace {

// Resolves an Assignments handle to its task and passes f that task's plan and the task; no
// deleted check is made here.
template <class F> auto WithTaskOf(const Assignments& h, F&& f) {
    return Guard([&] {
        auto& t = Live(h);
        return f(PlanOf(t.plan), t);
    });
}

} // namespace

int32_t Assignments::Count() const {
    return WithTaskOf(*this,
                      [](PlanData&, TaskData& t) { return static_cast<int32_t>(t.assignments.size()); });
}
// Index counts from 1: with three assignments, 1 to 3 are valid, and 0 or 4 fail with kAppError.
Assignment Assignments::Item(int32_t index) const {
    return WithTaskOf(*this, [&](PlanData&, TaskData& t) {
        if (index < 1 || index > static_cast<int32_t>(t.assignments.size()))
            Fail(kAppError, "The argument value is not valid.");
        return MakeHandle<Assignment>(t.assignments[index - 1]);
    });
}
// Assignment to the project summary task (level 0) is refused. ResourceID must lie in 1 to the
// resource list's size and its slot must hold a resource. A resource already on the task is
// refused, so a task never lists the same resource twice.
Assignment Assignments::Add(int32_t ResourceID, const Variant& Units) {
    return WithTaskOf(*this, [&](PlanData& p, TaskData& t) {
        if (t.level == 0) Fail(kAppError, "Resources cannot be assigned to the project summary task.");
        if (ResourceID < 1 || ResourceID > static_cast<int32_t>(p.resources.size()) ||
            !p.resources[ResourceID - 1])
            Fail(kAppError, "There is no resource with the ID " + std::to_string(ResourceID) + ".");
        auto r = p.resources[ResourceID - 1];
        for (const auto& a : t.assignments)
            if (a->resource == r) Fail(kAppError, "The resource is already assigned to this task.");
        auto a = std::make_shared<AssignmentData>();
        // Takes the plan's next assignment uid and advances it: a counter at 7 gives this
        // assignment 7 and leaves 8.
        a->uid = p.nextAssignmentUid++;
        a->task = &t;
        a->resource = r;
        // Units are set only when given, through the field setter. This happens before the
        // push_back, so a failing Units value leaves the task's list unchanged.
        if (!Units.IsEmpty())
            SetAssignmentField(p, *a, *LookupField(FieldRef::AssignmentField, "Units"), Units);
        t.assignments.push_back(a);
        p.Touch();
        return MakeHandle<Assignment>(a);
    });
}
// The handles are copied at the time of the call, so a later Add or Delete does not change the
// returned vector.
std::vector<Assignment> Assignments::Snapshot() const {
    return WithTaskOf(*this, [](PlanData&, TaskData& t) {
        std::vector<Assignment> out;
        for (const auto& a : t.assignments)
            out.push_back(MakeHandle<Assignment>(a));
        return out;
    });
}

} // namespace platform::msproject
