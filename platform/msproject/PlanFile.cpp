// The stored forms of a plan (".mpp") and of the global template ("GLOBAL.MPT"): JSON documents of
// our own format. Dates are automation date numbers; a missing date is "NA"; fields at their default
// value are left out so that large plans stay small.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <variant>

#include "platform/msproject/Model.h"
#include "platform/os/JsonNesting.h"
#include "platform/os/KovaHome.h"

namespace platform::msproject::detail {

using nlohmann::json;

namespace {

// The value of "format" that marks a plan file; DeserializePlan refuses a document whose "format"
// is anything else.
constexpr const char* kPlanFormat = "kova-msproject-plan";
// The value of "format" that marks a global template; DeserializeGlobal refuses any other.
constexpr const char* kGlobalFormat = "kova-msproject-global";
// Written as "formatVersion" in both kinds of file. A plan of a higher version gets its own
// message and is not read; a global template of a higher version is refused.
constexpr int kFormatVersion = 1;

} // namespace

// Members of a read object that no Place names. Unknown fills it, and PutBack puts its members
// back when the object is written again, so a later program's keys come through a save by this
// one.
struct UnknownKeys {
    json keys = json::object(); // the object's members this program does not know
    // Of each numbered field list ("text", "flag", ...) the members past the numbers this program has.
    std::map<std::string, json, std::less<>> inFields;
};

namespace {

// The keys this program reads and writes at one place of a plan file. The value of a numbered key is an
// object of the fields "1" to the highest number this program has; other members of it are not known.
using Numbered = std::vector<std::pair<std::string_view, size_t>>; // a key and its highest number
// MakePlace builds every Place so that `keys` is sorted, which the binary search in Unknown relies
// on.
struct Place {
    std::vector<std::string_view> keys; // in byte order, the numbered ones among them
    // Each of these keys is also in `keys`, so the list's own key is never kept as unknown; only
    // odd members inside it are.
    Numbered numbered;
};
// Appends the numbered keys to the plain ones and sorts them all. For example, kAssignmentPlace's
// twelve keys plus "text", "flag", "number" and "date" give sixteen sorted keys.
Place MakePlace(std::initializer_list<std::string_view> keys, Numbered numbered = {}) {
    Place place{keys, std::move(numbered)};
    for (const auto& [key, highest] : place.numbered)
        place.keys.push_back(key);
    std::sort(place.keys.begin(), place.keys.end());
    return place;
}

// Whether `key` names field 1..highest as this program writes it: no sign, blank or leading zero.
bool IsFieldNumber(std::string_view key, size_t highest) {
    // Left at 0 when the parse fails, and then the error test refuses it anyway.
    size_t n = 0;
    // from_chars takes neither a leading blank nor a sign, so " 3" and "+3" fail here. A parse
    // that stops early, as on "3a", fails the end test that follows.
    auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), n);
    // An empty key fails in from_chars before front() is looked at. The leading-zero test turns
    // "03" away, so it is kept as unknown rather than read into field 3 and written back as "3".
    // With highest 30, "30" passes and "31" does not.
    return error == std::errc() && end == key.data() + key.size() && key.front() != '0' && n >= 1 &&
           n <= highest;
}

// The length of a std::array member, so the lists below follow the sizes the model gives its
// fields.
template <class A> constexpr size_t kCount = std::tuple_size_v<A>;
// The four numbered lists that every FieldSet holds; tasks, assignments and resources each carry
// all of them.
const Numbered kFieldLists = {{"text", kCount<decltype(FieldSet::text)>},
                              {"flag", kCount<decltype(FieldSet::flag)>},
                              {"number", kCount<decltype(FieldSet::number)>},
                              {"date", kCount<decltype(FieldSet::date)>}};
// Takes `lists` by value, so the shared kFieldLists it is given stays as it is.
Numbered With(Numbered lists, const Numbered& more) {
    lists.insert(lists.end(), more.begin(), more.end());
    return lists;
}

// Tasks have two numbered date lists of their own besides those of a FieldSet.
const Numbered kTaskFieldLists = With(kFieldLists, {{"startN", kCount<decltype(TaskData::startN)>},
                                                    {"finishN", kCount<decltype(TaskData::finishN)>}});

// The top-level keys. Any other key at the top goes to unknownInFile and is written back by
// SerializePlan.
const Place kFilePlace = MakePlace(
    {"format", "formatVersion", "project", "calendars", "properties", "items", "resources", "tasks"});
// Every key SerializePlan writes into "project"; DeserializePlan reads the same set.
const Place kProjectPlace =
    MakePlace({"start", "calendar", "title", "author", "company", "currencySymbol", "honorConstraints",
               "defaultDurationUnits", "defaultWorkUnits", "hoursPerDay", "hoursPerWeek", "nextTaskUid",
               "nextResourceUid", "nextAssignmentUid", "currentView"});
// clang-format off
const Place kTaskPlace = MakePlace(
    {"actualFinish", "actualStart",   "actualWork",     "assignments",  "baselineCost",   "baselineDuration",
     "baselineFinish", "baselineStart", "baselineWork", "collapsed",    "constraintDate", "constraintType",
     "duration",     "fixedCost",     "fontBold",       "fontColor",    "fontItalic",     "level",
     "links",        "milestone",     "name",           "notes",        "percentComplete", "percentWorkComplete",
     "start",        "type",          "uid",            "work"},
    kTaskFieldLists);
// clang-format on
const Place kAssignmentPlace =
    MakePlace({"actualFinish", "actualStart", "actualWork", "cost", "finish", "notes", "percentWorkComplete",
               "resource", "start", "uid", "units", "work"},
              kFieldLists);
// The keys WriteResourceFields may write, together with the four FieldSet lists.
const Place kResourcePlace =
    MakePlace({"accrueAt", "baseCalendar", "costPerUse", "emailAddress", "group", "initials", "maxUnits",
               "name", "overtimeRate", "standardRate", "type", "uid"},
              kFieldLists);
// Each of the places below is handed to Unknown where an object of that kind is read, so its list
// must hold every key the matching writer puts out.
const Place kLinkPlace = MakePlace({"lag", "type", "uid"});
const Place kCalendarPlace = MakePlace({"name", "week", "exceptions"});
const Place kDayPlace = MakePlace({"working", "shifts"});
const Place kExceptionPlace = MakePlace({"day", "working", "shifts"});
const Place kPropertyPlace = MakePlace({"name", "type", "value"});
// The members of "items". Views, tables and the other lists are each read by ItemsFromJson with
// places of their own.
const Place kItemsPlace = MakePlace({"views", "tables", "filters", "commandBars", "vbProject"});
const Place kViewPlace = MakePlace({"name", "task", "table", "filter"});
const Place kTablePlace = MakePlace({"name", "task", "fields"});
const Place kFilterPlace = MakePlace({"name", "task", "criteria"});
const Place kCriterionPlace = MakePlace({"field", "test", "value"});
const Place kBarPlace = MakePlace({"name", "type", "visible", "builtIn", "controls"});
// "controls" is listed because controls nest: a control's own children are known, not kept.
const Place kControlPlace = MakePlace({"type", "id", "caption", "onAction", "tag", "parameter", "enabled",
                                       "beginGroup", "visible", "builtIn", "controls"});
const Place kVbProjectPlace = MakePlace({"name", "components", "references"});
const Place kComponentPlace = MakePlace({"name", "type", "lines"});
const Place kReferencePlace = MakePlace({"name", "fullPath", "description", "builtIn"});

