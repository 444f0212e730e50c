// The budget-line manager: what a created line reads back, and which lines a plan is offered.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/automation/ClassRegistry.h"
#include "platform/middleware/ActivityBudgetManager.h"
#include "platform/middleware/Database.h"
#include "platform/middleware/Errors.h"
#include "platform/middleware/JavaDate.h"
#include "platform/middleware/ProgIds.h"
#include "platform/middleware/TestBackend.h"

using namespace platform::automation;
using namespace platform::middleware;

namespace {

constexpr const char* kSeed = R"({
  "company": {"number": 1},
  "costObjects": [{"kind": "MAT", "code": "SAND", "unit": "t"}, {"kind": "LAB", "code": "ENG", "unit": "h"},
                  {"kind": "EQP", "code": "CRANE", "unit": "d"}, {"kind": "SUB", "code": "PAINT", "unit": "m2"},
                  {"kind": "SUN", "code": "PERMIT", "unit": "pc"}],
  "tradeGroups": [{"code": "CARP"}],
  "projects": [{"id": "P1", "plans": [{"id": "PL",
    "chargeElements": [{"id": "TOP", "type": 1}, {"id": "A", "parent": "TOP", "type": 1},
                       {"id": "A1", "parent": "A", "type": 4}, {"id": "OUT", "type": 4}],
    "budgetLines": [
      {"chargeElement": "A1", "costType": 5, "costObject": "PERMIT"},
      {"chargeElement": "A", "costType": 5, "costObject": "PERMIT", "externalSchedule": "Mine.mpp"},
      {"chargeElement": "A", "costType": 5, "costObject": "PERMIT", "externalSchedule": "Other.mpp"},
      {"chargeElement": "A", "costType": 5, "costObject": "PERMIT", "scheduleLink": 3},
      {"chargeElement": "OUT", "costType": 5, "costObject": "PERMIT"}]}]}]
})";

Object ObjectOf(const Variant& v) {
    auto o = v.Peek<Object>();
    return o ? *o : Object();
}

} // namespace

class ActivityBudgetManagerTest : public ::testing::Test {
protected:
    TestBackend erp{kSeed};
    Object manager = CreateObject(progids::ActivityBudgetManager);

    Object Linked(const std::string& type, const std::string& ce, int32_t seq) {
        Variant project = std::string("P1"), plan = std::string("PL"), element = ce, number = seq;
        Object result = ObjectOf(Call(manager, "show" + type + "BudgetLineForScheduling",
                                      {ByRef(project), ByRef(plan), ByRef(element), ByRef(number)}));
        Object reference = ObjectOf(Call(result, "get" + type + "BudgetLineReference"));
        return ObjectOf(Call(reference, "get" + type + "BudgetLine"));
    }
};

