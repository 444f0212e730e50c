/*
 * Implements the Resource handle and the plan's Resources collection over shared plan data. Each
 * member runs its body inside Guard, with Live resolving a Resource handle to its ResourceData and
 * PlanOf to the plan that owns it. Getters read ResourceData fields directly, while every Resource
 * setter writes by field name through SetResourceField, so the plan's field code applies its own
 * checks. Resources keeps rows in p.resources in list order, 1-based for callers. Add and
 * Resource::Delete report the slot they changed through ResourcesChanged and then call Touch.
 * Deleting a resource also takes its assignments off every task.
 */
#include "platform/msproject/Resource.h"

#include "platform/msproject/Assignment.h"
#include "platform/msproject/Model.h"

namespace platform::msproject {

using namespace detail;
using automation::Variant;

namespace {

// Live resolves the handle and PlanOf the plan it belongs to; `f` gets both, and its result is
// returned through Guard.
template <class F> auto WithResource(const Resource& h, F&& f) {
    return Guard([&] {
        auto& r = Live(h);
        return f(PlanOf(r.plan), r);
    });
}

// Writes one field by a fixed name through SetResourceField. LookupField's result is dereferenced
// without a check, so every name passed here must be a resource field; GetField and SetField check
// the names they are given.
void SetNamed(const Resource& h, std::string_view name, const Variant& v) {
    WithResource(h, [&](PlanData& p, ResourceData& r) {
        SetResourceField(p, r, *LookupField(FieldRef::ResourceField, name), v);
    });
}

// An empty shared_ptr, such as a null entry of p.resources, becomes an empty Resource handle.
Resource Wrap(const std::shared_ptr<ResourceData>& r) {
    return r ? MakeHandle<Resource>(r) : Resource();
}

} // namespace

int32_t Resource::Id() const {
    return WithResource(*this, [](PlanData&, ResourceData& r) { return r.id; });
}
int32_t Resource::UniqueID() const {
    return WithResource(*this, [](PlanData&, ResourceData& r) { return r.uid; });
}
std::string Resource::Name() const {
    return WithResource(*this, [](PlanData&, ResourceData& r) { return r.name; });
}
void Resource::SetName(const std::string& v) {
    // Goes through the field table like every setter here, not a plain write to r.name; the
    // ResourceNames tests find the new name with Resources::Item straight after.
    SetNamed(*this, "Name", v);
}
std::string Resource::Initials() const {
    return WithResource(*this, [](PlanData&, ResourceData& r) { return r.initials; });
}
void Resource::SetInitials(const std::string& v) {
    SetNamed(*this, "Initials", v);
}
std::string Resource::Group() const {
    return WithResource(*this, [](PlanData&, ResourceData& r) { return r.group; });
}
void Resource::SetGroup(const std::string& v) {
    SetNamed(*this, "Group", v);
}
std::string Resource::EMailAddress() const {
    return WithResource(*this, [](PlanData&, ResourceData& r) { return r.emailAddress; });
}
void Resource::SetEMailAddress(const std::string& v) {
    SetNamed(*this, "EMailAddress", v);
}
double Resource::MaxUnits() const {
    return WithResource(*this, [](PlanData&, ResourceData& r) { return r.maxUnits; });
}
void Resource::SetMaxUnits(double v) {
    SetNamed(*this, "MaxUnits", v);
}
double Resource::StandardRate() const {
    return WithResource(*this, [](PlanData&, ResourceData& r) { return r.standardRate; });
}
void Resource::SetStandardRate(double v) {
    SetNamed(*this, "StandardRate", v);
}
double Resource::OvertimeRate() const {
    return WithResource(*this, [](PlanData&, ResourceData& r) { return r.overtimeRate; });
}
void Resource::SetOvertimeRate(double v) {
    SetNamed(*this, "OvertimeRate", v);
}
double Resource::CostPerUse() const {
    return WithResource(*this, [](PlanData&, ResourceData& r) { return r.costPerUse; });
}
void Resource::SetCostPerUse(double v) {
    SetNamed(*this, "CostPerUse", v);
}
int32_t Resource::AccrueAt() const {
    return WithResource(*this, [](PlanData&, ResourceData& r) { return r.accrueAt; });
}
void Resource::SetAccrueAt(int32_t v) {
    SetNamed(*this, "AccrueAt", v);
}
int32_t Resource::Type() const {
    return WithResource(*this, [](PlanData&, ResourceData& r) { return r.type; });
}
void Resource::SetType(int32_t v) {
    SetNamed(*this, "Type", v);
}
std::string Resource::BaseCalendar() const {
    return WithResource(*this, [](PlanData&, ResourceData& r) { return r.baseCalendar; });
}
void Resource::SetBaseCalendar(const std::string& v) {
    SetNamed(*this, "BaseCalendar", v);
}

// Custom fields are numbered from 1: CheckFieldIndex(n, 30) runs before the read, which takes
// entry n - 1, so Text(2) reads r.f.text[1].
std::string Resource::Text(int n) const {
    return WithResource(*this, [&](PlanData&, ResourceData& r) {
        CheckFieldIndex(n, 30);
        return r.f.text[n - 1];
    });
}
void Resource::SetText(int n, const std::string& v) {
    WithResource(*this, [&](PlanData& p, ResourceData& r) {
        CheckFieldIndex(n, 30);
        // The field name is built from n, so SetText(2, v) writes the field looked up as "Text2".
        SetResourceField(p, r, *LookupField(FieldRef::ResourceField, "Text" + std::to_string(n)), Variant(v));
    });
}
bool Resource::Flag(int n) const {
    return WithResource(*this, [&](PlanData&, ResourceData& r) {
        CheckFieldIndex(n, 20);
        return r.f.flag[n - 1];
    });
}
void Resource::SetFlag(int n, bool v) {
    WithResource(*this, [&](PlanData& p, ResourceData& r) {
        CheckFieldIndex(n, 20);
        SetResourceField(p, r, *LookupField(FieldRef::ResourceField, "Flag" + std::to_string(n)), v);
    });
}
double Resource::Number(int n) const {
    return WithResource(*this, [&](PlanData&, ResourceData& r) {
        CheckFieldIndex(n, 20);
        return r.f.number[n - 1];
    });
}
void Resource::SetNumber(int n, double v) {
    WithResource(*this, [&](PlanData& p, ResourceData& r) {
        CheckFieldIndex(n, 20);
        SetResourceField(p, r, *LookupField(FieldRef::ResourceField, "Number" + std::to_string(n)), v);
    });
}
Variant Resource::DateField(int n) const {
    return WithResource(*this, [&](PlanData&, ResourceData& r) {
        CheckFieldIndex(n, 10);
        return MaybeDateValue(r.f.date[n - 1]);
    });
}
void Resource::SetDateField(int n, const Variant& v) {
    WithResource(*this, [&](PlanData& p, ResourceData& r) {
        CheckFieldIndex(n, 10);
        SetResourceField(p, r, *LookupField(FieldRef::ResourceField, "Date" + std::to_string(n)), v);
    });
}

// The tests reach "Max Units" and "text2" here as well as the spellings the setters use. A name
// with no field ends in Fail.
Variant Resource::GetField(std::string_view name) const {
    return WithResource(*this, [&](PlanData&, ResourceData& r) {
        auto f = LookupField(FieldRef::ResourceField, name);
        if (!f) Fail(kAppError, "The field \"" + std::string(name) + "\" is not valid for resources.");
        return GetResourceField(r, *f);
    });
}
void Resource::SetField(std::string_view name, const Variant& v) {
    WithResource(*this, [&](PlanData& p, ResourceData& r) {
        auto f = LookupField(FieldRef::ResourceField, name);
        if (!f) Fail(kAppError, "The field \"" + std::string(name) + "\" is not valid for resources.");
        SetResourceField(p, r, *f, v);
    });
}

// Scans every task in plan order, and each task's assignments in their own order, keeping those
// whose resource is this one; null task entries are skipped. The cost grows with all assignments
// of the plan, not only this resource's.
List<Assignment> Resource::Assignments() const {
    return WithResource(*this, [](PlanData& p, ResourceData& r) {
        std::vector<Assignment> out;
        for (const auto& t : p.tasks)
            if (t)
                for (const auto& a : t->assignments)
                    if (a->resource.get() == &r) out.push_back(MakeHandle<Assignment>(a));
        return List<Assignment>(std::move(out));
    });
}

// Order: the assignments go first, each marked deleted as it is erased, so that no task keeps one
// that points at the removed resource. The resource then leaves p.resources, and only after that
// is r marked deleted and the plan touched.
void Resource::Delete() {
    WithResource(*this, [](PlanData& p, ResourceData& r) {
        for (const auto& t : p.tasks)
            if (t)
                t->assignments.EraseIf([&](const std::shared_ptr<AssignmentData>& a) {
                    if (a->resource.get() != &r) return false;
                    a->deleted = true;
                    return true;
                });
        // The resource is found by address; the loop stops at the first match and passes its slot
        // to ResourcesChanged.
        for (size_t i = 0; i < p.resources.size(); ++i)
            if (p.resources[i].get() == &r) {
                p.resources.erase(p.resources.begin() + static_cast<long>(i));
                p.ResourcesChanged(i);
                break;
            }
        r.deleted = true;
        p.Touch();
    });
}

// Counts every entry of p.resources, null ones included.
int32_t Resources::Count() const {
    return Guard([&] { return static_cast<int32_t>(LivePlan(*this).resources.size()); });
}
// index is 1-based, so Item(1) is p.resources[0], and 0 or anything past the end fails. Each call
// adds one to the application's resourceRowsRead when the plan has an application.
Resource Resources::Item(int32_t index) const {
    return Guard([&] {
        auto& p = LivePlan(*this);
        if (index < 1 || index > static_cast<int32_t>(p.resources.size()))
            Fail(kAppError, "The argument value is not valid.");
        if (p.app) ++p.app->resourceRowsRead;
        return Wrap(p.resources[index - 1]);
    });
}
// ResourceByName gives the first resource in list order whose name matches with letter case
// ignored, as the ResourceNames tests show. A name with no match fails.
Resource Resources::Item(std::string_view name) const {
    return Guard([&] {
        auto r = LivePlan(*this).ResourceByName(name);
        if (!r) Fail(kAppError, "There is no resource \"" + std::string(name) + "\".");
        return Wrap(r);
    });
}
// Linear scan that skips null entries; when no resource has uid, the call ends in Fail.
Resource Resources::UniqueID(int32_t uid) const {
    return Guard([&] {
        for (const auto& r : LivePlan(*this).resources)
            if (r && r->uid == uid) return Wrap(r);
        Fail(kAppError, "The argument value is not valid.");
    });
}
// Before is 1-based and optional. With 3 resources, Before 1 inserts at slot 0, Before 4 or 10
// appends at slot 3, and Before 0 fails. Names are not checked here, so two resources may share
// one.
Resource Resources::Add(const std::string& Name, std::optional<int32_t> Before) {
    return Guard([&] {
        auto& p = LivePlan(*this);
        if (Before && *Before < 1) Fail(kAppError, "The argument value is not valid.");
        auto r = std::make_shared<ResourceData>();
        r->plan = p.weak_from_this();
        // Each Add takes the next value of the plan's counter for the new unique ID.
        r->uid = p.nextResourceUid++;
        r->name = Name;
        size_t slot =
            Before && static_cast<size_t>(*Before) <= p.resources.size() ? *Before - 1 : p.resources.size();
        p.resources.insert(p.resources.begin() + static_cast<long>(slot), r);
        p.ResourcesChanged(slot, 1);
        p.Touch();
        return Wrap(r);
    });
}
// Makes handles for the rows present now, so a caller may delete while walking them. Every row
// taken counts towards resourceRowsRead.
std::vector<Resource> Resources::Snapshot() const {
    return Guard([&] {
        std::vector<Resource> out;
        auto& p = LivePlan(*this);
        for (const auto& r : p.resources)
            out.push_back(Wrap(r));
        if (p.app) p.app->resourceRowsRead += static_cast<int64_t>(out.size());
        return out;
    });
}

} // namespace platform::msproject