// What `object` holds that is not known at `place`, or null when there is nothing.
KeptUnknown Unknown(const json& object, const Place& place) {
    // A value that is not an object has no members to keep. A malformed row then fails when its
    // fields are read.
    if (!object.is_object()) return nullptr;
    // Stays null until the first unknown member is found, so rows with nothing to keep allocate
    // nothing. The null result also lets WriteKeeping take its direct path.
    std::shared_ptr<UnknownKeys> kept;
    auto keep = [&]() -> UnknownKeys& {
        if (!kept) kept = std::make_shared<UnknownKeys>();
        return *kept;
    };
    // Each member not in place.keys is copied whole, with its nested value.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!std::binary_search(place.keys.begin(), place.keys.end(), std::string_view(it.key())))
            keep().keys[it.key()] = *it;
    // Inside each numbered list present, a member that is not a field number of it (such as "0",
    // "03", "31" of a 30-field list, or "note") is kept under the list's name.
    for (const auto& [list, highest] : place.numbered) {
        auto fields = object.find(list);
        // A list that is missing or not an object is passed over here; ReadNumbered meets it when
        // the row is read.
        if (fields == object.end() || !fields->is_object()) continue;
        for (auto it = fields->begin(); it != fields->end(); ++it)
            if (!IsFieldNumber(it.key(), highest)) {
                // This reference into inFields shadows the outer `kept`. operator[] creates the
                // entry as null on first use, hence the object assigned next.
                auto& kept = keep().inFields[std::string(list)];
                if (kept.is_null()) kept = json::object();
                kept[it.key()] = *it;
            }
    }
    // Null when nothing unknown was found.
    return kept;
}

// A kept value in a tree about to be written: its text, written compactly where it stands (a value
// nested many levels in would take one line and one more blank of indent a level as the library
// writes it).
constexpr uint8_t kKeptText = 0x4b;
// Wraps the compact text of a kept value in a binary value tagged kKeptText. Only Print writes
// such a value back as text, so a tree holding Kept values must be written with Printed.
json Kept(const json& value) {
    // Compact, as in {"a":[1,2]}, whatever the depth it is put back at.
    const std::string text = value.dump();
    return json::binary(json::binary_t::container_type(text.begin(), text.end()), kKeptText);
}

// Puts what was kept of an object back among the members this program wrote of it. The members of an
// object are held in byte order, so that they come where they stood.
void PutBack(json& object, const KeptUnknown& kept) {
    // Nothing was kept, so the object stays as written.
    if (!kept) return;
    // The object's members are held in byte order, so each key lands where it sorts. Known keys
    // are never in `keys`, so nothing written is replaced.
    for (const auto& [key, value] : kept->keys.items())
        object[key] = Kept(value);
    // The list may be absent here because PutNumbered left it out when no field of it was set.
    for (const auto& [list, members] : kept->inFields) {
        json& fields = object[list];
        if (!fields.is_object()) fields = json::object(); // no field of the list set now
        for (const auto& [key, value] : members.items())
            fields[key] = Kept(value);
    }
}

// A tree as the JSON library writes it with one blank of indent a level, `depth` levels in, and the kept
// values in it as they were kept. The trees written are the program's own, a few levels deep.
void Print(std::string& out, const json& value, size_t depth) {
    // Follows the layout of dump(1). Each member goes on its own line, depth + 1 blanks in, and
    // the closing bracket goes on its own line at `depth`. For example, {"a":[1]} at depth 0 gives
    // "{\n \"a\": [\n  1\n ]\n}".
    const bool object = value.is_object();
    // A Kept value: its text is spliced in as it stands.
    if (value.is_binary()) {
        const auto& text = value.get_binary();
        out.append(text.begin(), text.end());
    } else if ((!object && !value.is_array()) || value.empty()) {
        out += value.dump();
    } else {
        out += object ? '{' : '[';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            out += first ? "\n" : ",\n";
            first = false;
            out.append(depth + 1, ' ');
            if (object) {
                // The key goes through dump so that quotes and control characters in it are
                // escaped.
                out += json(it.key()).dump();
                out += ": ";
            }
            Print(out, *it, depth + 1);
        }
        out += '\n';
        out.append(depth, ' ');
        out += object ? '}' : ']';
    }
}
// WriteKeeping passes a depth above 0 so that a row printed here is indented like the rows around
// it.
std::string Printed(const json& value, size_t depth = 0) {
    std::string out;
    Print(out, value, depth);
    return out;
}

// The plan's nesting that the program reads: far more than it writes itself (a command bar's controls
// nest a level or two), few enough that reading and writing stay well inside the program's stack.
constexpr size_t kDeepestNesting = 100;

// Where in a plan file a path from the document down is, as the messages name it: the row and the field
// of it, as in `task 3, assignment 1, field "risk"`.
std::string PlaceInFile(const std::vector<std::variant<std::string, size_t>>& path) {
    // Maps the top-level row lists to the names the messages give their rows.
    static const std::map<std::string, std::string, std::less<>> rows = {{"tasks", "task"},
                                                                         {"resources", "resource"},
                                                                         {"calendars", "calendar"},
                                                                         {"properties", "document property"}};
    // Each lambda gives null past the end of the path or for a step of the other kind, so the
    // tests below chain without bounds checks.
    const auto key = [&](size_t i) { return i < path.size() ? std::get_if<std::string>(&path[i]) : nullptr; };
    const auto number = [&](size_t i) { return i < path.size() ? std::get_if<size_t>(&path[i]) : nullptr; };
    std::string where = "the file";
    size_t field = 0; // the step that names the field
    // Path steps count from 0, hence the + 1. For example, ["tasks", 2, "assignments", 0, "risk"]
    // gives the example above.
    if (key(0) && rows.count(*key(0)) && number(1)) {
        where = rows.find(*key(0))->second + " " + std::to_string(*number(1) + 1);
        field = 2;
        // Only tasks hold assignments, so no other row gets a second number.
        if (*key(0) == "tasks" && key(2) && *key(2) == "assignments" && number(3)) {
            where += ", assignment " + std::to_string(*number(3) + 1);
            field = 4;
        }
    } else if (key(0) && *key(0) == "project") {
        where = "the project";
        field = 1;
    } else if (key(0) && *key(0) == "items") {
        where = "the views, tables and filters";
        field = 1;
    }
    // When the step at `field` is not a key (an index, or past the end), no field is named. For
    // example, ["calendars", 0, "week", 3] gives `calendar 1, field "week"`.
    return key(field) ? where + ", field \"" + *key(field) + "\"" : where;
}

// Refuses a text nested past kDeepestNesting, naming where.
template <class Refuse> void CheckNesting(const std::string& text, Refuse refuse) {
    // Runs on the raw text before it is parsed, so the recursive readers and writers here
    // (ControlFromJson, ControlToJson, Print) only meet trees that pass this check.
    if (auto deep = os::JsonNestedPast(text, kDeepestNesting))
        refuse(PlaceInFile(deep->path) + " is nested " + std::to_string(deep->depth) +
               " levels deep, more than the " + std::to_string(kDeepestNesting) + " this program reads");
}

// The member `key` of `j`, or an empty list (object) when there is none. (The library's value() returns a
// copy, made a level at a time.)
const json& Member(const json& j, const char* key, bool object = false) {
    // Static, because a default made here would not outlive the returned reference.
    static const json noList = json::array(), noObject = json::object();
    auto it = j.find(key);
    // ItemsFromJson is given an empty object for a missing "items"; the lists inside it default to
    // an empty array.
    return it != j.end() ? *it : object ? noObject : noList;
}

// A missing or null date reads as none. A value that is not a number throws type_error, which
// DeserializePlan reports as the part that cannot be read.
std::optional<Date> GetDate(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    return Date(it->get<double>());
}
// Leaves `out` unchanged when the key is missing or null. A field that PutIf left out at its
// default therefore reads back as the model's own starting value, so the defaults given to PutIf
// and the model's initial values must agree for a save and load to keep the value.
template <class T> void Get(const json& j, const char* key, T& out) {
    auto it = j.find(key);
    if (it != j.end() && !it->is_null()) out = it->get<T>();
}

// Slots whose key is absent keep their value. stoul cannot fail here, because IsFieldNumber has
// checked the key; "3" goes to out[2].
template <class A> void ReadNumbered(const json& j, const char* key, A& out, auto convert) {
    auto it = j.find(key);
    if (it == j.end()) return;
    for (auto& [k, v] : it->items())
        if (IsFieldNumber(k, out.size())) out[std::stoul(k) - 1] = convert(v); // the others are kept
}

void FieldsFromJson(const json& j, FieldSet& f) {
    ReadNumbered(j, "text", f.text, [](const json& v) { return v.get<std::string>(); });
    ReadNumbered(j, "flag", f.flag, [](const json& v) { return v.get<bool>(); });
    ReadNumbered(j, "number", f.number, [](const json& v) { return v.get<double>(); });
    // A date stored in a field reads as a present date.
    ReadNumbered(j, "date", f.date, [](const json& v) { return std::optional<Date>(Date(v.get<double>())); });
}