TEST_F(ActivityBudgetManagerTest, ACreatedLineReadsBackTheQuantityItWasCreatedWith) {
    struct Case {
        const char* type;
        const char* costObject;
        const char* quantitySetter;
        std::vector<const char*> getters; // each answers the created quantity
        const char* unitGetter;
        const char* unit;
    } cases[] = {
        {"Material", "SAND", "setNetQuantity", {"getRequiredQuantity"}, "getRequiredUnit", "t"},
        {"Labor", "ENG", "setQuantity", {"getQuantity", "getRequiredQuantity"}, "getUnit", "h"},
        {"Equipment", "CRANE", "setDuration", {"getDuration", "getRequiredDuration"}, "getTimeUnit", "d"},
        {"Subcontracting", "PAINT", "setQuantity", {"getRequiredQuantity"}, "getRequiredUnit", "m2"},
        {"Sundry", "PERMIT", "setQuantity", {"getRequiredQuantity"}, "getRequiredUnit", "pc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Object line = CreateObject(std::string("ActivityBudget.") + c.type + "BudgetLine");
        const std::string setter = std::string(c.type) == "Material" ? "setItem"
                                   : std::string(c.type) == "Sundry" ? "setSundryCost"
                                                                     : std::string("set") + c.type;
        Call(line, setter, {ByVal(std::string(c.costObject))});
        Call(line, c.quantitySetter, {ByVal(7.5)});
        if (std::string(c.type) == "Labor") Call(line, "setTradeGroup", {ByVal(std::string("CARP"))});
        Call(line, "setProjectID", {ByVal(std::string("P1"))});
        Call(line, "setPlanID", {ByVal(std::string("PL"))});
        Call(line, "setChargeElementID", {ByVal(std::string("OUT"))});
        Call(line, "setScheduleLink", {ByVal(int16_t(3))});
        Call(line, "setExternalSchedule", {ByVal(std::string("Mine.mpp"))});
        Variant ref(line);
        Call(manager, "Add", {ByRef(ref)});
        Call(manager, "synchronize");
        ASSERT_EQ(Err().Number, 0) << Err().Description;
        int32_t seq = CLng(Call(line, "getSequenceNumber"));
        Object read = Linked(c.type, "OUT", seq);
        ASSERT_FALSE(read.IsNothing());
        for (const char* getter : c.getters)
            EXPECT_EQ(CDbl(Call(read, getter)), 7.5) << getter;
        EXPECT_EQ(CStr(Call(read, c.unitGetter)), c.unit);
    }
}

TEST_F(ActivityBudgetManagerTest, APlanIsOfferedTheWaitingLinesOfItsSubtreeAndFile) {
    Variant project = std::string("P1"), plan = std::string("PL"), node = std::string("A"),
            file = std::string("Mine.mpp"), one = int32_t(1), callId = int32_t(0), flag = std::string("N");
    Object set = ObjectOf(Call(manager, "listSundryBudgetLineForScheduling",
                               {ByRef(project), ByRef(plan), ByRef(node), ByRef(file), ByRef(one),
                                ByVal(int16_t(500)), ByRef(callId), ByRef(flag)}));
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(CStr(flag), "Y");
    Object page = ObjectOf(Call(set, "getSundryBudgetLineListReference"));
    ASSERT_EQ(CLng(Call(page, "sizeSundryBudgetline")), 2);
    // The node's own waiting line of this file, then its child's line without a file; not the line of
    // another file, not the linked one, not the one outside the node.
    std::vector<std::string> offered;
    for (int32_t i = 0; i < 2; ++i) {
        Variant index = i;
        Object line = ObjectOf(Call(page, "getSundryBudgetLineAt", {ByRef(index)}));
        offered.push_back(CStr(Call(line, "getChargeElementID")) + "/" +
                          CStr(Call(line, "getSequenceNumber")));
    }
    EXPECT_EQ(offered, (std::vector<std::string>{"A/1", "A1/1"}));

    // A line not linked to a plan is not found for a refresh, and that is no error.
    EXPECT_TRUE(Linked("Sundry", "A", 1).IsNothing());
    EXPECT_EQ(Err().Number, 0);
    EXPECT_FALSE(Linked("Sundry", "A", 3).IsNothing());
}

// A labour line is created only for an employee or trade group the backend holds; the refusal names it,
// and nothing is written.
TEST_F(ActivityBudgetManagerTest, ALabourLineOfAnUnknownPersonIsRefused) {
    struct Case {
        const char* setter;
        const char* code;
        const char* refusal; // "" when the line is created
    } cases[] = {
        {"setEmployee", "NOBODY", "There is no employee NOBODY."},
        {"setTradeGroup", "NOONE", "There is no trade group NOONE."},
        {"setTradeGroup", " CARP ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const int64_t before = CLng(erp.Open()->Scalar("SELECT count(*) FROM budget_line"));
        Object line = CreateObject("ActivityBudget.LaborBudgetLine");
        Call(line, "setLabor", {ByVal(std::string("ENG"))});
        Call(line, "setQuantity", {ByVal(2.0)});
        Call(line, c.setter, {ByVal(std::string(c.code))});
        Call(line, "setProjectID", {ByVal(std::string("P1"))});
        Call(line, "setPlanID", {ByVal(std::string("PL"))});
        Call(line, "setChargeElementID", {ByVal(std::string("OUT"))});
        Variant ref(line);
        Call(manager, "Add", {ByRef(ref)});
        Call(manager, "synchronize");
        const int64_t after = CLng(erp.Open()->Scalar("SELECT count(*) FROM budget_line"));
        if (*c.refusal) {
            EXPECT_NE(Err().Number, 0);
            EXPECT_NE(Err().Description.find(c.refusal), std::string::npos) << Err().Description;
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(Err().Number, 0) << Err().Description;
            EXPECT_EQ(after, before + 1);
        }
        Err().Clear();
        Call(manager, "releaseAll");
    }
}

// An update answers 2 with the reason for a line that names an employee, trade group or cost object the
// backend lacks, and leaves the stored line as it was; a line that is not linked to the plan answers 1.
TEST_F(ActivityBudgetManagerTest, AnUpdateRefusesWhatTheBackendLacksAndLeavesTheLine) {
    struct Case {
        const char* type;
        const char* costObjectSetter;
        const char* costObject;
        const char* personSetter; // nullptr: none
        const char* person;
        int32_t sequence;
        int32_t answer;
        const char* message;
    } cases[] = {
        {"Labor", "setLabor", "ENG", "setEmployee", "NOBODY", 5, 2, "There is no employee NOBODY."},
        {"Labor", "setLabor", "ENG", "setTradeGroup", "NOONE", 5, 2, "There is no trade group NOONE."},
        {"Material", "setItem", "NOSUCH", nullptr, "", 6, 2, "There is no MAT cost object NOSUCH."},
        {"Material", "setItem", "SAND", nullptr, "", 99, 1,
         "The budget line is no longer linked to the plan."},
    };
    {
        std::unique_ptr<Database> db = erp.Open();
        db->Exec("INSERT INTO budget_line(project_id, plan_id, ce_id, seq_no, cost_type, cost_object, "
                 "schedule_link, external_schedule, quantity) VALUES "
                 "('P1', 'PL', 'A1', 5, 2, 'ENG', 3, 'Mine.mpp', 4), ('P1', 'PL', 'A1', 6, 1, 'SAND', 3, "
                 "'Mine.mpp', 4)");
    }
    auto stored = [&] {
        return CStr(erp.Open()->Scalar(
            "SELECT group_concat(seq_no || ':' || cost_object || ':' || employee || ':' || "
            "trade_group || ':' || quantity, ' ') FROM budget_line WHERE ce_id = 'A1' "
            "AND seq_no IN (5, 6)"));
    };
    const std::string before = stored();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.costObject + " " + c.person);
        erp.Open()->Exec("UPDATE budget_line SET schedule_link = 3, external_schedule = 'Mine.mpp' "
                         "WHERE ce_id = 'A1' AND seq_no IN (5, 6)");
        Object line = CreateObject(std::string("ActivityBudget.") + c.type + "BudgetLine");
        auto set = [&](const std::string& setter, const Variant& value) {
            Call(line, setter, {ByVal(value)});
        };
        set(c.costObjectSetter, std::string(c.costObject));
        if (c.personSetter) set(c.personSetter, std::string(c.person));
        set("setRequiredQuantity", 9.0);
        set("setProjectID", std::string("P1"));
        set("setPlanID", std::string("PL"));
        set("setChargeElementID", std::string("A1"));
        set("setSequenceNumber", std::to_string(c.sequence));
        set("setExternalSchedule", std::string("Mine.mpp"));
        Object sequence = CreateObject(std::string("ActivityBudget.") + c.type + "BudgetLineSeq");
        Variant lineRef(line);
        Call(sequence, std::string("add") + c.type + "BudgetLine", {ByRef(lineRef)});
        Variant sequenceRef(sequence), deleteRef = int32_t(0);
        Object answer = ObjectOf(Call(manager, std::string("update") + c.type + "BudgetLineForScheduling",
                                      {ByRef(sequenceRef), ByRef(deleteRef)}));
        ASSERT_EQ(Err().Number, 0) << Err().Description;
        Object errors = ObjectOf(Call(answer, "getActivityBudgetErrorSeq"));
        ASSERT_EQ(CLng(Call(errors, "sizeActivityBudgetErrorStruct")), 1);
        Variant first = int32_t(0);
        Object entry = ObjectOf(Call(errors, "getActivityBudgetErrorStructAt", {ByRef(first)}));
        EXPECT_EQ(CLng(Call(entry, "getReturnValue")), c.answer);
        EXPECT_EQ(CStr(Call(entry, "getmessage")), c.message);
        EXPECT_EQ(CLng(Call(entry, "getSequenceNumber")), c.sequence);
        EXPECT_EQ(stored(), before);
    }
}

