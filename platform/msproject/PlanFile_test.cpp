// The text of a saved plan: the resource and task lists are written straight to the file, and must
// read as the JSON library would have written them (same keys, same numbers, same escapes, same
// layout), so that plans saved before and after compare byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/msproject/KeptText_test.h"
#include "platform/msproject/Model.h"

namespace platform::msproject::detail {
namespace {

using nlohmann::json;

Date At(int y, int m, int d, int h = 0, int min = 0) {
    return Date::FromParts(y, m, d, h, min);
}

// A task with every stored member away from its default.
std::shared_ptr<TaskData> FullTask(const std::shared_ptr<ResourceData>& crane) {
    auto t = std::make_shared<TaskData>();
    t->uid = 7;
    t->level = 2;
    t->name = "Träger \"B\" \\ Ω\ttab\x01";
    t->notes = "line one\r\nline two\b\f";
    t->start = At(2024, 6, 7, 8, 0);
    t->duration = 960;
    t->collapsed = t->milestone = t->fontItalic = t->fontBold = true;
    t->constraintType = 4;
    t->constraintDate = At(2024, 6, 7);
    t->type = 1;
    t->fixedCost = 0.1;
    t->work = 1e300;
    t->actualWork = 5e-324;
    t->percentComplete = 33.333333333333336;
    t->percentWorkComplete = -12.5;
    t->actualStart = At(2024, 6, 7, 9, 0);
    t->actualFinish = At(2024, 6, 8, 17, 0);
    t->baselineStart = At(2024, 6, 1);
    t->baselineFinish = At(2024, 6, 2);
    t->baselineDuration = 0.0;
    t->baselineWork = 480;
    t->baselineCost = 1234.56;
    t->startN[0] = At(2024, 1, 1);
    t->startN[9] = At(2024, 1, 10);
    t->finishN[1] = At(2024, 2, 2);
    t->fontColor = 255;
    t->f.text[0] = "CE01";
    t->f.text[4] = "\"\"";
    t->f.text[5] = "\\";
    t->f.text[9] = "ten";
    t->f.text[29] = "thirty";
    t->f.flag[0] = t->f.flag[19] = true;
    t->f.number[1] = 42.5;
    t->f.number[10] = -3;
    t->f.number[11] = std::numeric_limits<double>::quiet_NaN(); // written as null
    t->f.date[2] = At(2024, 3, 3);
    t->predecessors = {{3, 1, -60}, {5, 3, 0.25}};
    auto a = std::make_shared<AssignmentData>();
    a->uid = 11;
    a->resource = crane;
    a->units = 2;
    a->work = 240;
    a->actualWork = 60;
    a->percentWorkComplete = 25;
    a->cost = 99.99;
    a->start = At(2024, 6, 7, 8, 0);
    a->finish = At(2024, 6, 7, 12, 0);
    a->actualStart = At(2024, 6, 7, 8, 0);
    a->actualFinish = At(2024, 6, 7, 10, 0);
    a->notes = "é";
    a->f.text[3] = "17";
    a->f.flag[0] = true;
    a->f.number[0] = 1;
    a->f.date[0] = At(2024, 5, 5);
    t->assignments.push_back(a);
    t->assignments.push_back(std::make_shared<AssignmentData>()); // no resource, defaults
    return t;
}

// What the JSON library writes for that task, built key by key.
json FullTaskAsTree() {
    auto serial = [](const Date& d) { return d.Serial(); };
    json assignment = {{"actualFinish", serial(At(2024, 6, 7, 10, 0))},
                       {"actualStart", serial(At(2024, 6, 7, 8, 0))},
                       {"actualWork", 60.0},
                       {"cost", 99.99},
                       {"date", {{"1", serial(At(2024, 5, 5))}}},
                       {"finish", serial(At(2024, 6, 7, 12, 0))},
                       {"flag", {{"1", true}}},
                       {"notes", "é"},
                       {"number", {{"1", 1.0}}},
                       {"percentWorkComplete", 25.0},
                       {"resource", 4},
                       {"start", serial(At(2024, 6, 7, 8, 0))},
                       {"text", {{"4", "17"}}},
                       {"uid", 11},
                       {"units", 2.0},
                       {"work", 240.0}};
    json bare = {{"resource", 0}, {"uid", 0}, {"units", 1.0}};
    return {{"actualFinish", serial(At(2024, 6, 8, 17, 0))},
            {"actualStart", serial(At(2024, 6, 7, 9, 0))},
            {"actualWork", 5e-324},
            {"assignments", {assignment, bare}},
            {"baselineCost", 1234.56},
            {"baselineDuration", 0.0},
            {"baselineFinish", serial(At(2024, 6, 2))},
            {"baselineStart", serial(At(2024, 6, 1))},
            {"baselineWork", 480.0},
            {"collapsed", true},
            {"constraintDate", serial(At(2024, 6, 7))},
            {"constraintType", 4},
            {"date", {{"3", serial(At(2024, 3, 3))}}},
            {"duration", 960.0},
            {"finishN", {{"2", serial(At(2024, 2, 2))}}},
            {"fixedCost", 0.1},
            {"flag", {{"1", true}, {"20", true}}},
            {"fontBold", true},
            {"fontColor", 255},
            {"fontItalic", true},
            {"level", 2},
            {"links", {{{"lag", -60.0}, {"type", 1}, {"uid", 3}}, {{"lag", 0.25}, {"type", 3}, {"uid", 5}}}},
            {"milestone", true},
            {"name", "Träger \"B\" \\ Ω\ttab\x01"},
            {"notes", "line one\r\nline two\b\f"},
            {"number", {{"2", 42.5}, {"11", -3.0}, {"12", std::numeric_limits<double>::quiet_NaN()}}},
            {"percentComplete", 33.333333333333336},
            {"percentWorkComplete", -12.5},
            {"start", serial(At(2024, 6, 7, 8, 0))},
            {"startN", {{"1", serial(At(2024, 1, 1))}, {"10", serial(At(2024, 1, 10))}}},
            {"text", {{"1", "CE01"}, {"5", "\"\""}, {"6", "\\"}, {"10", "ten"}, {"30", "thirty"}}},
            {"type", 1},
            {"uid", 7},
            {"work", 1e300}};
}

class PlanFileText : public ::testing::Test {
protected:
    std::shared_ptr<PlanData> plan = std::make_shared<PlanData>();
    std::shared_ptr<ResourceData> crane = std::make_shared<ResourceData>();
    void SetUp() override {
        crane->uid = 4;
        crane->name = "Crane";
        plan->resources.push_back(crane);
    }
};

TEST_F(PlanFileText, IsWhatTheJsonLibraryWritesForIt) {
    auto plain = std::make_shared<TaskData>(); // every member at its default
    plain->uid = 1;
    plain->start = At(2024, 6, 3, 8, 0);
    plan->tasks.push_back(plain);
    plan->tasks.push_back(nullptr); // a blank row
    plan->tasks.push_back(FullTask(crane));
    plan->tasks.push_back(nullptr);
    plan->resources.push_back(nullptr); // a blank resource row
    auto full = std::make_shared<ResourceData>(); // every stored member away from its default
    full->uid = 9;
    full->name = "Grue \"G\" é";
    full->emailAddress = "g@example.org";
    full->baseCalendar = "Night";
    full->initials = "G";
    full->group = "Lift";
    full->maxUnits = 2.5;
    full->standardRate = 55;
    full->overtimeRate = 0.1;
    full->costPerUse = -3;
    full->accrueAt = 1;
    full->type = 2;
    full->f.text[1] = "EQP.G";
    full->f.flag[4] = true;
    full->f.number[19] = 7;
    full->f.date[9] = At(2024, 9, 9);
    plan->resources.push_back(full);

    const std::string text = SerializePlan(*plan);
    const json doc = json::parse(text);
    // Same layout, key order and number forms as the library's own writing of the same document.
    EXPECT_EQ(doc.dump(1), text);
    ASSERT_EQ(doc.at("tasks").size(), 4u);
    EXPECT_EQ(doc["tasks"][0].dump(1), json({{"duration", 480.0},
                                             {"level", 1},
                                             {"name", ""},
                                             {"start", At(2024, 6, 3, 8, 0).Serial()},
                                             {"uid", 1}})
                                           .dump(1));
    EXPECT_TRUE(doc["tasks"][1].is_null());
    EXPECT_EQ(doc["tasks"][2].dump(1), FullTaskAsTree().dump(1));
    EXPECT_TRUE(doc["tasks"][3].is_null());
    // The rest of the document comes before the tasks.
    EXPECT_EQ(doc.at("resources").at(0).at("name"), "Crane");
    ASSERT_EQ(doc.at("resources").size(), 3u);
    EXPECT_EQ(doc["resources"][0].dump(1), json({{"name", "Crane"}, {"uid", 4}}).dump(1));
    EXPECT_TRUE(doc["resources"][1].is_null());
    EXPECT_EQ(doc["resources"][2].dump(1), json({{"accrueAt", 1},
                                                 {"baseCalendar", "Night"},
                                                 {"costPerUse", -3.0},
                                                 {"date", {{"10", At(2024, 9, 9).Serial()}}},
                                                 {"emailAddress", "g@example.org"},
                                                 {"flag", {{"5", true}}},
                                                 {"group", "Lift"},
                                                 {"initials", "G"},
                                                 {"maxUnits", 2.5},
                                                 {"name", "Grue \"G\" é"},
                                                 {"number", {{"20", 7.0}}},
                                                 {"overtimeRate", 0.1},
                                                 {"standardRate", 55.0},
                                                 {"text", {{"2", "EQP.G"}}},
                                                 {"type", 2},
                                                 {"uid", 9}})
                                               .dump(1));
}

TEST_F(PlanFileText, WithoutTasksAndWithTextThatIsNotUtf8) {
    const json empty = json::parse(SerializePlan(*plan));
    EXPECT_EQ(empty.at("tasks"), json::array());
    EXPECT_EQ(empty.dump(1), SerializePlan(*plan));

    auto t = std::make_shared<TaskData>();
    t->name = "bad \xff byte";
    plan->tasks.push_back(t);
    EXPECT_THROW(SerializePlan(*plan), json::type_error);
}

// A plan written by a newer version of the program may hold keys this one does not know: at the file's
// top (before, between and after the resources and tasks), in the project, a task, an assignment and a
// resource. Read and written again, the file is the same but for the values kept, written compactly,
// and the same byte for byte from then on; a change this program makes goes in beside them.
TEST_F(PlanFileText, KeysItDoesNotKnowAreWrittenBackAsTheyWere) {
    auto full = FullTask(crane); // made one the program would read
    full->level = 1;
    full->assignments.pop_back();
    full->f.number[11] = 0;
    full->predecessors.clear();
    plan->tasks.push_back(full);
    plan->tasks.push_back(nullptr);
    auto plain = std::make_shared<TaskData>();
    plain->uid = 8;
    plain->start = At(2024, 6, 3, 8, 0);
    plan->tasks.push_back(plain);
    plan->start = At(2024, 6, 3, 8, 0);
    EnsureBuiltIns(plan->items, false); // as a plan read from a file has them
    plan->nextTaskUid = 9;
    plan->nextResourceUid = 5;
    plan->nextAssignmentUid = 12;
    json newer = json::parse(SerializePlan(*plan));
    const json nested = {{"kind", "risk"}, {"levels", {1, 2.5, nullptr, "high \"x\"\n"}}, {"empty", json::object()}};
    newer["annotations"] = nested;      // before "resources"
    newer["scenarios"] = {"a", "b"};    // between "resources" and "tasks"
    newer["zones"] = 3;                 // after "tasks"
    newer["project"]["riskModel"] = nested;
    newer["project"]["zeta"] = false;
    newer["tasks"][0]["aaFirst"] = 1;   // before every key of a task
    newer["tasks"][0]["risk"] = nested; // among them
    newer["tasks"][0]["assignments"][0]["overtimeWork"] = 12.5;
    newer["tasks"][2]["zzLast"] = "x";
    newer["resources"][0]["calendarGuid"] = "{0F}";
    ASSERT_EQ(newer["tasks"][0]["assignments"][0]["resource"], 4);
    const std::string text = newer.dump(1);

    const auto compact = [&](const std::string& written) {
        return platform::msproject::testing::KeptCompactly(
            written, newer, {"/annotations", "/scenarios", "/project/riskModel", "/tasks/0/risk"});
    };

    auto read = std::make_shared<PlanData>();
    DeserializePlan(*read, text, "Newer.mpp");
    const std::string saved = SerializePlan(*read);
    EXPECT_EQ(saved, compact(text));
    auto again = std::make_shared<PlanData>();
    DeserializePlan(*again, saved, "Newer.mpp");
    EXPECT_EQ(SerializePlan(*again), saved);

    // Changed by this program, the plan keeps them beside the change.
    read->tasks[0]->name = "Renamed";
    read->tasks[0]->assignments[0]->units = 3;
    read->resources[0]->name = "Big crane";
    read->hoursPerDay = 7;
    json expected = newer;
    expected["tasks"][0]["name"] = "Renamed";
    expected["tasks"][0]["assignments"][0]["units"] = 3.0;
    expected["resources"][0]["name"] = "Big crane";
    expected["project"]["hoursPerDay"] = 7.0;
    EXPECT_EQ(SerializePlan(*read), compact(expected.dump(1)));

    // A plan of this version keeps nothing of the kind, at any place where something could be kept.
    auto night = std::make_shared<CalendarData>();
    night->name = "Night";
    night->week = DefaultWeek();
    night->exceptions[45453] = DayDef{false, {}};
    plan->calendars.push_back(night);
    auto property = std::make_shared<PropertyData>();
    property->name = "KovaProject";
    property->value = Variant("P100");
    plan->properties.push_back(property);
    plan->items.filters.push_back({"Kova", true, {{"Text1", "equals", "P100"}}});
    auto bar = std::make_shared<CommandBarData>();
    bar->name = "Kova";
    auto button = std::make_shared<ControlData>();
    button->controls.push_back(std::make_shared<ControlData>());
    bar->controls.push_back(button);
    plan->items.commandBars.push_back(bar);
    plain->predecessors.push_back({7, 1, 0});
    for (auto& t : {full, plain}) { // every numbered field set
        t->f.text.fill("x");
        t->f.flag.fill(true);
        t->f.number.fill(1);
        t->f.date.fill(At(2024, 1, 1));
        t->startN.fill(At(2024, 1, 1));
        t->finishN.fill(At(2024, 1, 1));
    }
    full->assignments[0]->f = full->f;
    crane->f = full->f; // and every member of the resource away from its default
    crane->accrueAt = 1;
    crane->type = 2;
    crane->baseCalendar = crane->emailAddress = crane->group = crane->initials = "x";
    crane->costPerUse = crane->overtimeRate = crane->standardRate = crane->maxUnits = 2;
    auto own = std::make_shared<PlanData>();
    const std::string written = SerializePlan(*plan);
    DeserializePlan(*own, written, "Own.mpp");
    // Every member written is read back with its value: written again, each resource, task and
    // assignment is what it was, key by key.
    const json first = json::parse(written), reread = json::parse(SerializePlan(*own));
    for (const char* list : {"resources", "tasks"})
        for (size_t i = 0; i < first.at(list).size(); ++i)
            EXPECT_EQ(reread.at(list).at(i), first.at(list).at(i))
                << list << " " << i << ": " << json::diff(first.at(list).at(i), reread.at(list).at(i));
    EXPECT_EQ(reread, first) << json::diff(first, reread);
    EXPECT_FALSE(own->unknownInFile || own->unknownInProject);
    for (const auto& t : own->tasks) {
        if (!t) continue;
        EXPECT_FALSE(t->unknown);
        for (const auto& a : t->assignments)
            EXPECT_FALSE(a->unknown);
        for (const auto& l : t->predecessors)
            EXPECT_FALSE(l.unknown);
    }
    EXPECT_FALSE(own->resources[0]->unknown);
    ASSERT_EQ(own->calendars.size(), 1u);
    EXPECT_FALSE(own->calendars[0]->unknown);
    for (const auto& day : own->calendars[0]->weekUnknown)
        EXPECT_FALSE(day);
    EXPECT_TRUE(own->calendars[0]->exceptionUnknown.empty());
    ASSERT_EQ(own->properties.size(), 1u);
    EXPECT_FALSE(own->properties[0]->unknown);
    const ItemStore& items = own->items;
    EXPECT_FALSE(items.unknown || items.vbProject->unknown);
    for (const auto& v : items.views)
        EXPECT_FALSE(v.unknown);
    for (const auto& t : items.tables)
        EXPECT_FALSE(t.unknown);
    for (const auto& f : items.filters) {
        EXPECT_FALSE(f.unknown);
        for (const auto& c : f.criteria)
            EXPECT_FALSE(c.unknown);
    }
    ASSERT_EQ(items.commandBars.size(), 1u);
    EXPECT_FALSE(items.commandBars[0]->unknown);
    EXPECT_FALSE(items.commandBars[0]->controls.at(0)->unknown);
    EXPECT_FALSE(items.commandBars[0]->controls.at(0)->controls.at(0)->unknown);
    for (const auto& c : items.vbProject->components)
        EXPECT_FALSE(c->unknown);
    for (const auto& r : items.vbProject->references)
        EXPECT_FALSE(r->unknown);
    EXPECT_EQ(items.filters.back().criteria.size(), 1u);
    EXPECT_EQ(own->tasks[2]->predecessors.size(), 1u);
}

// A value nested `levels` deep, as text: the test's own tree of it would be copied and written a call a
// level, as the program's was.
std::string NestedText(size_t levels) {
    std::string text;
    for (size_t i = 0; i < levels; ++i)
        text += i % 2 ? "[" : "{\"a\": ";
    text += "1";
    for (size_t i = levels; i-- > 0;)
        text += i % 2 ? "]" : "}";
    return text;
}

// A plan nested past what the program reads is refused as damaged, naming the row and field and how
// deep; up to the bound it is read, and what it keeps is written compactly, however deep.
TEST_F(PlanFileText, APlanNestedTooDeepIsRefusedNamingWhere) {
    auto task = FullTask(crane); // made one the program reads
    task->level = 1;
    task->predecessors.clear();
    task->f.number[11] = 0;
    task->assignments.pop_back();
    task->notes = "a \"{[\" in a text"; // neither opens a level
    EnsureBuiltIns(plan->items, false); // as a plan read from a file has them
    plan->tasks.push_back(task);
    auto second = std::make_shared<TaskData>();
    second->uid = 8;
    second->start = At(2024, 6, 3, 8, 0);
    plan->tasks.push_back(second);
    plan->start = At(2024, 6, 3, 8, 0);
    plan->nextTaskUid = 9;
    plan->nextResourceUid = 5;
    plan->nextAssignmentUid = 12;
    const json base = json::parse(SerializePlan(*plan));
    ASSERT_GT(base["tasks"][0]["assignments"].size(), 0u);
    const struct {
        const char* place;
        size_t levels;     // of the value put there
        const char* where; // as the message names it
        size_t depth;      // that the message names
    } cases[] = {
        {"/tasks/0/risk", 70000, "task 1, field \"risk\"", 70003},
        {"/tasks/0/risk", 20000, "task 1, field \"risk\"", 20003},
        {"/tasks/0/risk", 98, "task 1, field \"risk\"", 101},
        {"/tasks/1/risk", 98, "task 2, field \"risk\"", 101},
        {"/tasks/0/assignments/0/overtime", 70000, "task 1, assignment 1, field \"overtime\"", 70005},
        {"/tasks/0/text/31", 70000, "task 1, field \"text\"", 70004},
        {"/resources/0/calendarGuid", 70000, "resource 1, field \"calendarGuid\"", 70003},
        {"/project/riskModel", 70000, "the project, field \"riskModel\"", 70002},
        {"/items/groups", 70000, "the views, tables and filters, field \"groups\"", 70002},
        {"/annotations", 70000, "the file, field \"annotations\"", 70001},
        {"/zones", 70000, "the file, field \"zones\"", 70001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.place) + " " + std::to_string(c.levels));
        json marked = base;
        marked[json::json_pointer(c.place)] = "@nested@";
        std::string text = marked.dump(1);
        text.replace(text.find("\"@nested@\""), 10, NestedText(c.levels));
        auto read = std::make_shared<PlanData>();
        try {
            DeserializePlan(*read, text, "Deep.mpp");
            ADD_FAILURE() << "read";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.description, "The file \"Deep.mpp\" is not a valid project file: it is damaged: " +
                                         std::string(c.where) + " is nested " + std::to_string(c.depth) +
                                         " levels deep, more than the 100 this program reads.");
        }
    }