// Each shift is written as a two-element array of minutes, as in [480, 720]. CheckDay holds them
// within 0 to 24 * 60.
json DayToJson(const DayDef& d) {
    json shifts = json::array();
    for (const auto& s : d.shifts)
        shifts.push_back({s.from, s.to});
    return {{"working", d.working}, {"shifts", shifts}};
}
// at() throws when "working", "shifts" or either end of a shift is missing, and DeserializePlan
// reports it as the calendar that cannot be read.
DayDef DayFromJson(const json& j) {
    DayDef d;
    d.working = j.at("working").get<bool>();
    for (const auto& s : j.at("shifts"))
        d.shifts.push_back({s.at(0).get<int>(), s.at(1).get<int>()});
    return d;
}

// Every field of a control is written, whatever its value; only the child list is left out when
// empty.
json ControlToJson(const ControlData& c) {
    json j = {{"type", c.type},       {"id", c.id},
              {"caption", c.caption}, {"onAction", c.onAction},
              {"tag", c.tag},         {"parameter", c.parameter},
              {"enabled", c.enabled}, {"beginGroup", c.beginGroup},
              {"visible", c.visible}, {"builtIn", c.builtIn}};
    if (!c.controls.empty()) {
        json children = json::array();
        // Recursion follows the control tree, whose depth the nesting check bounds when the tree
        // comes from a file.
        for (const auto& x : c.controls)
            children.push_back(ControlToJson(*x));
        j["controls"] = children;
    }
    PutBack(j, c.unknown);
    return j;
}
// `parent` is null for a bar's top-level controls, and the caller sets their bar. Nested controls
// get their parent but not their bar here.
std::shared_ptr<ControlData> ControlFromJson(const json& j, const std::shared_ptr<ControlData>& parent) {
    auto c = std::make_shared<ControlData>();
    Get(j, "type", c->type);
    Get(j, "id", c->id);
    Get(j, "caption", c->caption);
    Get(j, "onAction", c->onAction);
    Get(j, "tag", c->tag);
    Get(j, "parameter", c->parameter);
    Get(j, "enabled", c->enabled);
    Get(j, "beginGroup", c->beginGroup);
    Get(j, "visible", c->visible);
    Get(j, "builtIn", c->builtIn);
    c->unknown = Unknown(j, kControlPlace);
    // Each child is given `c` as its parent as it is read.
    c->parent = parent;
    // A missing "controls" member means the control has no children.
    if (auto it = j.find("controls"); it != j.end())
        for (const auto& x : *it)
            c->controls.push_back(ControlFromJson(x, c));
    return c;
}

// Builds the whole tree, unlike the rows of a plan, since these lists stay small.
json ItemsToJson(const ItemStore& s) {
    // Each item as an object, with what was kept of it.
    auto put = [](json& list, json object, const KeptUnknown& kept) {
        PutBack(object, kept);
        list.push_back(std::move(object));
    };
    json views = json::array(), tables = json::array(), filters = json::array(), bars = json::array();
    for (const auto& v : s.views)
        put(views, {{"name", v.name}, {"task", v.task}, {"table", v.table}, {"filter", v.filter}}, v.unknown);
    for (const auto& t : s.tables)
        put(tables, {{"name", t.name}, {"task", t.task}, {"fields", t.fields}}, t.unknown);
    for (const auto& f : s.filters) {
        json criteria = json::array();
        for (const auto& c : f.criteria)
            put(criteria, {{"field", c.field}, {"test", c.test}, {"value", c.value}}, c.unknown);
        put(filters, {{"name", f.name}, {"task", f.task}, {"criteria", criteria}}, f.unknown);
    }
    for (const auto& b : s.commandBars) {
        // A bar marked deleted is not saved, so it is gone when the file is read again.
        if (b->deleted) continue;
        json controls = json::array();
        for (const auto& c : b->controls)
            controls.push_back(ControlToJson(*c));
        put(bars,
            {{"name", b->name},
             {"type", b->type},
             {"visible", b->visible},
             {"builtIn", b->builtIn},
             {"controls", controls}},
            b->unknown);
    }
    json components = json::array(), references = json::array();
    // s.vbProject is dereferenced without a test, so every ItemStore given here must hold one.
    for (const auto& c : s.vbProject->components)
        put(components, {{"name", c->name}, {"type", c->type}, {"lines", c->lines}}, c->unknown);
    for (const auto& r : s.vbProject->references)
        put(references,
            {{"name", r->name},
             {"fullPath", r->fullPath},
             {"description", r->description},
             {"builtIn", r->builtIn}},
            r->unknown);
    json vbProject = {{"name", s.vbProject->name}, {"components", components}, {"references", references}};
    PutBack(vbProject, s.vbProject->unknown);
    json items = {{"views", views},
                  {"tables", tables},
                  {"filters", filters},
                  {"commandBars", bars},
                  {"vbProject", vbProject}};
    // The kept members of "items" itself, beside the five lists.
    PutBack(items, s.unknown);
    return items;
}

// Item names are required through at(); the other members fall back to the defaults given to
// value(). value() throws type_error for a member of the wrong kind.
ItemStore ItemsFromJson(const json& j) {
    ItemStore s;
    s.unknown = Unknown(j, kItemsPlace);
    for (const auto& v : Member(j, "views"))
        s.views.push_back({v.at("name").get<std::string>(), v.value("task", true), v.value("table", ""),
                           v.value("filter", ""), Unknown(v, kViewPlace)});
    for (const auto& t : Member(j, "tables"))
        s.tables.push_back({t.at("name").get<std::string>(), t.value("task", true),
                            t.value("fields", std::vector<std::string>{}), Unknown(t, kTablePlace)});
    for (const auto& f : Member(j, "filters")) {
        // The filter is built first so that its criteria can be appended before it is stored.
        FilterDef d{f.at("name").get<std::string>(), f.value("task", true), {}, Unknown(f, kFilterPlace)};
        for (const auto& c : Member(f, "criteria"))
            d.criteria.push_back({c.value("field", ""), c.value("test", ""), c.value("value", ""),
                                  Unknown(c, kCriterionPlace)});
        s.filters.push_back(d);
    }
    // Unknown keys of a bar are read before its controls; the bar keeps neither its controls' kept
    // members nor its own known ones among them.
    for (const auto& b : Member(j, "commandBars")) {
        auto bar = std::make_shared<CommandBarData>();
        bar->name = b.at("name").get<std::string>();
        Get(b, "type", bar->type);
        Get(b, "visible", bar->visible);
        Get(b, "builtIn", bar->builtIn);
        bar->unknown = Unknown(b, kBarPlace);
        for (const auto& c : Member(b, "controls")) {
            bar->controls.push_back(ControlFromJson(c, nullptr));
            // Only the top-level controls get the bar; nested ones reach it through their parents.
            bar->controls.back()->bar = bar;
        }
        s.commandBars.push_back(bar);
    }
    // With no "vbProject" member, the ItemStore keeps the project it was constructed with.
    if (auto it = j.find("vbProject"); it != j.end()) {
        s.vbProject->name = it->value("name", "");
        s.vbProject->unknown = Unknown(*it, kVbProjectPlace);
        for (const auto& c : Member(*it, "components")) {
            auto comp = std::make_shared<ComponentData>();
            comp->name = c.value("name", "");
            // A component with no type reads as 1.
            comp->type = c.value("type", 1);
            comp->lines = c.value("lines", std::vector<std::string>{});
            comp->unknown = Unknown(c, kComponentPlace);
            s.vbProject->components.push_back(comp);
        }
        for (const auto& r : Member(*it, "references")) {
            auto ref = std::make_shared<ReferenceData>();
            ref->name = r.value("name", "");
            ref->fullPath = r.value("fullPath", "");
            ref->description = r.value("description", "");
            ref->builtIn = r.value("builtIn", false);
            ref->unknown = Unknown(r, kReferencePlace);
            s.vbProject->references.push_back(ref);
        }
    }
    return s;
}