// The list of one charge element's lines gives them in the order of their numbers, whatever order they
// were stored in; an element whose key differs only by its padding is another element, in its place in
// the structure.
TEST_F(ActivityBudgetManagerTest, TheLinesOfAnElementComeInTheOrderOfTheirNumbersAndPlaces) {
    {
        std::unique_ptr<Database> db = erp.Open();
        db->Exec("UPDATE charge_element SET sort = 5 WHERE ce_id = 'A'");
        db->Exec("INSERT INTO charge_element(project_id, plan_id, ce_id, ce_type, sort) "
                 "VALUES ('P1', 'PL', 'A ', 4, 2), ('P1', 'PL', ' A', 4, 9)");
        for (const char* values : {"'A', 9", "'A', 4", "' A', 1", "'A', 6", "'A ', 7", "'A ', 1"})
            db->Exec(std::string("INSERT INTO budget_line(project_id, plan_id, ce_id, seq_no, cost_type, "
                                 "cost_object, schedule_link) VALUES ('P1', 'PL', ") +
                     values + ", 5, 'PERMIT', 2)");
    }
    auto listed = [&](const std::string& ce) {
        Variant project = std::string("P1"), plan = std::string("PL"), element = ce, one = int32_t(1);
        Call(manager, "addListSundryBudgetLine", {ByRef(project), ByRef(plan), ByVal(element), ByRef(one)});
        Object iterator = ObjectOf(Call(manager, "getIterator"));
        std::string out;
        while (CBool(Call(iterator, "hasMoreElements"))) {
            Object line = ObjectOf(Call(iterator, "nextelement"));
            out += "[" + CStr(Call(line, "getChargeElementID")) + "]" +
                   CStr(Call(line, "getSequenceNumber")) + " ";
        }
        Call(manager, "releaseAll");
        return out;
    };
    EXPECT_EQ(listed("A"), "[A ]1 [A ]7 [A]4 [A]6 [A]9 [ A]1 ");
    // Only the element's own lines, in their order, where no other element shares its key.
    {
        std::unique_ptr<Database> db = erp.Open();
        db->Exec("DELETE FROM budget_line WHERE ce_id IN ('A ', ' A')");
    }
    EXPECT_EQ(listed("A"), "[A]4 [A]6 [A]9 ");
    EXPECT_EQ(listed(" A "), "[A]4 [A]6 [A]9 ");
    ASSERT_EQ(Err().Number, 0) << Err().Description;
}

// A backend made before its keys were indexed without their padding still opens, and gains each index
// then: every budget line read or created looks its charge element, cost object, employee or trade group
// up by those keys, and without the index each look-up reads the whole table.
TEST_F(ActivityBudgetManagerTest, ABackendMadeBeforeTheTrimmedKeyIndexesGainsThemWhenOpened) {
    const struct {
        const char* index;
        const char* lookUp;
    } cases[] = {
        {"budget_line_by_trimmed_plan_and_type",
         "SELECT seq_no FROM budget_line WHERE trim(project_id, ' ') = 'P1' AND trim(plan_id, ' ') = 'PL' AND "
         "cost_type = 1"},
        {"charge_element_by_trimmed_keys",
         "SELECT project_id FROM charge_element WHERE trim(project_id, ' ') = 'P1' AND trim(plan_id, ' ') = 'PL' "
         "AND trim(ce_id, ' ') = 'A1'"},
        {"cost_object_by_trimmed_keys",
         "SELECT unit FROM cost_object WHERE kind = 'MAT' AND trim(project_id, ' ') = '' AND trim(code, ' ') = 'M1'"},
        {"employee_by_trimmed_code", "SELECT 1 FROM employee WHERE trim(code, ' ') = 'E1'"},
        {"trade_group_by_trimmed_code", "SELECT 1 FROM trade_group WHERE trim(code, ' ') = 'T1'"},
    };
    auto plan = [](Database& db, const std::string& sql) {
        std::string text;
        Statement st = db.Prepare("EXPLAIN QUERY PLAN " + sql);
        while (st.Step())
            text += st.Text(3) + "\n";
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const std::string hasIndex =
            std::string("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '") + c.index + "'";
        {
            auto db = erp.Open();
            EXPECT_EQ(CLng(db->Scalar(hasIndex)), 1);
            EXPECT_NE(plan(*db, c.lookUp).find(c.index), std::string::npos) << plan(*db, c.lookUp);
            db->Exec(std::string("DROP INDEX ") + c.index);
        }
        {
            // As a backend made before the index: the look-up reads the whole table.
            auto old = Database::Open(DatabasePath(erp.Config()), false);
            EXPECT_EQ(CLng(old->Scalar(hasIndex)), 0);
            EXPECT_EQ(plan(*old, c.lookUp).find(c.index), std::string::npos);
        }
        auto db = erp.Open();
        EXPECT_EQ(CLng(db->Scalar(hasIndex)), 1);
        EXPECT_NE(plan(*db, c.lookUp).find(c.index), std::string::npos) << plan(*db, c.lookUp);
    }
    EXPECT_EQ(CLng(erp.Open()->Scalar("SELECT count(*) FROM charge_element")), 4);
}

// A plan's lines of one cost type are found by the index without reading those of the other types, as
// the update and the listing read them, and a backend with the budget lines' first index (which led with
// the charge element) trades it for this one when it is opened.
TEST_F(ActivityBudgetManagerTest, APlansLinesOfOneCostTypeAreFoundWithoutTheOtherTypes) {
    const std::string lookUp = "EXPLAIN QUERY PLAN SELECT seq_no FROM budget_line WHERE trim(project_id, ' ') = 'P1' "
                               "AND trim(plan_id, ' ') = 'PL' AND schedule_link = 3 AND cost_type = 2";
    auto plan = [&](Database& db) {
        std::string text;
        Statement st = db.Prepare(lookUp);
        while (st.Step())
            text += st.Text(3) + "\n";
        return text;
    };
    auto indexes = [](Database& db) {
        std::string names;
        Statement st = db.Prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'budget_line' "
                                  "AND name NOT LIKE 'sqlite_autoindex%' ORDER BY name");
        while (st.Step())
            names += st.Text(0) + " ";
        return names;
    };
    {
        auto db = erp.Open();
        EXPECT_EQ(indexes(*db), "budget_line_by_trimmed_plan_and_type ");
        EXPECT_NE(plan(*db).find("cost_type=?"), std::string::npos) << plan(*db);
        db->Exec("DROP INDEX budget_line_by_trimmed_plan_and_type");
        db->Exec("CREATE INDEX budget_line_by_trimmed_keys ON budget_line(trim(project_id, ' '), "
                 "trim(plan_id, ' '), trim(ce_id, ' '), cost_type)");
    }
    {
        // As a backend of the first index: the other types' lines are read too.
        auto old = Database::Open(DatabasePath(erp.Config()), false);
        EXPECT_EQ(indexes(*old), "budget_line_by_trimmed_keys ");
        EXPECT_EQ(plan(*old).find("cost_type=?"), std::string::npos) << plan(*old);
    }
    auto db = erp.Open();
    EXPECT_EQ(indexes(*db), "budget_line_by_trimmed_plan_and_type ");
    EXPECT_NE(plan(*db).find("cost_type=?"), std::string::npos) << plan(*db);
}