    // The global template is read by the same rule (a damaged one is set aside and a new one made).
    json global = json::parse(SerializeGlobal(plan->items));
    global["items"]["groups"] = "@nested@";
    std::string globalText = global.dump(1);
    globalText.replace(globalText.find("\"@nested@\""), 10, NestedText(70000));
    try {
        DeserializeGlobal(globalText);
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "it is damaged: the views, tables and filters, field \"groups\" is nested 70002 "
                     "levels deep, more than the 100 this program reads");
    }

    // Up to the bound the plan is read; what it keeps is written compactly wherever it stands.
    for (const char* place : {"/tasks/0/risk", "/tasks/0/assignments/0/overtime", "/project/riskModel",
                              "/items/groups", "/annotations", "/zones"}) {
        SCOPED_TRACE(place);
        const json::json_pointer at(place);
        json marked = base;
        marked[at] = "@nested@";
        const std::string where(place);
        const size_t levels = 100 - std::count(where.begin(), where.end(), '/'); // to the 100th level
        const std::string nested = NestedText(levels);
        std::string text = marked.dump(1);
        text.replace(text.find("\"@nested@\""), 10, json::parse(nested).dump(1));
        auto read = std::make_shared<PlanData>();
        DeserializePlan(*read, text, "Deep.mpp");
        const std::string saved = SerializePlan(*read);
        EXPECT_NE(saved.find(json(at.back()).dump() + ": " + json::parse(nested).dump()), std::string::npos);
        EXPECT_LT(saved.size() + levels * levels / 2, text.size());
        EXPECT_EQ(json::parse(saved), json::parse(text));
    }
}

} // namespace
} // namespace platform::msproject::detail