// Converts the held value with the automation conversions according to the property's type. Type 3
// is stored as its date serial number, and any type not listed is stored as text.
json PropertyValue(const PropertyData& p) {
    using namespace automation;
    switch (p.type) {
    case 1: return CLng(p.value);
    case 2: return CBool(p.value);
    case 3: return CDate(p.value).Serial();
    case 5: return CDbl(p.value);
    default: return CStr(p.value);
    }
}

// The reverse of PropertyValue for the same types. A value of the wrong kind throws type_error,
// reported as the document properties that cannot be read.
Variant PropertyFromJson(int32_t type, const json& v) {
    switch (type) {
    case 1: return Variant(v.get<int32_t>());
    case 2: return Variant(v.get<bool>());
    case 3: return Variant(Date(v.get<double>()));
    case 5: return Variant(v.get<double>());
    default: return Variant(v.get<std::string>());
    }
}

// What the program refuses to read: a reason naming the row and the field.
struct Invalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool ScheduleDate(const Date& d) {
    return IsScheduleDate(d);
}
bool StoredDate(const Date& d) {
    return IsStoredDate(d);
}

// Uses the stream's default six significant digits, so 24.5 gives "24.5" and 1e300 gives "1e+300".
std::string Shown(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// An absent date passes; a present one must lie in the scheduling range.
void CheckScheduleDate(const std::string& where, const char* field, const std::optional<Date>& d) {
    if (d && !ScheduleDate(*d))
        throw Invalid(where + ": " + field + " " + ShownDate(*d) + " is outside the dates the program schedules " +
                      kScheduleDatesText);
}
// An absent date passes, and so does a zero date; any other must lie in the stored range.
void CheckStoredDate(const std::string& where, const std::string& field, const std::optional<Date>& d) {
    if (d && !d->IsZero() && !StoredDate(*d))
        throw Invalid(where + ": " + field + " " + ShownDate(*d) + " is not a valid date");
}
// Number fields must be finite as well as the dates being valid; the message counts fields from 1,
// as their keys do.
void CheckFieldDates(const std::string& where, const FieldSet& f) {
    for (size_t i = 0; i < f.date.size(); ++i)
        CheckStoredDate(where, "Date" + std::to_string(i + 1), f.date[i]);
    for (size_t i = 0; i < f.number.size(); ++i)
        if (!std::isfinite(f.number[i]))
            throw Invalid(where + ": Number" + std::to_string(i + 1) + " is not a number");
}

// Shifts must come in order and not overlap; one may start where the one before ends. For example,
// [[480, 720], [780, 1020]] passes, while [[480, 720], [700, 800]] fails because 700 < 720.
void CheckDay(const std::string& where, const DayDef& d) {
    int end = 0;
    for (const auto& s : d.shifts) {
        if (s.from < 0 || s.to > 24 * 60 || s.to <= s.from || s.from < end)
            throw Invalid(where + ": the shift " + std::to_string(s.from) + " to " + std::to_string(s.to) +
                          " must lie within the day, end after it starts and after the shift before it");
        end = s.to;
    }
}

// The row number counts from 1 and includes blank rows, so it matches the task's place in the
// file.
std::string TaskName(size_t row, const TaskData& t) {
    return "task " + std::to_string(row) + " (\"" + t.name + "\", unique id " + std::to_string(t.uid) + ")";
}

// Refuses a plan that the program could not have written: scheduling or saving it would hang,
// overflow or hand out an id twice.
void Validate(const PlanData& p) {
    // Each test below is written as !(in range), so a NaN fails it as well.
    CheckScheduleDate("the project", "Start", p.start);
    if (!(p.hoursPerDay > 0 && p.hoursPerDay <= 24))
        throw Invalid("the project: Hours per Day " + Shown(p.hoursPerDay) + " must be above 0 and at most 24");
    if (!(p.hoursPerWeek > 0 && p.hoursPerWeek <= 168))
        throw Invalid("the project: Hours per Week " + Shown(p.hoursPerWeek) +
                      " must be above 0 and at most 168");
    // Calendars are checked by name, not by row.
    for (const auto& c : p.calendars) {
        const std::string where = "calendar \"" + c->name + "\"";
        for (const auto& d : c->week)
            CheckDay(where, d);
        for (const auto& [day, d] : c->exceptions) {
            // An exception day is an integer day number, checked as a stored date.
            CheckStoredDate(where, "exception day", Date(static_cast<double>(day)));
            CheckDay(where, d);
        }
    }
    // With no rows, `highest` is 0 and next 1 passes. With unique ids 1, 4 and 7 in use, next must
    // be at least 8.
    auto checkNext = [](const char* what, int32_t next, int32_t highest) {
        if (next < 1 || next <= highest)
            throw Invalid(std::string("the project: the next ") + what + " unique id " + std::to_string(next) +
                          " must be above every one in use (" + std::to_string(highest) + ")");
    };
    // The set and the highest are reused for tasks after clearing, so resource and task unique ids
    // are checked separately and may repeat between the two.
    std::set<int32_t> uids;
    int32_t highest = 0;
    for (size_t i = 0; i < p.resources.size(); ++i) {
        const auto& r = p.resources[i];
        // Blank rows are skipped but still count in the row numbers.
        if (!r) continue;
        const std::string where = "resource " + std::to_string(i + 1) + " (\"" + r->name + "\", unique id " +
                                  std::to_string(r->uid) + ")";
        if (r->uid < 1) throw Invalid(where + ": the unique id must be 1 or more");
        if (!uids.insert(r->uid).second) throw Invalid(where + ": the unique id is used by another resource");
        highest = std::max(highest, r->uid);
        CheckFieldDates(where, r->f);
    }
    checkNext("resource", p.nextResourceUid, highest);

    uids.clear();
    highest = 0;
    std::set<int32_t> assignmentUids;
    int32_t highestAssignment = 0;
    // Only level 1 is allowed on the first task, and each task may go at most one level deeper
    // than the task above. Levels 1, 2, 3, 1, 2 pass; 1, 3 fails. Blank rows leave `above`
    // unchanged.
    int above = 0; // outline level of the row above, 0 for the first
    for (size_t i = 0; i < p.tasks.size(); ++i) {
        const auto& t = p.tasks[i];
        if (!t) continue;
        const std::string where = TaskName(i + 1, *t);
        if (t->uid < 1) throw Invalid(where + ": the unique id must be 1 or more");
        if (!uids.insert(t->uid).second) throw Invalid(where + ": the unique id is used by another task");
        highest = std::max(highest, t->uid);
        if (t->level < 1 || t->level > above + 1)
            throw Invalid(where + ": Outline Level " + std::to_string(t->level) + " must be from 1 to " +
                          std::to_string(above + 1));
        above = t->level;
        CheckScheduleDate(where, "Start", t->start);
        // A NaN duration fails this test too. The upper bound comes from LatestDuration for the
        // task's own start.
        if (!(t->duration >= 0 && t->duration <= LatestDuration(t->start)))
            throw Invalid(where + ": Duration " + Shown(t->duration) + " minutes is negative or ends after 2149");
        CheckScheduleDate(where, "Constraint Date", t->constraintDate);
        CheckScheduleDate(where, "Actual Start", t->actualStart);
        CheckScheduleDate(where, "Actual Finish", t->actualFinish);
        CheckStoredDate(where, "Baseline Start", t->baselineStart);
        CheckStoredDate(where, "Baseline Finish", t->baselineFinish);
        // The loop runs over startN's length for both lists.
        for (size_t n = 0; n < t->startN.size(); ++n) {
            CheckStoredDate(where, "Start" + std::to_string(n + 1), t->startN[n]);
            CheckStoredDate(where, "Finish" + std::to_string(n + 1), t->finishN[n]);
        }
        CheckFieldDates(where, t->f);
        // The assignment set lives outside the task loop, so assignment unique ids must differ
        // across the whole plan, not only within a task. The message names assignments by unique
        // id, not by position.
        for (const auto& a : t->assignments) {
            const std::string at = where + ", assignment " + std::to_string(a->uid);
            if (a->uid < 1) throw Invalid(at + ": the unique id must be 1 or more");
            if (!assignmentUids.insert(a->uid).second)
                throw Invalid(at + ": the unique id is used by another assignment");
            highestAssignment = std::max(highestAssignment, a->uid);
            CheckStoredDate(at, "Start", a->start);
            CheckStoredDate(at, "Finish", a->finish);
            CheckStoredDate(at, "Actual Start", a->actualStart);
            CheckStoredDate(at, "Actual Finish", a->actualFinish);
            CheckFieldDates(at, a->f);
        }
    }
    // Checked only after every task is seen, since the highest unique id may be on any row.
    checkNext("task", p.nextTaskUid, highest);
    checkNext("assignment", p.nextAssignmentUid, highestAssignment);
}

// nlohmann's "[json.exception.type_error.302] type must be ..." without its bracketed prefix.
std::string Reason(const std::exception& e) {
    // A message with no leading bracket, or with no "] " after it, comes back whole.
    std::string what = e.what();
    if (!what.empty() && what.front() == '[') {
        size_t close = what.find("] ");
        if (close != std::string::npos) what.erase(0, close + 2);
    }
    return what;
}

} // namespace