// The lines addList loads for linking are the element's waiting lines as stored when it is called, whatever
// was written since the plan's lines were listed: by another connection, by the manager itself, or not at
// all (a value given to a listed line and never synchronized). Each case lists the plan's sundry lines,
// acts, then loads element A1's lines; a manager that lists only after the act gives what is stored.
TEST_F(ActivityBudgetManagerTest, AnElementsLinesForLinkingAreAsStoredWhateverWasWrittenSinceTheList) {
    auto list = [](Object& m) {
        Variant project = std::string("P1"), plan = std::string("PL"), node = std::string(""),
                file = std::string("Mine.mpp"), one = int32_t(1), callId = int32_t(0), flag = std::string("N");
        Object set = ObjectOf(Call(m, "listSundryBudgetLineForScheduling",
                                   {ByRef(project), ByRef(plan), ByRef(node), ByRef(file), ByRef(one),
                                    ByVal(int16_t(500)), ByRef(callId), ByRef(flag)}));
        return ObjectOf(Call(set, "getSundryBudgetLineListReference"));
    };
    // Loads the element's lines; with `link`, links them to the plan file (or sets the values given).
    auto load = [](Object& m, const std::string& ce, int16_t link = 0, const std::string& file = "Mine.mpp") {
        Variant project = std::string("P1"), plan = std::string("PL"), one = int32_t(1);
        Call(m, "addListSundryBudgetLine", {ByRef(project), ByRef(plan), ByVal(ce), ByRef(one)});
        Object iterator = ObjectOf(Call(m, "getIterator"));
        std::string out;
        while (CBool(Call(iterator, "hasMoreElements"))) {
            Object line = ObjectOf(Call(iterator, "nextelement"));
            out += CStr(Call(line, "getChargeElementID")) + "/" + CStr(Call(line, "getSequenceNumber")) +
                   " link " + CStr(Call(line, "getScheduleLink")) + " file '" +
                   CStr(Call(line, "getExternalSchedule")) + "' quantity " +
                   CStr(Call(line, "getRequiredQuantity")) + "; ";
            if (link) {
                Call(line, "setScheduleLink", {ByVal(link)});
                Call(line, "setExternalSchedule", {ByVal(file)});
            }
        }
        Call(m, "synchronize");
        Call(m, "releaseAll");
        return out;
    };
    TestBackend* current = nullptr; // each case's own backend
    auto other = [&](const char* sql) { return [&current, sql](Object&, Object&) { current->Open()->Exec(sql); }; };
    struct Case {
        const char* what;
        std::function<void(Object& manager, Object& page)> act;
        const char* expected; // A1's lines afterwards
    } cases[] = {
        {"nothing", [](Object&, Object&) {}, "A1/1 link 2 file '' quantity 0; "},
        {"another connection changes a value",
         other("UPDATE budget_line SET required_quantity = 42 WHERE ce_id = 'A1'"),
         "A1/1 link 2 file '' quantity 42; "},
        {"another connection unlinks the line", other("UPDATE budget_line SET schedule_link = 1 WHERE ce_id = 'A1'"),
         ""},
        {"another connection gives the line to another plan file",
         other("UPDATE budget_line SET external_schedule = 'Other.mpp' WHERE ce_id = 'A1'"), ""},
        {"another connection adds a waiting line",
         other("INSERT INTO budget_line(project_id, plan_id, ce_id, seq_no, cost_type, cost_object, schedule_link, "
               "required_quantity) VALUES ('P1', 'PL', 'A1', 2, 5, 'PERMIT', 2, 3)"),
         "A1/1 link 2 file '' quantity 0; A1/2 link 2 file '' quantity 3; "},
        {"the manager adds a waiting line",
         [](Object& m, Object&) {
             Object line = CreateObject("ActivityBudget.SundryBudgetLine");
             Call(line, "setSundryCost", {ByVal(std::string("PERMIT"))});
             Call(line, "setQuantity", {ByVal(5.0)});
             Call(line, "setProjectID", {ByVal(std::string("P1"))});
             Call(line, "setPlanID", {ByVal(std::string("PL"))});
             Call(line, "setChargeElementID", {ByVal(std::string("A1"))});
             Call(line, "setScheduleLink", {ByVal(int16_t(2))});
             Variant ref(line);
             Call(m, "Add", {ByRef(ref)});
             Call(m, "synchronize");
             Call(m, "releaseAll");
         },
         "A1/1 link 2 file '' quantity 0; A1/2 link 2 file '' quantity 5; "},
        {"the manager links the element", [&](Object& m, Object&) { load(m, "A1", 3); }, ""},
        {"the manager links another element",
         [&](Object& m, Object&) { load(m, "A", 3); }, "A1/1 link 2 file '' quantity 0; "},
        {"the manager gives the line a file and leaves it waiting",
         [&](Object& m, Object&) { load(m, "A1", 2, "Mine.mpp"); }, "A1/1 link 2 file 'Mine.mpp' quantity 0; "},
        {"a listed line is given a value that is never synchronized",
         [](Object&, Object& page) {
             for (int32_t i = 0; i < CLng(Call(page, "sizeSundryBudgetline")); ++i) {
                 Variant index = i;
                 Call(ObjectOf(Call(page, "getSundryBudgetLineAt", {ByRef(index)})), "setRequiredQuantity",
                      {ByVal(99.0)});
             }
         },
         "A1/1 link 2 file '' quantity 0; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestBackend fresh{kSeed};
        current = &fresh;
        Object m = CreateObject(progids::ActivityBudgetManager);
        Object page = list(m);
        c.act(m, page);
        const std::string loaded = load(m, "A1", 3);
        ASSERT_EQ(Err().Number, 0) << Err().Description;
        EXPECT_EQ(loaded, c.expected);
        // What was loaded was linked: loading it again finds nothing, and nor does a manager that lists now.
        EXPECT_EQ(load(m, "A1"), "");
        Object after = CreateObject(progids::ActivityBudgetManager);
        list(after);
        EXPECT_EQ(load(after, "A1"), "");
    }
}

// A plan's waiting lines are listed by their element's place in the structure, then its code, then their
// numbers, as the backend's own ordering of them gives: a line whose element is not found comes first, and
// lines alike in all three (their plans' keys differing only by padding) keep the backend's order.
TEST_F(ActivityBudgetManagerTest, APlansWaitingLinesAreListedInTheStructuresOrder) {
    const char* ordered = "SELECT plan_id || '/' || ce_id || '/' || seq_no FROM budget_line WHERE trim(project_id, ' ') = "
                          "'P1' AND trim(plan_id, ' ') = 'PL' AND schedule_link = 2 AND (trim(external_schedule, ' ') "
                          "= '' OR trim(external_schedule, ' ') = 'Mine.mpp') AND cost_type = 5 ORDER BY (SELECT "
                          "c.sort FROM charge_element c WHERE c.project_id = budget_line.project_id AND c.plan_id = "
                          "budget_line.plan_id AND c.ce_id = budget_line.ce_id), ce_id, seq_no";
    const char* line = "INSERT INTO budget_line(project_id, plan_id, ce_id, seq_no, cost_type, cost_object, "
                       "schedule_link) VALUES ";
    struct Case {
        const char* what;
        std::vector<std::string> sql;
    } cases[] = {
        {"places against codes, and a line of no element",
         {"UPDATE budget_line SET seq_no = 7 WHERE ce_id = 'A' AND seq_no = 1",
          "UPDATE charge_element SET sort = 1 WHERE ce_id = 'OUT'",
          "UPDATE charge_element SET sort = 2 WHERE ce_id IN ('A1', 'A')",
          "UPDATE charge_element SET sort = 3 WHERE ce_id = 'TOP'",
          std::string(line) + "('P1', 'PL', 'OUT', 3, 5, 'PERMIT', 2), ('P1', 'PL', 'OUT', 2, 5, 'PERMIT', 2), "
                              "('P1', 'PL', 'TOP', 1, 5, 'PERMIT', 2), ('P1', 'PL', 'GONE', 1, 5, 'PERMIT', 2), "
                              "('P1', 'PL', 'A1', 4, 5, 'PERMIT', 2)"}},
        {"lines alike but for their plans' padding",
         {"INSERT INTO plan(project_id, plan_id) SELECT project_id, 'PL ' FROM plan WHERE plan_id = 'PL'",
          "INSERT INTO charge_element(project_id, plan_id, ce_id, ce_type, sort) VALUES ('P1', 'PL ', 'A1', 4, 0), "
          "('P1', 'PL ', 'A', 4, 0), ('P1', 'PL ', 'OUT', 4, 0)",
          "UPDATE charge_element SET sort = 0",
          std::string(line) + "('P1', 'PL ', 'A1', 1, 5, 'PERMIT', 2), ('P1', 'PL ', 'OUT', 1, 5, 'PERMIT', 2), "
                              "('P1', 'PL ', 'A', 1, 5, 'PERMIT', 2), ('P1', 'PL', 'A1', 2, 5, 'PERMIT', 2), "
                              "('P1', 'PL ', 'A1', 2, 5, 'PERMIT', 2)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestBackend fresh{kSeed};
        std::vector<std::string> expected;
        {
            auto db = fresh.Open();
            db->Exec("PRAGMA foreign_keys = OFF");
            for (const auto& sql : c.sql)
                db->Exec(sql);
            Statement st = db->Prepare(ordered);
            while (st.Step())
                expected.push_back(st.Text(0));
        }
        Object m = CreateObject(progids::ActivityBudgetManager);
        Variant project = std::string("P1"), plan = std::string("PL"), node = std::string(""),
                file = std::string("Mine.mpp"), one = int32_t(1), callId = int32_t(0), flag = std::string("N");
        Object set = ObjectOf(Call(m, "listSundryBudgetLineForScheduling",
                                   {ByRef(project), ByRef(plan), ByRef(node), ByRef(file), ByRef(one),
                                    ByVal(int16_t(500)), ByRef(callId), ByRef(flag)}));
        ASSERT_EQ(Err().Number, 0) << Err().Description;
        Object page = ObjectOf(Call(set, "getSundryBudgetLineListReference"));
        std::vector<std::string> listed;
        for (int32_t i = 0; i < CLng(Call(page, "sizeSundryBudgetline")); ++i) {
            Variant index = i;
            Object l = ObjectOf(Call(page, "getSundryBudgetLineAt", {ByRef(index)}));
            listed.push_back(CStr(Call(l, "getPlanID")) + "/" + CStr(Call(l, "getChargeElementID")) + "/" +
                             CStr(Call(l, "getSequenceNumber")));
        }
        EXPECT_GE(listed.size(), 6u);
        EXPECT_EQ(listed, expected);
    }
}

// What a list call read serves only the lines of its own cost type, plan and plan file: an element's lines
// of another are read from the backend, also after a list call that failed with another file.
TEST_F(ActivityBudgetManagerTest, AnElementsLinesOfAnotherTypePlanOrFileThanTheListsAreReadFromTheBackend) {
    erp.Open()->Exec("INSERT INTO budget_line(project_id, plan_id, ce_id, seq_no, cost_type, cost_object, "
                     "schedule_link) VALUES ('P1', 'PL', 'A', 9, 1, 'SAND', 2)");
    auto list = [&](const std::string& type, const std::string& planId, const std::string& fileName) {
        Variant project = std::string("P1"), plan = planId, node = std::string(""), file = fileName,
                one = int32_t(1), callId = int32_t(0), flag = std::string("N");
        Call(manager, "list" + type + "BudgetLineForScheduling",
             {ByRef(project), ByRef(plan), ByRef(node), ByRef(file), ByRef(one), ByVal(int16_t(500)),
              ByRef(callId), ByRef(flag)});
        const bool failed = Err().Number != 0;
        Err().Clear();
        return failed;
    };
    auto load = [&](const std::string& type, const std::string& planId, const std::string& projectId = "P1") {
        Variant project = projectId, plan = planId, one = int32_t(1);
        Call(manager, "addList" + type + "BudgetLine", {ByRef(project), ByRef(plan), ByVal(std::string("A")), ByRef(one)});
        Object iterator = ObjectOf(Call(manager, "getIterator"));
        std::string out;
        while (CBool(Call(iterator, "hasMoreElements"))) {
            Object line = ObjectOf(Call(iterator, "nextelement"));
            out += CStr(Call(line, "getSequenceNumber")) + " '" + CStr(Call(line, "getExternalSchedule")) + "' ";
        }
        Call(manager, "releaseAll");
        return out;
    };
    // Both types listed with the same file, the sundry lines last.
    ASSERT_FALSE(list("Material", "PL", "Mine.mpp"));
    ASSERT_FALSE(list("Sundry", "PL", "Mine.mpp"));
    EXPECT_EQ(load("Sundry", "PL"), "1 'Mine.mpp' ");
    EXPECT_EQ(load("Material", "PL"), "9 '' ");
    EXPECT_EQ(load("Sundry", "ELSEWHERE"), "");
    EXPECT_EQ(load("Sundry", "PL", "P2"), "");
    // A list of a plan that does not exist fails, and the file it named is the one the lines are loaded of.
    ASSERT_TRUE(list("Sundry", "NONE", "Other.mpp"));
    EXPECT_EQ(load("Sundry", "PL"), "2 'Other.mpp' ");
    ASSERT_EQ(Err().Number, 0) << Err().Description;
}

// The line a schedule's refresh is shown answers every member as the line read whole does: the values the
// refresh reads at once, the rest (cost object, dates, description, item code...) when asked, also after
// the manager that showed it is gone, and a setter called on it before any getter.
TEST_F(ActivityBudgetManagerTest, ALineShownForSchedulingAnswersEveryGetterAsTheWholeLine) {
    {
        std::unique_ptr<Database> db = erp.Open();
        db->Exec("INSERT INTO cost_object(kind, code, description, unit) VALUES ('MAT', 'GRAVEL', 'Gravel 8/16', "
                 "'t'), ('LAB', 'WELD', 'Welder', 'h'), ('EQP', 'LIFT', 'Lift', 'd'), ('SUB', 'ROOF', 'Roofer', "
                 "'m2'), ('SUN', 'FEE', 'Fees', 'pc')");
        const char* objects[] = {"GRAVEL", "WELD", "LIFT", "ROOF", "FEE"};
        for (int t = 1; t <= 5; ++t)
            db->Exec("INSERT INTO budget_line(project_id, plan_id, ce_id, seq_no, cost_type, cost_object, unit, "
                     "quantity, required_quantity, net_quantity, duration, required_duration, cost_amount, "
                     "start_ts, finish_ts, schedule_link, external_schedule, employee, trade_group) VALUES ('P1', "
                     "'PL', 'OUT', " + std::to_string(10 + t) + ", " + std::to_string(t) + ", '" + objects[t - 1] +
                     "', 'u" + std::to_string(t) + "', 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, '20250303080000', "
                     "'20250425170000', 3, 'Mine.mpp', '', '" + (t == 2 ? "CARP" : "") + "')");
    }
    const char* types[] = {"Material", "Labor", "Equipment", "Subcontracting", "Sundry"};
    auto answer = [](const Object& line, const std::string& getter) {
        Variant v = Call(line, getter);
        if (Err().Number != 0) {
            std::string failed = "error " + std::to_string(Err().Number);
            Err().Clear();
            return failed;
        }
        if (auto o = v.Peek<Object>()) return o->IsNothing() ? std::string("nothing") : JavaDateStamp(*o);
        return v.IsEmpty() ? std::string("empty") : CStr(v);
    };
    for (int t = 1; t <= 5; ++t) {
        SCOPED_TRACE(types[t - 1]);
        const int32_t seq = 10 + t;
        Variant project = std::string("P1"), plan = std::string("PL"), ce = std::string("OUT"), number = seq;
        Object whole = ObjectOf(Call(manager, std::string("show") + types[t - 1] + "BudgetLine",
                                     {ByRef(project), ByRef(plan), ByRef(ce), ByRef(number)}));
        ASSERT_FALSE(whole.IsNothing());
        std::vector<std::string> getters;
        for (const Field& f : BudgetLineKind(t).fields)
            getters.insert(getters.end(), f.getters.begin(), f.getters.end());
        // Each getter first, on a line of its own, once while the manager lives and once after it is gone.
        for (const std::string& getter : getters) {
            Object shown = Linked(types[t - 1], "OUT", seq);
            ASSERT_FALSE(shown.IsNothing());
            EXPECT_EQ(answer(shown, getter), answer(whole, getter)) << getter;
            shown = Linked(types[t - 1], "OUT", seq);
            manager = CreateObject(progids::ActivityBudgetManager);
            EXPECT_EQ(answer(shown, getter), answer(whole, getter)) << getter << ", the manager gone";
            for (const std::string& other : getters)
                EXPECT_EQ(answer(shown, other), answer(whole, other)) << getter << ", then " << other;
        }
        Object shown = Linked(types[t - 1], "OUT", seq);
        Call(shown, "setExternalSchedule", {ByVal(std::string("Else.mpp"))});
        EXPECT_EQ(answer(shown, "getExternalSchedule"), "Else.mpp");
        EXPECT_EQ(answer(shown, "getRelatedStartDate"), answer(whole, "getRelatedStartDate"));
    }
    ASSERT_EQ(Err().Number, 0) << Err().Description;
}

// Keys that differ only by their padding are different charge elements: the line shown is the first in
// the structure's order, as the lines of an element are listed.
TEST_F(ActivityBudgetManagerTest, ALineShownForSchedulingOfPaddedKeysIsTheFirstInTheStructuresOrder) {
    {
        std::unique_ptr<Database> db = erp.Open();
        db->Exec("UPDATE charge_element SET sort = 5 WHERE ce_id = 'A'");
        db->Exec("INSERT INTO charge_element(project_id, plan_id, ce_id, ce_type, sort) VALUES ('P1', 'PL', 'A ', 4, "
                 "2), ('P1', 'PL', ' A', 4, 9)");
        for (const char* values : {"'A', 7, 1.5", "' A', 7, 2.5", "'A ', 7, 3.5"})
            db->Exec(std::string("INSERT INTO budget_line(project_id, plan_id, ce_id, seq_no, required_quantity, "
                                 "cost_type, cost_object, schedule_link) VALUES ('P1', 'PL', ") +
                     values + ", 5, 'PERMIT', 3)");
    }
    Object shown = Linked("Sundry", "A", 7);
    ASSERT_FALSE(shown.IsNothing());
    EXPECT_EQ(CStr(Call(shown, "getChargeElementID")), "A ");
    EXPECT_EQ(CDbl(Call(shown, "getRequiredQuantity")), 3.5);
    {
        std::unique_ptr<Database> db = erp.Open();
        db->Exec("DELETE FROM budget_line WHERE ce_id = 'A '");
    }
    shown = Linked("Sundry", "A", 7);
    EXPECT_EQ(CStr(Call(shown, "getChargeElementID")), "A");
    EXPECT_EQ(CDbl(Call(shown, "getRequiredQuantity")), 1.5);
    EXPECT_TRUE(Linked("Sundry", "A", 8).IsNothing());
    ASSERT_EQ(Err().Number, 0) << Err().Description;
}

// A refresh asks for the lines one by one, element after element: each answer is the line as stored at
// that call, in whatever order the calls come (forward, backward, an element of more lines than are read
// at once), and after another connection or the manager itself changed the lines in between.
TEST_F(ActivityBudgetManagerTest, LinesShownForSchedulingOneByOneAreAsStoredAtEachCall) {
    std::vector<std::pair<std::string, int32_t>> keys;
    {
        std::unique_ptr<Database> db = erp.Open();
        for (int e = 0; e < 60; ++e) {
            char code[8];
            std::snprintf(code, sizeof code, "E%03d", e);
            db->Exec(std::string("INSERT INTO charge_element(project_id, plan_id, ce_id, ce_type, sort) VALUES ('P1', "
                                 "'PL', '") + code + "', 4, " + std::to_string(100 + e) + ")");
            const int lines = e == 30 ? 70 : 1 + e % 3; // one element of more lines than a first read takes
            for (int n = 1; n <= lines; ++n) {
                // Every fourth number is not linked to the plan and is not shown.
                const int link = n % 4 == 0 ? 2 : 3;
                db->Exec(std::string("INSERT INTO budget_line(project_id, plan_id, ce_id, seq_no, cost_type, "
                                     "cost_object, required_quantity, schedule_link) VALUES ('P1', 'PL', '") +
                         code + "', " + std::to_string(n) + ", 5, 'PERMIT', " + std::to_string(e * 1000 + n) + ", " +
                         std::to_string(link) + ")");
                keys.emplace_back(code, n);
            }
        }
    }
    auto expected = [&](const std::pair<std::string, int32_t>& key, double added) {
        return key.second % 4 == 0 ? -1.0 : std::stoi(key.first.substr(1)) * 1000 + key.second + added;
    };
    auto shown = [&](const std::pair<std::string, int32_t>& key) {
        Object line = Linked("Sundry", key.first, key.second);
        return line.IsNothing() ? -1.0 : CDbl(Call(line, "getRequiredQuantity"));
    };
    for (const auto& key : keys)
        ASSERT_EQ(shown(key), expected(key, 0)) << key.first << " " << key.second;
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        ASSERT_EQ(shown(*key), expected(*key, 0)) << key->first << " " << key->second << ", backward";
    // Half way through, another connection changes every line; then a manager of this process does.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i == keys.size() / 2) {
            std::unique_ptr<Database> db = erp.Open();
            db->Exec("UPDATE budget_line SET required_quantity = required_quantity + 0.5");
        }
        ASSERT_EQ(shown(keys[i]), expected(keys[i], i < keys.size() / 2 ? 0 : 0.5)) << keys[i].first << " " << keys[i].second;
    }
    // This manager changes the line that comes next, among the rows already read for the calls.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i == 11) {
            Variant project = std::string("P1"), plan = std::string("PL"), ce = keys[i].first, number = keys[i].second;
            Object line = ObjectOf(Call(manager, "showSundryBudgetLine",
                                        {ByRef(project), ByRef(plan), ByRef(ce), ByRef(number)}));
            Call(line, "setRequiredQuantity", {ByVal(2.25)});
            Call(manager, "synchronize");
            ASSERT_EQ(Err().Number, 0) << Err().Description;
        }
        const double want = i == 11 ? 2.25 : expected(keys[i], 0.5);
        ASSERT_EQ(shown(keys[i]), want) << keys[i].first << " " << keys[i].second << ", after a synchronize";
    }
    ASSERT_EQ(Err().Number, 0) << Err().Description;
}

// The update compares each line sent with the line as stored and writes only what differs; a linked line
// not sent is unlinked. Whatever it did not send (quantities, unit, cost, refusal...) stays as stored, and
// a line sent as it is stored is not written at all.
TEST_F(ActivityBudgetManagerTest, AnUpdateWritesOnlyWhatDiffersAndLeavesTheRestOfEachLine) {
    {
        std::unique_ptr<Database> db = erp.Open();
        db->Exec("INSERT INTO budget_line(project_id, plan_id, ce_id, seq_no, cost_type, cost_object, "
                 "reference_type, employee, trade_group, unit, quantity, required_quantity, net_quantity, "
                 "duration, required_duration, cost_amount, start_ts, finish_ts, schedule_link, "
                 "external_schedule) VALUES "
                 "('P1', 'PL', 'A1', 5, 2, 'ENG', 2, '', 'CARP', 'h', 4, 5, 6, 7, 8, 90, '20260105080000', "
                 "'20260109170000', 3, 'Mine.mpp'), "
                 "('P1', 'PL', 'A1', 6, 2, 'ENG', 2, '', 'CARP', 'h', 4, 5, 6, 7, 8, 90, '20260105080000', "
                 "'20260109170000', 3, 'Mine.mpp'), "
                 "('P1', 'PL', 'A1', 7, 2, 'ENG', 2, 'SMITH', '', 'h', 4, 5, 6, 7, 8, 90, '20260105080000', "
                 "'20260109170000', 3, 'Mine.mpp'), "
                 "('P1', 'PL', 'A1', 8, 2, 'ENG', 2, '', 'CARP', 'h', 4, 5, 6, 7, 8, 90, '20260105080000', "
                 "'20260109170000', 3, 'Mine.mpp')");
        db->Exec("CREATE TABLE written(seq_no INTEGER); CREATE TRIGGER count_written AFTER UPDATE ON "
                 "budget_line BEGIN INSERT INTO written VALUES (new.seq_no); END");
    }
    auto row = [&](int32_t seq) {
        std::unique_ptr<Database> db = erp.Open();
        Statement st = db->Prepare("SELECT * FROM budget_line WHERE ce_id = 'A1' AND seq_no = ?");
        st.BindAll({seq});
        std::map<std::string, std::string> out;
        if (st.Step())
            for (int c = 0; c < st.ColumnCount(); ++c) {
                const Variant v = st.Value(c);
                out[st.ColumnName(c)] = v.IsEmpty() ? "NULL" : std::to_string(int(v.Type())) + ":" + CStr(v);
            }
        return out;
    };
    std::map<int32_t, std::map<std::string, std::string>> expected;
    for (int32_t seq : {5, 6, 7, 8})
        expected[seq] = row(seq);
    struct Sent {
        int32_t sequence;
        const char* start;
        const char* finish;
        const char* changed; // the column the update changes, with its new value (nullptr: none)
        const char* value;
    } sent[] = {
        {5, "20260105080000", "20260109170000", nullptr, nullptr},          // as stored
        {6, "20260112080000", "20260109170000", "start_ts", "8:20260112080000"}, // another start
        {7, "20260105080000", "20260109170000", "employee", "8:"}, // a trade group now: no employee
    };
    Object sequence = CreateObject("ActivityBudget.LaborBudgetLineSeq");
    for (const Sent& s : sent) {
        Object line = CreateObject("ActivityBudget.LaborBudgetLine");
        auto set = [&](const char* setter, const Variant& value) { Call(line, setter, {ByVal(value)}); };
        set("setLabor", std::string("ENG"));
        set("setTradeGroup", std::string("CARP"));
        set("setProjectID", std::string("P1"));
        set("setPlanID", std::string("PL"));
        set("setChargeElementID", std::string("A1"));
        set("setSequenceNumber", std::to_string(s.sequence));
        set("setRelatedStartDate", Variant(MakeJavaDate(s.start)));
        set("setRelatedFinishDate", Variant(MakeJavaDate(s.finish)));
        set("setExternalSchedule", std::string("Mine.mpp"));
        Variant lineRef(line);
        Call(sequence, "addLaborBudgetLine", {ByRef(lineRef)});
        if (s.changed) expected[s.sequence][s.changed] = s.value;
    }
    expected[7]["trade_group"] = "8:CARP";
    expected[8]["schedule_link"] = "3:1"; // not sent: unlinked, the rest kept
    expected[8]["external_schedule"] = "8:";
    Variant sequenceRef(sequence), deleteRef = int32_t(0);
    Object answer = ObjectOf(Call(manager, "updateLaborBudgetLineForScheduling", {ByRef(sequenceRef), ByRef(deleteRef)}));
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(CLng(Call(ObjectOf(Call(answer, "getActivityBudgetErrorSeq")), "sizeActivityBudgetErrorStruct")), 0);
    for (int32_t seq : {5, 6, 7, 8}) {
        SCOPED_TRACE(seq);
        EXPECT_EQ(row(seq), expected[seq]);
    }
    EXPECT_EQ(CStr(erp.Open()->Scalar("SELECT group_concat(seq_no, ' ') FROM (SELECT seq_no FROM written "
                                      "ORDER BY seq_no)")),
              "6 7 8");
}