// Other dates (custom fields, baselines) may be any the automation date holds, or none.
bool IsScheduleDate(const Date& d) {
    // The bounds are computed once. A non-finite serial fails the first test, and the last minute,
    // 23:59 of the last day, is included.
    static const double first = Date::FromParts(1984, 1, 1).Serial();
    static const double last = Date::FromParts(2149, 12, 31, 23, 59, 0).Serial();
    return std::isfinite(d.Serial()) && d.Serial() >= first && d.Serial() <= last;
}
bool IsStoredDate(const Date& d) {
    // Years 100 to 9999, computed once; this is the wider range used for dates the program only
    // stores.
    static const double first = Date::FromParts(100, 1, 1).Serial();
    static const double last = Date::FromParts(9999, 12, 31, 23, 59, 59).Serial();
    return std::isfinite(d.Serial()) && d.Serial() >= first && d.Serial() <= last;
}
// At most every minute of every day up to the last date the program schedules.
double LatestDuration(const Date& start) {
    // The serial difference in days times 1440. A start exactly one day before that date allows
    // 1440 minutes; a later start gives a negative bound, which every duration fails.
    return (Date::FromParts(2149, 12, 31).Serial() - start.Serial()) * 24 * 60;
}
std::string ShownDate(const Date& d) {
    // A date outside the stored range (NaN, or a huge serial) is shown as its bare number instead
    // of an ISO date.
    if (!IsStoredDate(d)) return Shown(d.Serial());
    return d.Iso();
}

namespace {

// The resource and task lists written as json::dump(1) writes them (keys in byte order, one blank of
// indent a level, numbers as the library writes them), without building the tree of a plan that may
// hold many thousands of rows.
class Writer {
public:
    // The Writer appends to a string it does not own, so the string must outlive it.
    explicit Writer(std::string& out) : out_(out) {}

    // An object ('{') or array ('['), one level in from the one open; Key and Next start its members.
    void Open(char bracket) {
        // Each open container pushes a flag that stays true until its first member is started.
        out_ += bracket;
        first_.push_back(true);
    }
    void Close(char bracket) {
        // An empty container closes right after its bracket, giving "[]" or "{}" as dump does.
        if (!first_.back()) {
            out_ += '\n';
            // One less than the indent of its members: the depth of the container itself.
            out_.append(first_.size() - 1 + base_, ' ');
        }
        out_ += bracket;
        first_.pop_back();
    }
    void Next() {
        // A comma goes before every member but the first.
        out_ += first_.back() ? "\n" : ",\n";
        first_.back() = false;
        // One level deeper than the open container, counting the levels of the text around it.
        out_.append(first_.size() + base_, ' ');
    }
    // The key is written without escaping, so only the program's own names and digit keys may be
    // given.
    void Key(std::string_view key) {
        Next();
        out_ += '"';
        out_ += key;
        out_ += "\": ";
    }
    // Set by WriteRows to 1 because its list is the value of a top-level key.
    void Base(size_t level) { base_ = level; }
    // How many levels in the value of the member or element just started is.
    size_t Depth() const { return first_.size() + base_; }
    void Raw(std::string_view text) { out_ += text; }

    void Null() { out_ += "null"; }
    void Bool(bool b) { out_ += b ? "true" : "false"; }
    // 24 characters hold any int64_t with its sign.
    void Int(int64_t n) {
        char buf[24];
        out_.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
    }
    void Double(double x) {
        // A value that is not finite is written as null, as dump writes it.
        if (!std::isfinite(x)) return Null();
        char buf[64];
        // The library's own number formatting, so the text matches what dump would write for the
        // same value. It returns the end of the digits.
        out_.append(buf, nlohmann::detail::to_chars(buf, buf + sizeof buf, x));
    }
    // The fast path covers printable ASCII without a quote or backslash; 0x7f and control
    // characters take the library path.
    void String(const std::string& s) {
        // Text that needs no escape is written as it is; the rest as the library escapes it (and refuses
        // it when it is not UTF-8).
        if (std::all_of(s.begin(), s.end(),
                        [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; })) {
            out_ += '"';
            out_ += s;
            out_ += '"';
        } else {
            out_ += json(s).dump();
        }
    }

    // Left out when equal to `def`. The Put overload is picked by T, so T must be int32_t, bool,
    // double or std::string.
    template <class T> void PutIf(std::string_view key, const T& value, const T& def) {
        if (value == def) return;
        Key(key);
        Put(value);
    }
    // Unlike PutIf, a present value is always written, even 0, so 0 and none stay apart.
    void PutSome(std::string_view key, const std::optional<double>& x) {
        if (!x) return;
        Key(key);
        Double(*x);
    }
    // The date is written as its serial number.
    void PutDate(std::string_view key, const std::optional<Date>& d) {
        if (!d) return;
        Key(key);
        Double(d->Serial());
    }
    // A list under `key`, left out when empty; each element written by `write`.
    template <class List, class Write> void PutList(std::string_view key, const List& list, Write write) {
        if (list.empty()) return;
        Key(key);
        Open('[');
        for (const auto& element : list) {
            Next();
            write(element);
        }
        Close(']');
    }
    void Put(int32_t n) { Int(n); }
    void Put(bool b) { Bool(b); }
    void Put(double x) { Double(x); }
    void Put(const std::string& s) { String(s); }

private:
    // The text being built; see the constructor.
    std::string& out_;
    // One entry per open container, true while it has no member yet.
    std::vector<bool> first_;
    // The levels already open in the text this Writer's output goes into.
    size_t base_ = 0;
};

// The slots 0..n-1 in the order of their keys "1".."n" as text ("1", "10", "11", ..., "2", ...).
template <size_t N> const std::array<size_t, N>& KeyOrder() {
    // Computed once for each N. For N = 10 it gives 0, 9, 1, 2, ..., 8 (keys "1", "10", "2", ...),
    // the byte order the library keeps object keys in.
    static const std::array<size_t, N> order = [] {
        std::array<size_t, N> o{};
        for (size_t i = 0; i < N; ++i)
            o[i] = i;
        std::sort(o.begin(), o.end(),
                  [](size_t a, size_t b) { return std::to_string(a + 1) < std::to_string(b + 1); });
        return o;
    }();
    return order;
}

// Opens the object only at the first present value, so a list with nothing set is left out. Keys
// follow KeyOrder so the output matches dump(1).
template <size_t N, class T, class Present, class Write>
void PutNumbered(Writer& w, std::string_view key, const std::array<T, N>& values, Present present,
                 Write write) {
    bool any = false;
    for (size_t i : KeyOrder<N>()) {
        if (!present(values[i])) continue;
        if (!any) {
            w.Key(key);
            w.Open('{');
            any = true;
        }
        w.Key(std::to_string(i + 1));
        write(values[i]);
    }
    if (any) w.Close('}');
}

template <size_t N>
void PutDates(Writer& w, std::string_view key, const std::array<std::optional<Date>, N>& dates) {
    // Only slots holding a date are written.
    PutNumbered(
        w, key, dates, [](const std::optional<Date>& d) { return d.has_value(); },
        [&](const std::optional<Date>& d) { w.Double(d->Serial()); });
}

void PutFieldDates(Writer& w, const FieldSet& f) {
    PutDates(w, "date", f.date);
}
void PutFieldFlags(Writer& w, const FieldSet& f) {
    // Only true flags are written, each as true; a missing flag reads back as the model's default.
    PutNumbered(
        w, "flag", f.flag, [](bool b) { return b; }, [&](bool) { w.Bool(true); });
}
void PutFieldNumbers(Writer& w, const FieldSet& f) {
    // Zero is left out. A NaN counts as present and is written as null by Double.
    PutNumbered(
        w, "number", f.number, [](double x) { return x != 0; }, [&](double x) { w.Double(x); });
}
void PutFieldTexts(Writer& w, const FieldSet& f) {
    // Empty texts are left out.
    PutNumbered(
        w, "text", f.text, [](const std::string& s) { return !s.empty(); },
        [&](const std::string& s) { w.String(s); });
}

// A row written by `write`, with what the program did not know of it put back among its keys. Rows
// without such keys, nearly all, are written straight away.
template <class Row, class Write> void WriteKeeping(Writer& w, const Row& row, Write write) {
    // With nothing kept, the row goes straight into the output.
    if (!row.unknown) return write(w, row);
    // Otherwise the row is written on its own, parsed, given its kept members, and printed again
    // at the current depth. A fresh Writer starts at depth 0, and Printed supplies the indent.
    std::string known;
    Writer alone(known);
    write(alone, row);
    json whole = json::parse(known);
    PutBack(whole, row.unknown);
    w.Raw(Printed(whole, w.Depth()));
}

// Declared first so that WriteAssignment can hand it to WriteKeeping.
void WriteAssignmentFields(Writer& w, const AssignmentData& a);
void WriteAssignment(Writer& w, const AssignmentData& a) {
    WriteKeeping(w, a, WriteAssignmentFields);
}

// Keys are written in byte order ("date" between "cost" and "finish", "text" between "start" and
// "uid") so that the text matches dump(1) of the same tree and PutBack's sorted merge. A new key
// must go at its sorted place and into kAssignmentPlace.
void WriteAssignmentFields(Writer& w, const AssignmentData& a) {
    w.Open('{');
    w.PutDate("actualFinish", a.actualFinish);
    w.PutDate("actualStart", a.actualStart);
    w.PutIf("actualWork", a.actualWork, 0.0);
    w.PutIf("cost", a.cost, 0.0);
    PutFieldDates(w, a.f);
    w.PutDate("finish", a.finish);
    PutFieldFlags(w, a.f);
    w.PutIf("notes", a.notes, std::string());
    PutFieldNumbers(w, a.f);
    w.PutIf("percentWorkComplete", a.percentWorkComplete, 0.0);
    w.Key("resource");
    // With no resource, 0 is written, which DeserializePlan turns away as a resource not in the
    // plan.
    w.Int(a.resource ? a.resource->uid : 0);
    w.PutDate("start", a.start);
    PutFieldTexts(w, a.f);
    w.Key("uid");
    w.Int(a.uid);
    w.Key("units");
    // Units are always written.
    w.Double(a.units);
    w.PutIf("work", a.work, 0.0);
    w.Close('}');
}

void WriteTaskFields(Writer& w, const TaskData& t);
void WriteTask(Writer& w, const TaskData& t) {
    WriteKeeping(w, t, WriteTaskFields);
}

// Byte order again: "date" sits between "constraintType" and "duration", and "links" between
// "level" and "milestone". "duration", "level", "name", "start" and "uid" are always written;
// DeserializePlan requires "uid", "level" and "start".
void WriteTaskFields(Writer& w, const TaskData& t) {
    w.Open('{');
    w.PutDate("actualFinish", t.actualFinish);
    w.PutDate("actualStart", t.actualStart);
    w.PutIf("actualWork", t.actualWork, 0.0);
    w.PutList("assignments", t.assignments, [&](const auto& a) { WriteAssignment(w, *a); });
    w.PutSome("baselineCost", t.baselineCost);
    w.PutSome("baselineDuration", t.baselineDuration);
    w.PutDate("baselineFinish", t.baselineFinish);
    w.PutDate("baselineStart", t.baselineStart);
    w.PutSome("baselineWork", t.baselineWork);
    w.PutIf("collapsed", t.collapsed, false);
    w.PutDate("constraintDate", t.constraintDate);
    w.PutIf("constraintType", t.constraintType, 0);
    PutFieldDates(w, t.f);
    w.Key("duration");
    w.Double(t.duration);
    PutDates(w, "finishN", t.finishN);
    w.PutIf("fixedCost", t.fixedCost, 0.0);
    PutFieldFlags(w, t.f);
    w.PutIf("fontBold", t.fontBold, false);
    w.PutIf("fontColor", t.fontColor, 0);
    w.PutIf("fontItalic", t.fontItalic, false);
    w.Key("level");
    w.Int(t.level);
    // The model's predecessors are stored under "links", each with its own kept members.
    w.PutList("links", t.predecessors, [&](const Link& l) {
        WriteKeeping(w, l, [](Writer& w, const Link& l) {
            w.Open('{');
            w.Key("lag");
            w.Double(l.lag);
            w.Key("type");
            w.Int(l.type);
            w.Key("uid");
            w.Int(l.predecessorUid);
            w.Close('}');
        });
    });
    w.PutIf("milestone", t.milestone, false);
    w.Key("name");
    w.String(t.name);
    w.PutIf("notes", t.notes, std::string());
    PutFieldNumbers(w, t.f);
    w.PutIf("percentComplete", t.percentComplete, 0.0);
    w.PutIf("percentWorkComplete", t.percentWorkComplete, 0.0);
    w.Key("start");
    w.Double(t.start.Serial());
    PutDates(w, "startN", t.startN);
    PutFieldTexts(w, t.f);
    w.PutIf("type", t.type, 0);
    w.Key("uid");
    w.Int(t.uid);
    w.PutIf("work", t.work, 0.0);
    w.Close('}');
}

void WriteResourceFields(Writer& w, const ResourceData& r);
void WriteResource(Writer& w, const ResourceData& r) {
    WriteKeeping(w, r, WriteResourceFields);
}

// accrueAt is left out at 3 and maxUnits at 1.0, so the model must start resources with these
// values for a save and load to keep them.
void WriteResourceFields(Writer& w, const ResourceData& r) {
    w.Open('{');
    w.PutIf("accrueAt", r.accrueAt, 3);
    w.PutIf("baseCalendar", r.baseCalendar, std::string());
    w.PutIf("costPerUse", r.costPerUse, 0.0);
    PutFieldDates(w, r.f);
    w.PutIf("emailAddress", r.emailAddress, std::string());
    PutFieldFlags(w, r.f);
    w.PutIf("group", r.group, std::string());
    w.PutIf("initials", r.initials, std::string());
    w.PutIf("maxUnits", r.maxUnits, 1.0);
    w.Key("name");
    w.String(r.name);
    PutFieldNumbers(w, r.f);
    w.PutIf("overtimeRate", r.overtimeRate, 0.0);
    w.PutIf("standardRate", r.standardRate, 0.0);
    PutFieldTexts(w, r.f);
    w.PutIf("type", r.type, 0);
    w.Key("uid");
    w.Int(r.uid);
    w.Close('}');
}

// A list of rows (blank ones as null) as the value of one of the document's keys (one level in).
template <class Rows, class Write> void WriteRows(std::string& out, const Rows& rows, Write write) {
    Writer w(out);
    w.Base(1);
    w.Open('[');
    for (const auto& row : rows) {
        w.Next();
        if (row)
            write(w, *row);
        else
            w.Null();
    }
    w.Close(']');
}

} // namespace