// A look for the numbers in use above an element's lines asks each number of each cost type: the numbers
// not there are answered as a failure of the call (not found), also where the answer comes from the
// element's highest number noted at an earlier call, and a line written since, by this process or
// another, is found.
TEST_F(ActivityBudgetManagerTest, ANumberNotInUseIsNotFoundUntilALineTakesIt) {
    auto show = [&](const std::string& type, const std::string& ce, int32_t seq) {
        Err().Clear();
        Variant project = std::string("P1"), plan = std::string("PL"), element = ce, number = seq;
        return ObjectOf(Call(manager, "show" + type + "BudgetLine",
                             {ByRef(project), ByRef(plan), ByRef(element), ByRef(number)}));
    };
    auto expectNotFound = [&](const std::string& type, const std::string& ce, int32_t seq) {
        Object line = show(type, ce, seq);
        EXPECT_TRUE(line.IsNothing());
        EXPECT_EQ(Err().Number, failures::NotFound);
        EXPECT_EQ(Err().Source, progids::ActivityBudgetManager);
        EXPECT_EQ(Err().Description, MessageDescription("The " + type + " budget line " + std::to_string(seq) +
                                                        " of charge element " + ce + " does not exist."));
        Err().Clear();
    };
    auto insert = [&](const char* ce, int32_t seq, int costType, const char* costObject) {
        std::unique_ptr<Database> db = erp.Open();
        db->Run("INSERT INTO budget_line(project_id, plan_id, ce_id, seq_no, cost_type, cost_object, schedule_link) "
                "VALUES ('P1', 'PL', ?, ?, ?, ?, 1)",
                {std::string(ce), seq, costType, std::string(costObject)});
    };
    auto create = [&](const char* ce) { // a Sundry line made by this process, the number the next one
        Object line = CreateObject("ActivityBudget.SundryBudgetLine");
        Call(line, "setSundryCost", {ByVal(std::string("PERMIT"))});
        Call(line, "setQuantity", {ByVal(1.0)});
        Call(line, "setProjectID", {ByVal(std::string("P1"))});
        Call(line, "setPlanID", {ByVal(std::string("PL"))});
        Call(line, "setChargeElementID", {ByVal(std::string(ce))});
        Variant ref(line);
        Call(manager, "Add", {ByRef(ref)});
        Call(manager, "synchronize");
        Call(manager, "releaseAll");
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        return CLng(Call(line, "getSequenceNumber"));
    };
    // Element A holds Sundry lines 1 to 3.
    ASSERT_FALSE(show("Sundry", "A", 3).IsNothing());
    expectNotFound("Material", "A", 3); // a number in use, of another cost type
    ASSERT_FALSE(show("Sundry", "A", 3).IsNothing()); // the highest, asked after a look found nothing
    struct Case {
        const char* how;
        std::function<void()> write; // makes line 4 of element A, of the type named
        const char* type;
    } cases[] = {
        {"another connection's Material line", [&] { insert("A", 4, 1, "SAND"); }, "Material"},
        {"this process's create", [&] { EXPECT_EQ(create("A"), 4); }, "Sundry"},
        {"another connection's Labor line", [&] { insert("A", 4, 2, "ENG"); }, "Labor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        erp.Open()->Exec("DELETE FROM budget_line WHERE ce_id = 'A' AND seq_no >= 4");
        for (const char* type : {"Material", "Labor", "Equipment", "Subcontracting", "Sundry"})
            for (int32_t seq : {4, 5, 9})
                expectNotFound(type, "A", seq);
        expectNotFound("Sundry", "OUT", 4); // another element, between the looks at A
        expectNotFound("Sundry", "A", 4);
        c.write();
        Object line = show(c.type, "A", 4);
        ASSERT_FALSE(line.IsNothing()) << Err().Description;
        EXPECT_EQ(CLng(Call(line, "getSequenceNumber")), 4);
        expectNotFound("Sundry", "A", 5);
        for (const char* type : {"Material", "Labor", "Sundry"})
            if (std::string(type) != c.type) expectNotFound(type, "A", 4);
    }
}

// A created line takes the unit and description of the cost object it ends up naming: a standard one
// before the project's own of the same code, the project's where no standard one is there.
TEST_F(ActivityBudgetManagerTest, ACreatedLineTakesTheUnitAndDescriptionOfTheCostObjectItNames) {
    {
        std::unique_ptr<Database> db = erp.Open();
        db->Exec("UPDATE cost_object SET description = 'Engineer' WHERE kind = 'LAB' AND code = 'ENG'");
        db->Exec("INSERT INTO cost_object(kind, project_id, code, description, unit) VALUES "
                 "('LAB', 'P1', 'ENG', 'Project engineer', 'wk'), ('LAB', 'P1', 'SURV', 'Surveyor', 'mo'), "
                 "('LAB', 'P2', 'GUARD', 'Guard', 'n')");
    }
    struct Case {
        const char* costObject;
        const char* unit; // nullptr: refused
        const char* description;
        int32_t referenceType;
    } cases[] = {
        {"ENG", "h", "Engineer", 2},
        {" SURV ", "mo", "Surveyor", 1},
        {"GUARD", nullptr, "", 0}, // another project's only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.costObject);
        Err().Clear();
        Object line = CreateObject("ActivityBudget.LaborBudgetLine");
        Call(line, "setLabor", {ByVal(std::string(c.costObject))});
        Call(line, "setQuantity", {ByVal(2.0)});
        Call(line, "setTradeGroup", {ByVal(std::string("CARP"))});
        Call(line, "setProjectID", {ByVal(std::string("P1"))});
        Call(line, "setPlanID", {ByVal(std::string("PL"))});
        Call(line, "setChargeElementID", {ByVal(std::string("OUT"))});
        Variant ref(line);
        Call(manager, "Add", {ByRef(ref)});
        Call(manager, "synchronize");
        Call(manager, "releaseAll");
        if (!c.unit) {
            EXPECT_EQ(Err().Number, failures::Refused);
            continue;
        }
        ASSERT_EQ(Err().Number, 0) << Err().Description;
        Variant project = std::string("P1"), plan = std::string("PL"), ce = std::string("OUT"),
                number = Call(line, "getSequenceNumber");
        Object read = ObjectOf(Call(manager, "showLaborBudgetLine", {ByRef(project), ByRef(plan), ByRef(ce), ByRef(number)}));
        ASSERT_FALSE(read.IsNothing()) << Err().Description;
        for (const Object& l : {line, read}) {
            EXPECT_EQ(CStr(Call(l, "getUnit")), c.unit);
            EXPECT_EQ(CStr(Call(l, "getLaborDescription")), c.description);
            EXPECT_EQ(CLng(Call(l, "getReferenceTypeOfCostUnit")), c.referenceType);
        }
    }
}