// Builds a tree of everything but the resources and tasks, prints it, then appends the two row
// lists with Writer after it.
std::string SerializePlan(const PlanData& p) {
    json calendars = json::array();
    for (const auto& c : p.calendars) {
        json week = json::array(), exceptions = json::array();
        // Each weekday gets its own kept members by index.
        for (size_t i = 0; i < c->week.size(); ++i) {
            week.push_back(DayToJson(c->week[i]));
            PutBack(week.back(), c->weekUnknown[i]);
        }
        for (const auto& [day, def] : c->exceptions) {
            json e = DayToJson(def);
            // The day number is added to the day's own object.
            e["day"] = day;
            if (auto kept = c->exceptionUnknown.find(day); kept != c->exceptionUnknown.end())
                PutBack(e, kept->second);
            exceptions.push_back(e);
        }
        calendars.push_back({{"name", c->name}, {"week", week}, {"exceptions", exceptions}});
        PutBack(calendars.back(), c->unknown);
    }
    json properties = json::array();
    for (const auto& d : p.properties) {
        properties.push_back({{"name", d->name}, {"type", d->type}, {"value", PropertyValue(*d)}});
        PutBack(properties.back(), d->unknown);
    }

    // The project's fields are all written, whatever their values, unlike the rows.
    json doc = {{"format", kPlanFormat},
                {"formatVersion", kFormatVersion},
                {"project",
                 {{"start", p.start.Serial()},
                  {"calendar", p.calendar},
                  {"title", p.title},
                  {"author", p.author},
                  {"company", p.company},
                  {"currencySymbol", p.currencySymbol},
                  {"honorConstraints", p.honorConstraints},
                  {"defaultDurationUnits", p.defaultDurationUnits},
                  {"defaultWorkUnits", p.defaultWorkUnits},
                  {"hoursPerDay", p.hoursPerDay},
                  {"hoursPerWeek", p.hoursPerWeek},
                  {"nextTaskUid", p.nextTaskUid},
                  {"nextResourceUid", p.nextResourceUid},
                  {"nextAssignmentUid", p.nextAssignmentUid},
                  {"currentView", p.currentView}}},
                {"calendars", calendars},
                {"properties", properties},
                {"items", ItemsToJson(p.items)}};
    // The project's kept members go back into the tree before it is printed.
    PutBack(doc["project"], p.unknownInProject);
    // Keys of the file this program does not know go where their names put them: those after
    // "resources" or "tasks" are written after them.
    std::vector<std::pair<std::string, const json*>> afterResources, afterTasks;
    // Top-level unknown keys sorting before "resources" go into the tree and print in place. The
    // rest are held as pointers into p.unknownInFile, alive until the text is returned. For
    // example, "notes" goes into the tree, "subtasks" after the resources, and "zeta" after the
    // tasks.
    if (p.unknownInFile)
        for (const auto& [key, value] : p.unknownInFile->keys.items()) {
            if (key < "resources")
                doc[key] = Kept(value);
            else
                (key < "tasks" ? afterResources : afterTasks).emplace_back(key, &value);
        }
    // Each is written at the indent of top-level members; the value is raw JSON here, not a Kept
    // wrapper.
    auto putKept = [](std::string& text, const auto& kept) {
        for (const auto& [key, value] : kept) {
            text += ",\n ";
            text += json(key).dump();
            text += ": ";
            text += value->dump(); // compactly, as each kept value
        }
    };
    // The resources and tasks, most of a large plan, are written straight after the rest: in byte order
    // "resources" and "tasks" are the last keys this program writes.
    std::string text = Printed(doc);
    text.resize(text.size() - 2); // "\n}"
    // Appending here keeps the whole document in byte order.
    text += ",\n \"resources\": ";
    WriteRows(text, p.resources, WriteResource);
    putKept(text, afterResources);
    text += ",\n \"tasks\": ";
    WriteRows(text, p.tasks, WriteTask);
    putKept(text, afterTasks);
    // Closes the top-level object the tree's printing opened.
    text += "\n}";
    return text;
}

// Reads into `p`, clearing its lists first, and fills it as reading goes, so a failure can leave
// part of the file in it. Resources are read before tasks because assignments look their resource
// up by unique id. Every failure becomes one message naming the file.
void DeserializePlan(PlanData& p, const std::string& text, const std::string& fileName) {
    // The file's name, when given, goes into every message.
    const std::string file = fileName.empty() ? "The file" : "The file \"" + fileName + "\"";
    std::string where = "the project"; // what is being read, for the message when it cannot be
    try {
        // Too deep a text is refused before parsing, as damage.
        CheckNesting(text, [](const std::string& reason) { throw Invalid("it is damaged: " + reason); });
        json doc = json::parse(text);
        if (!doc.is_object() || doc.value("format", "") != kPlanFormat)
            throw Invalid("it is not a plan of this program");
        // A missing version is accepted. Zero, a negative version or a version that is not an
        // integer is refused, and a newer version gets its own message.
        if (auto v = doc.find("formatVersion"); v != doc.end()) {
            if (!v->is_number_integer() || v->get<int64_t>() < 1) throw Invalid("its format version is not valid");
            if (v->get<int64_t>() > kFormatVersion)
                Fail(kAppError, file + " was saved in a newer file format (version " +
                                    std::to_string(v->get<int64_t>()) + ") than this program reads (version " +
                                    std::to_string(kFormatVersion) + "). It was not opened and is left as it is.");
        }
        // Top-level keys this program does not know are kept before the known ones are read.
        p.unknownInFile = Unknown(doc, kFilePlace);
        // "project" and its "start" are required; other project fields keep their values when
        // missing.
        const json& pj = doc.at("project");
        p.unknownInProject = Unknown(pj, kProjectPlace);
        p.start = Date(pj.at("start").get<double>());
        Get(pj, "calendar", p.calendar);
        Get(pj, "title", p.title);
        Get(pj, "author", p.author);
        Get(pj, "company", p.company);
        Get(pj, "currencySymbol", p.currencySymbol);
        Get(pj, "honorConstraints", p.honorConstraints);
        Get(pj, "defaultDurationUnits", p.defaultDurationUnits);
        Get(pj, "defaultWorkUnits", p.defaultWorkUnits);
        Get(pj, "hoursPerDay", p.hoursPerDay);
        Get(pj, "hoursPerWeek", p.hoursPerWeek);
        Get(pj, "nextTaskUid", p.nextTaskUid);
        Get(pj, "nextResourceUid", p.nextResourceUid);
        Get(pj, "nextAssignmentUid", p.nextAssignmentUid);
        Get(pj, "currentView", p.currentView);

        // Each list is cleared before it is filled, since `p` may hold an earlier plan.
        p.calendars.clear();
        for (const auto& c : Member(doc, "calendars")) {
            where = "calendar " + std::to_string(p.calendars.size() + 1);
            auto cal = std::make_shared<CalendarData>();
            cal->name = c.at("name").get<std::string>();
            cal->unknown = Unknown(c, kCalendarPlace);
            const json& week = c.at("week");
            // Exactly the first seven days are read, and at() fails on fewer; members past the
            // seventh are not read.
            for (size_t i = 0; i < 7; ++i) {
                cal->week[i] = DayFromJson(week.at(i));
                cal->weekUnknown[i] = Unknown(week.at(i), kDayPlace);
            }
            for (const auto& e : Member(c, "exceptions")) {
                // Exceptions are keyed by day, so a second exception for the same day replaces the
                // first.
                const int64_t day = e.at("day").get<int64_t>();
                cal->exceptions[day] = DayFromJson(e);
                // An entry is made only when something was kept.
                if (auto kept = Unknown(e, kExceptionPlace)) cal->exceptionUnknown[day] = kept;
            }
            p.calendars.push_back(cal);
        }
        // Resources by unique id, for the assignments. A repeated id is overwritten here, but
        // Validate refuses it later.
        std::map<int32_t, std::shared_ptr<ResourceData>> byUid;
        p.resources.clear();
        for (const auto& r : Member(doc, "resources")) {
            // Blank rows are kept as null so that row numbers match the file.
            if (r.is_null()) {
                p.resources.push_back(nullptr);
                continue;
            }
            where = "resource " + std::to_string(p.resources.size() + 1);
            auto res = std::make_shared<ResourceData>();
            // `p` is expected to be held by a std::shared_ptr; otherwise weak_from_this gives an
            // empty pointer.
            res->plan = p.weak_from_this();
            res->uid = r.at("uid").get<int32_t>();
            Get(r, "name", res->name);
            Get(r, "initials", res->initials);
            Get(r, "group", res->group);
            Get(r, "emailAddress", res->emailAddress);
            Get(r, "baseCalendar", res->baseCalendar);
            Get(r, "maxUnits", res->maxUnits);
            Get(r, "standardRate", res->standardRate);
            Get(r, "overtimeRate", res->overtimeRate);
            Get(r, "costPerUse", res->costPerUse);
            Get(r, "accrueAt", res->accrueAt);
            Get(r, "type", res->type);
            FieldsFromJson(r, res->f);
            res->unknown = Unknown(r, kResourcePlace);
            byUid[res->uid] = res;
            p.resources.push_back(res);
        }
        // Called once all resources are in, before any task is read.
        p.ResourceNamesChanged();
        p.tasks.clear();
        for (const auto& t : Member(doc, "tasks")) {
            if (t.is_null()) {
                p.tasks.push_back(nullptr);
                continue;
            }
            where = "task " + std::to_string(p.tasks.size() + 1);
            auto task = std::make_shared<TaskData>();
            task->plan = p.weak_from_this();
            // "uid", "level" and "start" are required; every other task field keeps its default
            // when missing.
            task->uid = t.at("uid").get<int32_t>();
            task->level = t.at("level").get<int>();
            Get(t, "name", task->name);
            task->start = Date(t.at("start").get<double>());
            Get(t, "duration", task->duration);
            Get(t, "notes", task->notes);
            Get(t, "collapsed", task->collapsed);
            Get(t, "milestone", task->milestone);
            Get(t, "constraintType", task->constraintType);
            task->constraintDate = GetDate(t, "constraintDate");
            Get(t, "type", task->type);
            Get(t, "fixedCost", task->fixedCost);
            Get(t, "work", task->work);
            Get(t, "actualWork", task->actualWork);
            Get(t, "percentComplete", task->percentComplete);
            Get(t, "percentWorkComplete", task->percentWorkComplete);
            task->actualStart = GetDate(t, "actualStart");
            task->actualFinish = GetDate(t, "actualFinish");
            task->baselineStart = GetDate(t, "baselineStart");
            task->baselineFinish = GetDate(t, "baselineFinish");
            // Presence is tested so that a stored 0 stays apart from no baseline, as PutSome
            // writes them.
            if (t.contains("baselineDuration")) task->baselineDuration = t["baselineDuration"].get<double>();
            if (t.contains("baselineWork")) task->baselineWork = t["baselineWork"].get<double>();
            if (t.contains("baselineCost")) task->baselineCost = t["baselineCost"].get<double>();
            ReadNumbered(t, "startN", task->startN,
                         [](const json& v) { return std::optional<Date>(Date(v.get<double>())); });
            ReadNumbered(t, "finishN", task->finishN,
                         [](const json& v) { return std::optional<Date>(Date(v.get<double>())); });
            Get(t, "fontItalic", task->fontItalic);
            Get(t, "fontBold", task->fontBold);
            Get(t, "fontColor", task->fontColor);
            FieldsFromJson(t, task->f);
            task->unknown = Unknown(t, kTaskPlace);
            for (const auto& l : Member(t, "links"))
                task->predecessors.push_back({l.at("uid").get<int32_t>(), l.value("type", 1),
                                              l.value("lag", 0.0), Unknown(l, kLinkPlace)});
            // Assignments are read after the task's own fields, so a message can name the task.
            for (const auto& aj : Member(t, "assignments")) {
                auto a = std::make_shared<AssignmentData>();
                a->uid = aj.at("uid").get<int32_t>();
                // A plain pointer to the task that holds the assignment in its list.
                a->task = task.get();
                // The program never holds an assignment without its resource: one the plan lacks is damage,
                // and saving it would write resource 0.
                const int32_t resource = aj.value("resource", 0);
                auto it = byUid.find(resource);
                if (it == byUid.end())
                    throw Invalid(TaskName(p.tasks.size() + 1, *task) + ", assignment " + std::to_string(a->uid) +
                                  ": resource unique id " + std::to_string(resource) + " is not in the plan");
                a->resource = it->second;
                Get(aj, "units", a->units);
                Get(aj, "work", a->work);
                Get(aj, "actualWork", a->actualWork);
                Get(aj, "percentWorkComplete", a->percentWorkComplete);
                Get(aj, "cost", a->cost);
                a->start = GetDate(aj, "start");
                a->finish = GetDate(aj, "finish");
                a->actualStart = GetDate(aj, "actualStart");
                a->actualFinish = GetDate(aj, "actualFinish");
                Get(aj, "notes", a->notes);
                FieldsFromJson(aj, a->f);
                a->unknown = Unknown(aj, kAssignmentPlace);
                task->assignments.push_back(a);
            }
            p.tasks.push_back(task);
        }
        p.properties.clear();
        where = "the document properties";
        // "name", "type" and "value" are required for each property.
        for (const auto& d : Member(doc, "properties")) {
            auto prop = std::make_shared<PropertyData>();
            prop->plan = p.weak_from_this();
            prop->name = d.at("name").get<std::string>();
            prop->type = d.at("type").get<int32_t>();
            prop->value = PropertyFromJson(prop->type, d.at("value"));
            prop->unknown = Unknown(d, kPropertyPlace);
            p.properties.push_back(prop);
        }
        where = "the views, tables and filters";
        // A missing "items" reads as an empty object, so every item list is empty.
        p.items = ItemsFromJson(Member(doc, "items", true));
        // Validate runs once every part is read, so its checks can span rows. EnsureBuiltIns and
        // Renumber see only a plan that passed it.
        Validate(p);
        EnsureBuiltIns(p.items, false);
        p.Renumber();
    } catch (const AutomationError&) {
        throw;
    } catch (const Invalid& e) {
        Fail(kAppError, file + " is not a valid project file: " + e.what() + ".");
    } catch (const json::parse_error& e) {
        Fail(kAppError, file + " is not a valid project file: it is damaged or cut short (" + Reason(e) + ").");
    } catch (const std::exception& e) {
        Fail(kAppError, file + " is not a valid project file: " + where + " cannot be read (" + Reason(e) + ").");
    }
}

// Small enough to build and print as a whole tree.
std::string SerializeGlobal(const ItemStore& global) {
    json doc = {{"format", kGlobalFormat}, {"formatVersion", kFormatVersion}, {"items", ItemsToJson(global)}};
    return Printed(doc);
}

// Refuses with a plain std::runtime_error holding only the reason; the caller phrases the message
// around it.
ItemStore DeserializeGlobal(const std::string& text) {
    json doc;
    CheckNesting(text,
                 [](const std::string& reason) { throw std::runtime_error("it is damaged: " + reason); });
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        throw std::runtime_error("it is cut short or damaged: " + Reason(e));
    }
    if (!doc.is_object() || doc.value("format", "") != kGlobalFormat)
        throw std::runtime_error("it is not a global template");
    // A missing or zero version is accepted here.
    if (doc.value("formatVersion", 0) > kFormatVersion)
        throw std::runtime_error("it is of a newer file format (version " + std::to_string(doc.value("formatVersion", 0)) + ")");
    try {
        // "items" is required; any failure reading it is passed on as its bare reason.
        return ItemsFromJson(doc.at("items"));
    } catch (const std::exception& e) {
        throw std::runtime_error(Reason(e));
    }
}

// A folder starting with '<' names a plan held on a server. Angle brackets are dropped wherever
// they stand, the rest is split at '/' or '\', and empty, "." and ".." pieces are dropped. For
// example, "<srv/plans/../x>" gives the server folder / "srv" / "plans" / "x" / name.
std::filesystem::path StoragePath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.front() == '<') {
        // A plan held on a server: kept under the machine folder, one sub-folder per server piece.
        std::filesystem::path path = os::KovaPath("server", true);
        std::string piece;
        auto flush = [&] {
            if (!piece.empty() && piece != "." && piece != "..") path /= piece;
            piece.clear();
        };
        for (char c : folder) {
            if (c == '<' || c == '>') continue;
            if (c == '/' || c == '\\')
                flush();
            else
                piece += c;
        }
        flush();
        return path / name;
    }
    // Any other folder is joined with the name as given.
    return std::filesystem::path(folder) / name;
}

} // namespace platform::msproject::detail
