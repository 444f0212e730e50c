/*
 * Tests KovaBudget against a TestBackend seeded with one project, plan PL and budget lines of all
 * five cost types. The tests cover reading the lines waiting under a node page by page and linking
 * them to a plan file, refreshing one line, creating lines, sending updates and putting links back
 * to waiting. The fixture aims a budget at project P1, plan PL and node TOP, and its helpers query
 * the budget_line table directly, so each check sees what the ERP stored and not only what a
 * method returned. As the seed and the checks use them, schedule link 3 with a file name means
 * linked to that file, 2 means waiting and 1 means no link. Failures are read through Err():
 * number 100 for reading and not-found failures, the ERP's number plus 100 for other failed calls
 * such as a missing manager outside the read, a refused create or a failed link correction, and
 * 777 for joined update refusals.
 */
#include "dataobjects/KovaBudget.h"

#include <functional>

#include <gtest/gtest.h>

#include "dataobjects/ClassRegistration.h"
#include "dataobjects/KovaProjectData.h"
#include "dataobjects/Main.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/middleware/TestBackend.h"

using namespace platform::automation;
using namespace KovaDataObjects;
using platform::middleware::Fault;
using platform::middleware::TestBackend;

namespace {

// ProgId of the ERP's budget manager. Tests unregister it to make object creation fail, and aim
// faults at its list, update and synchronize members.
constexpr const char* kManager = "ActivityBudget.ActivityBudgetManager";
// Plan file that the read links lines to. It ends up in each line's external_schedule column, and
// lines linked to any other file are skipped by the read.
constexpr const char* kFile = "Bridge.mpp";

// Plan PL: TOP with A and B below it, OUT beside it. Sequence numbers count within a charge element:
// A 1 concrete, 2 own steel, 3 engineer E1, 4 crane, 5 permit linked to another plan file, 6 refused;
// B 1 engineer CARP, 2 engineer without employee or trade group, 3 painting, 4 own fee; OUT 1 permit.
constexpr const char* kSeed = R"({
  "company": {"number": 1},
  "costObjects": [
    {"kind": "MAT", "code": "CONCRETE", "description": " Concrete C30 ", "unit": "m3", "costPrice": 90},
    {"kind": "LAB", "code": "ENG", "description": "Engineer", "unit": "h"},
    {"kind": "LAB", "code": "WELD", "description": "Welder", "unit": "h"},
    {"kind": "EQP", "code": "CRANE", "description": "Crane", "unit": "d"},
    {"kind": "EQP", "code": "PUMP", "description": "Pump", "unit": "d"},
    {"kind": "SUB", "code": "PAINT", "description": "Painting", "unit": "m2"},
    {"kind": "SUB", "code": "ROOF", "description": "Roofing", "unit": "m2"},
    {"kind": "SUN", "code": "PERMIT", "description": "Permit", "unit": "pc"}],
  "employees": [{"code": "E1", "name": "Eva"}],
  "tradeGroups": [{"code": "CARP", "description": "Carpenters"}],
  "projects": [{"id": "P1", "description": "Bridge",
    "costObjects": [{"kind": "MAT", "code": "STEEL", "description": "Own steel", "unit": "t"},
                    {"kind": "SUN", "code": "FEE", "description": "Own fee", "unit": "pc"}],
    "plans": [{"id": "PL", "topChargeElement": "TOP",
      "chargeElements": [{"id": "TOP", "type": 1}, {"id": "A", "parent": "TOP", "type": 4},
                         {"id": "B", "parent": "TOP", "type": 4}, {"id": "OUT", "type": 1}],
      "budgetLines": [
        {"chargeElement": "A", "costType": 1, "costObject": "CONCRETE", "requiredQuantity": 12.5, "costAmount": 90,
         "start": "2026-03-02", "finish": "2026-03-06 17:30"},
        {"chargeElement": "A", "costType": 1, "costObject": "STEEL", "costObjectProject": "P1", "requiredQuantity": 2},
        {"chargeElement": "A", "costType": 2, "costObject": "ENG", "employee": "E1", "quantity": 40,
         "requiredQuantity": 32, "costAmount": 2400},
        {"chargeElement": "A", "costType": 3, "costObject": "CRANE", "duration": 5, "requiredDuration": 4,
         "costAmount": 2000},
        {"chargeElement": "A", "costType": 5, "costObject": "PERMIT", "scheduleLink": 3, "externalSchedule": "Other.mpp"},
        {"chargeElement": "A", "costType": 4, "costObject": "PAINT", "scheduleLink": 1, "refuseMessage": "Actuals booked"},
        {"chargeElement": "B", "costType": 2, "costObject": "ENG", "tradeGroup": "CARP", "quantity": 8,
         "requiredQuantity": 6},
        {"chargeElement": "B", "costType": 2, "costObject": "ENG"},
        {"chargeElement": "B", "costType": 4, "costObject": "PAINT", "unit": "m2", "requiredQuantity": 300,
         "costAmount": 4500},
        {"chargeElement": "B", "costType": 5, "costObject": "FEE", "costObjectProject": "P1", "requiredQuantity": 1,
         "costAmount": 50},
        {"chargeElement": "OUT", "costType": 5, "costObject": "PERMIT"}]}]}]
})";

// One stored row's schedule link and external schedule file, as Stored reads them. A row that no
// longer exists reads as link 0 with file "<gone>", and the deletion tests compare against that.
struct Row {
    int32_t link;
    std::string file;
};

} // namespace

// Each test gets its own seeded backend and a budget aimed at project P1, plan PL and node TOP, so
// the lines under A and B are in reach and OUT is not.
class KovaBudgetTest : public ::testing::Test {
protected:
    // Control() on this backend caps page sizes, sets completion flags, arms faults and keeps the
    // call log that the tests inspect.
    TestBackend erp{kSeed};
    // Passed by reference to every budget method, matching the ByRef first argument in the by-name
    // calls.
    std::string connector = "DEMO";
    KovaBudget budget;

    // Only these three fields are set; the line collection has no value until a read offers lines.
    void SetUp() override {
        budget.Project = "P1";
        budget.Plan = "PL";
        budget.ConnectedCE = "TOP";
    }

    // Reads the database directly rather than through the budget, so it shows what the ERP kept
    // after a method returns.
    Row Stored(const std::string& ce, int32_t seq) {
        auto db = erp.Open();
        platform::middleware::Statement st =
            db->Prepare("SELECT schedule_link, external_schedule FROM budget_line WHERE ce_id = ? AND "
                        "seq_no = ?");
        st.BindAll({ce, seq});
        // Step returns false when no row matches, which happens once a line has been deleted.
        if (!st.Step()) return {0, "<gone>"};
        return {static_cast<int32_t>(st.Int(0)), st.Text(1)};
    }
    // The column name is spliced into the SQL text, so callers pass only fixed column names; CDbl
    // turns the scalar into a double.
    double Column(const std::string& column, const std::string& ce, int32_t seq) {
        auto db = erp.Open();
        return CDbl(
            db->Scalar("SELECT " + column + " FROM budget_line WHERE ce_id = ? AND seq_no = ?", {ce, seq}));
    }
    // Same query as Column but read as text. Passing "count(*)" as the column gives the number of
    // rows at that charge element and sequence, which is "0" when there are none.
    std::string Text(const std::string& column, const std::string& ce, int32_t seq) {
        auto db = erp.Open();
        return CStr(
            db->Scalar("SELECT " + column + " FROM budget_line WHERE ce_id = ? AND seq_no = ?", {ce, seq}));
    }
    // Returns zero both when the collection holds no lines and when a read left it without a
    // value.
    size_t Lines() { return budget.KovaBudgetLines ? budget.KovaBudgetLines->size() : 0; }
    // Linear search by charge element and sequence number. It returns null when the read did not
    // offer that line, and tests use this to prove a line was skipped.
    std::shared_ptr<KovaBudgetLine> Line(const std::string& ce, int32_t seq) {
        if (budget.KovaBudgetLines)
            for (const auto& l : *budget.KovaBudgetLines)
                if (l->ChargeElement == ce && l->BudgetLine == seq) return l;
        return nullptr;
    }
};

TEST_F(KovaBudgetTest, ReadsTheWaitingLinesOfAllCostTypesOverSeveralPagesAndLinksThem) {
    // A cap of one line per page forces each cost type with several waiting lines through several
    // list calls, so this checks that the pages are joined in order.
    erp.Control().SetPageSizeCap(1);
    budget.getAllBudgetLines(connector, kFile);
    ASSERT_EQ(Err().Number, 0) << Err().Description;

    // Rows are in the order the read returns them: grouped by cost type 1 to 5 (material, labor,
    // equipment, subcontracting, sundry), and within a type in seed order. Left out are A 5
    // (linked to another file), A 6 (link 1) and OUT 1 (outside TOP).
    struct Expected {
        const char* ce;
        int32_t seq, costType;
        const char* costObject;
        const char* description;
        bool projectSpecific;
        const char* unit;
        double quantity, work, price;
        const char* empTrg;
    } expected[] = {
        {"A", 1, 1, "CONCRETE", "Concrete C30", false, "m3", 12.5, 0, 90, ""},
        {"A", 2, 1, "P1.STEEL", "Own steel", true, "t", 2, 0, 0, ""},
        {"A", 3, 2, "ENG", "Engineer", false, "h", 40, 32, 2400, "EMP.E1"},
        {"B", 1, 2, "ENG", "Engineer", false, "h", 8, 6, 0, "TRG.CARP"},
        {"B", 2, 2, "ENG", "Engineer", false, "h", 0, 0, 0, "TRG."},
        {"A", 4, 3, "CRANE", "Crane", false, "d", 5, 4, 2000, ""},
        {"B", 3, 4, "PAINT", "Painting", false, "m2", 300, 0, 4500, ""},
        {"B", 4, 5, "FEE", "Own fee", true, "pc", 1, 0, 50, ""},
    };
    ASSERT_EQ(Lines(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        const auto& l = *(*budget.KovaBudgetLines)[i];
        SCOPED_TRACE(std::string(e.ce) + " " + std::to_string(e.seq));
        EXPECT_EQ(l.ChargeElement, e.ce);
        EXPECT_EQ(l.BudgetLine, e.seq);
        EXPECT_EQ(l.CostType, e.costType);
        // The project's own material STEEL is expected as "P1.STEEL", while the project's own
        // sundry FEE is expected as plain "FEE".
        EXPECT_EQ(l.CostObject, e.costObject);
        // Descriptions are trimmed, so the seed's " Concrete C30 " reads as "Concrete C30".
        EXPECT_EQ(l.CostObjectDescription, e.description);
        EXPECT_EQ(l.ProjectSpecific, e.projectSpecific);
        EXPECT_EQ(l.PhysicalUnit, e.unit);
        // For labor, the seed's quantity becomes PhysicalQuantity and requiredQuantity becomes
        // Work (40 and 32 for A 3). For equipment, duration and requiredDuration do the same (5
        // and 4 for A 4). Material and subcontracting take requiredQuantity as the quantity.
        EXPECT_DOUBLE_EQ(l.PhysicalQuantity, e.quantity);
        EXPECT_DOUBLE_EQ(l.Work, e.work);
        // CostPrice is the line's costAmount: 2400 for A 3, and 0 for lines that have none.
        EXPECT_DOUBLE_EQ(l.CostPrice, e.price);
        // Labor lines carry "EMP." plus the employee or "TRG." plus the trade group. B 2 has
        // neither and so reads as a bare "TRG."; the other cost types read as empty.
        EXPECT_EQ(l.EmpTrgCode, e.empTrg);
        // The read never fills ResourceType; the caller of an update sets it.
        EXPECT_EQ(l.ResourceType, "");
        // Each line offered is now linked to this plan file.
        EXPECT_EQ(Stored(e.ce, e.seq).link, 3);
        EXPECT_EQ(Stored(e.ce, e.seq).file, kFile);
    }
    // Midnight reads as one second past it.
    EXPECT_EQ(Line("A", 1)->StartDate, Date::FromParts(2026, 3, 2, 0, 0, 1));
    EXPECT_EQ(Line("A", 1)->FinishDate, Date::FromParts(2026, 3, 6, 17, 30, 0));
    // A 2 has no start in the seed, so its StartDate is NoDate rather than a default time.
    EXPECT_EQ(Line("A", 2)->StartDate, NoDate);
    // Lines outside the node, linked to another file or with no link stay as they were.
    EXPECT_EQ(Stored("OUT", 1).link, 2);
    EXPECT_EQ(Stored("A", 5).file, "Other.mpp");
    EXPECT_EQ(Stored("A", 6).link, 1);

    // A second run offers nothing: no collection, no error.
    budget.getAllBudgetLines(connector, kFile);
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    // The check is on has_value rather than on size: a run that finds nothing resets the
    // collection to no value, not to an empty one.
    EXPECT_FALSE(budget.KovaBudgetLines.has_value());
}

// Every reading failure here ends as number 100 with the source "Kova Data Access Objects",
// whatever number the fault carried. The read goes on past a failure, and the line counts show how
// far each case got.
TEST_F(KovaBudgetTest, ReadingFailuresEndWithNumber100AndTheLatestText) {
    struct Case {
        const char* name;
        // Prepares the fresh backend before the budget reads from it.
        std::function<void(TestBackend&)> arrange;
        const char* description;
        size_t lines;
    } cases[] = {
        {"no manager", [](TestBackend& e) { e.Control().UnregisterProgId(kManager); },
         "ActivityBudgetManager Object could not be created", 0},
        {"labor list fails",
         [](TestBackend& e) {
             e.Control().ArmFault(Fault::Error(kManager, "listLaborBudgetLineForScheduling", 5));
         },
         "LaborBudgetLine List could not be retreived", 5},
        {"two pages fail: the later text wins",
         [](TestBackend& e) {
             // Both faults hit description getters rather than a list call, so all 8 lines are
             // kept and only the text of the later failure survives.
             e.Control().ArmFault(Fault::Error("*", "getLaborDescription", 5, 1, "first failure"));
             e.Control().ArmFault(Fault::Error("*", "getSubcontractingDescription", 5, 1, "second failure"));
         },
         "second failure", 8},
        {"linking fails",
         [](TestBackend& e) { e.Control().ArmFault(Fault::Error(kManager, "synchronize", 7, 2)); },
         "Out of memory", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new backend for each case, so faults and unregistered ProgIds from one case do not
        // carry into the next. The checks expect the budget's calls to reach this newest backend.
        TestBackend fresh{kSeed};
        c.arrange(fresh);
        // A fresh budget too, so lines left by a previous case do not count toward c.lines.
        KovaBudget b;
        b.Project = "P1";
        b.Plan = "PL";
        b.ConnectedCE = "TOP";
        b.getAllBudgetLines(connector, kFile);
        EXPECT_EQ(Err().Number, 100);
        EXPECT_EQ(Err().Source, "Kova Data Access Objects");
        EXPECT_EQ(Err().Description, c.description);
        EXPECT_EQ(b.KovaBudgetLines ? b.KovaBudgetLines->size() : 0, c.lines);
    }
}

TEST_F(KovaBudgetTest, OnlyAnExactCompletionFlagEndsTheList) {
    // The first flag is padded with spaces, so the read must not take it as the end of a list.
    erp.Control().SetCompletionFlags(" Y ", "N");
    // The second request of each cost type fails: that request is only made when " Y " did not end it.
    for (const char* type : {"Material", "Labor", "Equipment", "Subcontracting", "Sundry"})
        erp.Control().ArmFault(
            Fault::Error(kManager, std::string("list") + type + "BudgetLineForScheduling", 5, 2));
    budget.getAllBudgetLines(connector, kFile);
    EXPECT_EQ(Err().Number, 100);
    // All five cost types fail in turn, and the description left is the last one, sundry's.
    EXPECT_EQ(Err().Description, "SundryBudgetLine List could not be retreived");
    EXPECT_EQ(Lines(), 8u);
}

TEST_F(KovaBudgetTest, ARefreshFillsWhatItsCostTypeGivesAndKeepsTheRest) {
    budget.getAllBudgetLines(connector, kFile);
    // Each case gives the outputs that one cost type's refresh is expected to fill. A -1 marks an
    // output left untouched, since every numeric output starts at -1 and the unit at "?".
    struct Case {
        const char* ce;
        int32_t costType, seq;
        double qty, cost;
        const char* unit;
        double required;
    } cases[] = {
        {"A", 1, 1, -1, 90, "m3", 12.5},  {"A", 2, 3, 32, -1, "h", 40}, {"A", 3, 4, 4, 2000, "d", 5},
        {"B", 4, 3, -1, 4500, "m2", 300}, {"B", 5, 4, -1, -1, "pc", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.costType);
        // The outputs are reset in each case, so an untouched one shows as -1.
        double qty = -1, cost = -1, required = -1;
        std::string unit = "?";
        budget.getUpdatedBudgetLineFromKova(connector, c.ce, c.costType, c.seq, qty, cost, unit, required);
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        EXPECT_DOUBLE_EQ(qty, c.qty);
        EXPECT_DOUBLE_EQ(cost, c.cost);
        EXPECT_EQ(unit, c.unit);
        EXPECT_DOUBLE_EQ(required, c.required);
    }

    double qty = -1, cost = -1, required = -1;
    std::string unit = "?";
    // Sequence 99 does not exist under B, so the outputs keep their values and the error names the
    // project, plan, charge element and number. The two spaces before "in Kova" are part of the
    // subcontracting text.
    budget.getUpdatedBudgetLineFromKova(connector, "B", 4, 99, qty, cost, unit, required);
    EXPECT_EQ(Err().Number, 100);
    EXPECT_EQ(Err().Description,
              "Subcontracting Budget Line for Project: P1 Plan: PL and Charge Element: B with "
              "Serial Number: 99 not found  in Kova");
    EXPECT_EQ(unit, "?");
    EXPECT_EQ(required, -1);
    // A line that is not linked to a plan is not found either.
    budget.getUpdatedBudgetLineFromKova(connector, "OUT", 5, 1, qty, cost, unit, required);
    EXPECT_EQ(
        Err().Description,
        "Sundry Cost Budget Line for Project: P1 Plan: PL and Charge Element: OUT with Serial Number: 1 not "
        "found in Kova");
}

TEST_F(KovaBudgetTest, ACorrectedLineIsOfferedAgain) {
    // The read links every offered line first, so a corrected line stands out as the only waiting
    // one.
    budget.getAllBudgetLines(connector, kFile);
    // The arguments are cost type, charge element and sequence: labor line B 1 is set back to link
    // 2.
    budget.correctScheduleLinks(connector, 2, "B", 1);
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(Stored("B", 1).link, 2);

    // Only B 1 is waiting now, so the next read offers it alone, still carrying its trade group.
    budget.getAllBudgetLines(connector, kFile);
    ASSERT_EQ(Lines(), 1u);
    EXPECT_EQ((*budget.KovaBudgetLines)[0]->ChargeElement, "B");
    EXPECT_EQ((*budget.KovaBudgetLines)[0]->EmpTrgCode, "TRG.CARP");

    // The show fails, and the link setter on the missing line after it (91) is what is reported.
    budget.correctScheduleLinks(connector, 1, "A", 99);
    // Putting a link back reports the underlying number plus 100, and appends its text after a
    // CRLF to a fixed lead.
    EXPECT_EQ(Err().Number, 91 + 100);
    EXPECT_EQ(
        Err().Description,
        "External Schedule Link could not be corrected\r\nObject variable or With block variable not set");
    // A failing commit is reported with its own reduced text.
    erp.Control().ArmFault(
        Fault::Error(kManager, "synchronize", 1003, 1,
                     "Meridane adapter: <MessageDescription>Line is locked</MessageDescription>"));
    budget.correctScheduleLinks(connector, 2, "B", 1);
    EXPECT_EQ(Err().Number, 1103);
    EXPECT_EQ(Err().Description, "External Schedule Link could not be corrected\r\nLine is locked");
}

TEST_F(KovaBudgetTest, ACreatedLineIsLinkedAtOnceAndReadsBackItsQuantity) {
    // Set to -1 so that an unwritten output would show; createBudgetLineinKova writes the new
    // sequence number into it.
    int32_t sern = -1;
    // The charge element and the cost object are given with surrounding spaces, which are trimmed.
    // Both an employee and a trade group are passed.
    budget.createBudgetLineinKova(connector, sern, 2, " A ", " ENG ", 16, "20260401080000", "20260403170000",
                                  kFile, "E1", "CARP");
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(sern, 7); // A holds 1 to 6 over all cost types
    EXPECT_EQ(Stored("A", 7).link, 3);
    // With both given, only the employee is stored and trade_group stays empty.
    EXPECT_EQ(Text("employee", "A", 7), "E1");
    EXPECT_EQ(Text("trade_group", "A", 7), "");
    // The start text is stored exactly as passed, in its fourteen-digit form.
    EXPECT_EQ(Text("start_ts", "A", 7), "20260401080000");

    // Not offered to the next read, but found by the refresh, with the work it was created with.
    budget.getAllBudgetLines(connector, kFile);
    // The new line is created already linked with link 3, so the read does not offer it.
    EXPECT_EQ(Line("A", 7), nullptr);
    double qty = 0, cost = 0, required = 0;
    std::string unit;
    // The labor refresh reads back the created quantity 16 both as qty and as required.
    budget.getUpdatedBudgetLineFromKova(connector, "A", 2, sern, qty, cost, unit, required);
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_DOUBLE_EQ(qty, 16);
    EXPECT_DOUBLE_EQ(required, 16);
    EXPECT_EQ(unit, "h");

    // A project's own material, named "project.item".
    int32_t steel = -1;
    // "P1.STEEL" is split: the code goes to cost_object and P1 to cost_object_project. Empty
    // start, finish, employee and trade group are accepted.
    budget.createBudgetLineinKova(connector, steel, 1, "B", "P1.STEEL", 3.5, "", "", kFile, "", "");
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(Text("cost_object_project", "B", steel), "P1");
    budget.getUpdatedBudgetLineFromKova(connector, "B", 1, steel, qty, cost, unit, required);
    EXPECT_DOUBLE_EQ(required, 3.5);
    // The unit t is the project cost object's own unit, which was not passed at creation.
    EXPECT_EQ(unit, "t");
}

// What the plan creates reaches the ERP whole: each cost type's cost object and quantity, read back as
// the refresh reads them.
TEST_F(KovaBudgetTest, ALineOfEachCostTypeIsCreatedWithItsCostObjectAndQuantity) {
    // Each cost type once, each with a cost object not yet used under A.
    struct Case {
        int16_t costType;
        const char* costObject;
        double quantity;
        const char* unit;  // the cost object's, as the ERP gives it
        double budgetQty;  // -1: the cost type gives none back
    } cases[] = {
        {1, "CONCRETE", 7.5, "m3", -1}, {2, "WELD", 12, "h", 12},       {3, "PUMP", 3, "d", 3},
        {4, "ROOF", 250, "m2", -1},     {5, "PERMIT", 2.5, "pc", -1},
    };
    int32_t next = 7; // A holds 1 to 6 over all cost types
    for (const Case& c : cases) {
        SCOPED_TRACE(c.costType);
        int32_t sern = -1;
        // Start and finish are passed for every type, with no employee or trade group.
        budget.createBudgetLineinKova(connector, sern, c.costType, "A", c.costObject, c.quantity, "20260401080000",
                                      "20260403170000", kFile, "", "");
        ASSERT_EQ(Err().Number, 0) << Err().Description;
        // Numbers run from 7 to 11 across the cost types, because sequence numbers count per
        // charge element and not per cost type.
        EXPECT_EQ(sern, next++);
        EXPECT_EQ(Text("cost_object", "A", sern), c.costObject);
        EXPECT_EQ(Stored("A", sern).link, 3);
        EXPECT_EQ(Stored("A", sern).file, kFile);
        // The finish text is stored as passed for every cost type.
        EXPECT_EQ(Text("finish_ts", "A", sern), "20260403170000");

        double qty = -1, cost = -1, required = -1;
        std::string unit;
        // The created quantity comes back as required for all types; only labor and equipment also
        // give it back as qty.
        budget.getUpdatedBudgetLineFromKova(connector, "A", c.costType, sern, qty, cost, unit, required);
        ASSERT_EQ(Err().Number, 0) << Err().Description;
        EXPECT_DOUBLE_EQ(required, c.quantity);
        EXPECT_DOUBLE_EQ(qty, c.budgetQty);
        EXPECT_EQ(unit, c.unit);
    }
}

// A cost object changed in the plan reaches the ERP with the next update, and one the ERP does not know
// is refused there, for every cost type.
TEST_F(KovaBudgetTest, AnUpdateSendsTheCostObjectOfEachCostType) {
    // Lines are read first, so each case copies a real line in its linked state.
    budget.getAllBudgetLines(connector, kFile);
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    struct Case {
        const char* ce;
        int32_t seq;
        const char* before;
        const char* sent;
        const char* code;
        const char* owner; // the project of a project's own cost object
    } cases[] = {
        {"A", 1, "CONCRETE", "P1.STEEL", "STEEL", "P1"}, {"A", 3, "ENG", "WELD", "WELD", ""},
        {"A", 4, "CRANE", "PUMP", "PUMP", ""},           {"B", 3, "PAINT", "ROOF", "ROOF", ""},
        {"B", 4, "FEE", "PERMIT", "PERMIT", ""},
    };
    // Copies each read line so the edits never touch the budget's own collection. known chooses
    // between the case's cost object and one the ERP lacks; ownership is 1 and DeleteBL is 0.
    auto send = [&](bool known) {
        Collection<KovaBudgetLine> lines;
        for (const Case& c : cases) {
            auto line = std::make_shared<KovaBudgetLine>(*Line(c.ce, c.seq));
            line->CostObject = known ? c.sent : "NOPE";
            lines.push_back(line);
        }
        return budget.updateBudgetLinesInKova(connector, 1, lines, 0, kFile);
    };

    // Each refusal is prefixed with the project, plan, charge element and sequence run together,
    // such as "P1PLA1". The refusals are joined with CRLF under number 777.
    Collection<KovaData> answer = send(false);
    EXPECT_EQ(Err().Number, 777);
    EXPECT_EQ(Err().Description,
              "P1PLA1There is no MAT cost object NOPE.\r\nP1PLA3There is no LAB cost object NOPE.\r\n"
              "P1PLA4There is no EQP cost object NOPE.\r\nP1PLB3There is no SUB cost object NOPE.\r\n"
              "P1PLB4There is no SUN cost object NOPE.");
    EXPECT_TRUE(answer.empty());
    // A refused update leaves every stored cost object as it was.
    for (const Case& c : cases) EXPECT_EQ(Text("cost_object", c.ce, c.seq), c.before) << c.ce << c.seq;

    answer = send(true);
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_TRUE(answer.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ce) + std::to_string(c.seq));
        // A known cost object is stored. "P1.STEEL" sent on the material line is stored as code
        // STEEL with owner P1; the others get an empty owner.
        EXPECT_EQ(Text("cost_object", c.ce, c.seq), c.code);
        EXPECT_EQ(Text("cost_object_project", c.ce, c.seq), c.owner);
        // An update keeps the line linked to this file.
        EXPECT_EQ(Stored(c.ce, c.seq).link, 3);
    }
}

// The refresh of a line the ERP does not hold names it in the cost type's own words.
TEST_F(KovaBudgetTest, EachCostTypeNamesTheLineItCannotFind) {
    // The same lead as in the refresh test. Each cost type adds its own name in front and its own
    // ending after it.
    const std::string where = "Project: P1 Plan: PL and Charge Element: A with Serial Number: 99";
    struct Case {
        int32_t costType;
        std::string description;
    } cases[] = {
        {1, "Material Budget Line for " + where + " not found in Kova"},
        {2, "Labor Budget Line for " + where + " not found in Kova"},
        {3, "Equipment Budget Line for " + where + " not found in Kova"},
        {4, "Subcontracting Budget Line for " + where + " not found  in Kova"},
        {5, "Sundry Cost Budget Line for " + where + " not found in Kova"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.costType);
        double qty = -1, cost = -1, required = -1;
        std::string unit = "?";
        // Sequence 99 is absent under A for every cost type.
        budget.getUpdatedBudgetLineFromKova(connector, "A", c.costType, 99, qty, cost, unit, required);
        EXPECT_EQ(Err().Number, 100);
        EXPECT_EQ(Err().Source, "Kova Data Access Objects");
        EXPECT_EQ(Err().Description, c.description);
        // On not found, the unit and required outputs keep their starting values.
        EXPECT_EQ(unit, "?");
        EXPECT_EQ(required, -1);
    }
}

// Without the ERP's budget manager nothing is read, created or put back, and each method says why.
TEST_F(KovaBudgetTest, WithoutTheManagerEachMethodSaysSoAndChangesNothing) {
    // The read first links B 1, so the final check shows that the put back did not run.
    budget.getAllBudgetLines(connector, kFile);
    ASSERT_EQ(Stored("B", 1).link, 3);
    // From here on, creating the manager fails. Every method reports this as number 429 + 100 with
    // the same text.
    erp.Control().UnregisterProgId(kManager);
    double qty = -1, cost = -1, required = -1;
    std::string unit = "?";
    int32_t sern = 42;
    // found is only ever ORed with the find results, so one true answer from any case would remain
    // visible in the later checks.
    bool found = false;
    KovaBudgetLine held;
    // "?" shows whether findLinkedBudgetLine wrote the linked file out.
    std::string linkedTo = "?";
    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"refresh",
         [&] { budget.getUpdatedBudgetLineFromKova(connector, "B", 2, 1, qty, cost, unit, required); }},
        {"create",
         [&] {
             budget.createBudgetLineinKova(connector, sern, 5, "B", "PERMIT", 1, "20260401080000",
                                           "20260403170000", kFile, "", "");
         }},
        {"put back", [&] { budget.correctScheduleLinks(connector, 2, "B", 1); }},
        {"find a linked line", [&] { found = budget.findLinkedBudgetLine(connector, "B", 2, 1, held, linkedTo) || found; }},
        {"find a line", [&] { found = budget.findBudgetLine(connector, "B", 2, 1, held) || found; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        EXPECT_FALSE(found);
        EXPECT_EQ(Err().Number, 429 + 100);
        EXPECT_EQ(Err().Source, "Kova Data Access Objects");
        EXPECT_EQ(Err().Description, "ActivityBudgetManager Object could not be created");
    }
    EXPECT_EQ(qty, -1);
    EXPECT_EQ(unit, "?");
    EXPECT_EQ(sern, 42);
    EXPECT_EQ(linkedTo, "?");
    EXPECT_EQ(Stored("B", 1).link, 3);
    // No B 5 row means the create wrote nothing.
    EXPECT_EQ(Text("count(*)", "B", 5), "0");
}

TEST_F(KovaBudgetTest, ARefusedCreateKeepsTheNumberAndSaysWhy) {
    // 42 shows whether a failed create writes the output number.
    int32_t sern = 42;
    // The cost object is trimmed before it appears in the message. The refusal number 1003 becomes
    // 1103, and the ERP's text follows the fixed lead after a CRLF.
    budget.createBudgetLineinKova(connector, sern, 5, "B", " NOPE ", 1, "", "", kFile, "", "");
    EXPECT_EQ(Err().Number, 1003 + 100);
    EXPECT_EQ(
        Err().Description,
        "Sundry Budget Line linked to Kova CE B with Cost Object NOPE cannot be created. Errormessage;\r\n"
        "There is no SUN cost object NOPE.");
    EXPECT_EQ(sern, 42);

    auto db = erp.Open();
    // Counting all rows shows that an unknown cost type adds no line anywhere.
    auto count = [&] { return CLng(db->Scalar("SELECT count(*) FROM budget_line")); };
    int32_t before = count();
    // Cost type 7 names no kind of line. The error is above 100 but is not the per-type "cannot be
    // created" text.
    budget.createBudgetLineinKova(connector, sern, 7, "B", "PERMIT", 1, "", "", kFile, "", "");
    EXPECT_GT(Err().Number, 100);
    EXPECT_EQ(Err().Description.find("Budget Line linked"), std::string::npos) << Err().Description;
    EXPECT_EQ(count(), before);
    EXPECT_EQ(sern, 42);
}

TEST_F(KovaBudgetTest, QuantitiesAreSentOnlyWhenThePlanOwnsThem) {
    // The ownership is passed as the second argument of updateBudgetLinesInKova.
    for (int32_t ownership : {1, 2, 3, 4}) {
        SCOPED_TRACE(ownership);
        // A fresh backend and budget for each ownership, so earlier writes do not add up.
        TestBackend fresh{kSeed};
        KovaBudget b;
        b.Project = "P1";
        b.Plan = "PL";
        b.ConnectedCE = "TOP";
        b.getAllBudgetLines(connector, kFile);
        ASSERT_TRUE(b.KovaBudgetLines);
        // The copy holds the same line objects as b. Each quantity and work grows by 100 and each
        // unit becomes XX.
        Collection<KovaBudgetLine> send = *b.KovaBudgetLines;
        for (auto& l : send) {
            l->PhysicalQuantity += 100;
            l->Work += 100;
            l->PhysicalUnit = "XX";
            // Labor lines get the shape an update expects: ResourceType EMP or TRG from the read's
            // prefix, and the code without its four-character prefix, so "EMP.E1" becomes "E1" and
            // "TRG." becomes "".
            if (l->CostType == 2) l->ResourceType = l->EmpTrgCode.rfind("EMP.", 0) == 0 ? "EMP" : "TRG";
            if (l->CostType == 2) l->EmpTrgCode = l->EmpTrgCode.substr(4);
        }
        Collection<KovaData> answer = b.updateBudgetLinesInKova(connector, ownership, send, 0, kFile);
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        EXPECT_TRUE(answer.empty());
        // Only ownership 2 and 4 are expected to write quantities; 1 and 3 leave the stored values
        // in place.
        bool owned = ownership == 2 || ownership == 4;
        auto db = fresh.Open();
        auto value = [&](const char* column, const char* ce, int seq) {
            return CDbl(db->Scalar("SELECT " + std::string(column) +
                                       " FROM budget_line WHERE ce_id = ? AND seq_no = ?",
                                   {std::string(ce), seq}));
        };
        // Worked numbers: the material's 12.5 + 100 gives 112.5 in required_quantity.
        EXPECT_DOUBLE_EQ(value("required_quantity", "A", 1), owned ? 112.5 : 12.5); // material
        // Labor's Work 32 + 100 goes to required_quantity, and equipment's Work 4 + 100 goes to
        // required_duration.
        EXPECT_DOUBLE_EQ(value("required_quantity", "A", 3), owned ? 132 : 32);     // labor work
        EXPECT_DOUBLE_EQ(value("required_duration", "A", 4), owned ? 104 : 4);      // equipment work
        EXPECT_DOUBLE_EQ(value("required_quantity", "B", 3), owned ? 400 : 300);    // subcontracting
        // The unit follows only when the quantities do.
        EXPECT_EQ(CStr(db->Scalar("SELECT unit FROM budget_line WHERE ce_id = 'B' AND seq_no = 3")),
                  owned ? "XX" : "m2");
        EXPECT_DOUBLE_EQ(value("required_quantity", "B", 4), owned ? 101 : 1); // sundry
        // Employee and trade group go whatever the ownership.
        EXPECT_EQ(CStr(db->Scalar("SELECT employee FROM budget_line WHERE ce_id = 'A' AND seq_no = 3")),
                  "E1");
        EXPECT_EQ(CStr(db->Scalar("SELECT trade_group FROM budget_line WHERE ce_id = 'B' AND seq_no = 1")),
                  "CARP");
    }
}

TEST_F(KovaBudgetTest, EveryCostTypeIsSentAndLinesTheErpDroppedComeBack) {
    budget.getAllBudgetLines(connector, kFile);
    // From here the call log covers only the update.
    erp.Control().StartCallLog();
    Collection<KovaBudgetLine> none;
    // An empty list, with ownership 2 and DeleteBL 0.
    Collection<KovaData> answer = budget.updateBudgetLinesInKova(connector, 2, none, 0, kFile);
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_TRUE(answer.empty());
    for (const char* type : {"Material", "Labor", "Equipment", "Subcontracting", "Sundry"}) {
        auto calls = erp.Control().CallsTo(std::string("update") + type + "BudgetLineForScheduling");
        ASSERT_EQ(calls.size(), 1u) << type;
        // The first two arguments of each update call go by reference.
        EXPECT_TRUE(calls[0].args[0].byRef && calls[0].args[1].byRef);
    }
    // For the empty send nothing is renumbered, and five setExternalSchedule calls reach the ERP.
    EXPECT_EQ(erp.Control().CallsTo("setSequenceNumber").size(), 0u);
    EXPECT_EQ(erp.Control().CallsTo("setExternalSchedule").size(), 5u);
    // Nothing was sent, so the lines linked to the plan file were unlinked (DeleteBL 0).
    EXPECT_EQ(Stored("A", 1).link, 1);
    EXPECT_EQ(Stored("A", 1).file, "");
    EXPECT_EQ(Stored("A", 5).file, "Other.mpp"); // another plan's line is left alone

    // A sent line the ERP no longer links comes back with return value 1.
    auto gone = std::make_shared<KovaBudgetLine>();
    gone->CostType = 3;
    gone->ChargeElement = "A";
    gone->BudgetLine = 4;
    gone->CostObject = "CRANE";
    Collection<KovaBudgetLine> send{gone};
    answer = budget.updateBudgetLinesInKova(connector, 2, send, 0, kFile);
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    ASSERT_EQ(answer.size(), 1u);
    // In the returned entry, Code is the charge element, Number the sequence and Description the
    // cost type as text.
    EXPECT_EQ(answer[0]->Code, "A");
    EXPECT_EQ(answer[0]->Number, 4);
    EXPECT_EQ(answer[0]->Description, "3");
}

TEST_F(KovaBudgetTest, LinesNotSentAreDeletedWithDeleteBL1) {
    budget.getAllBudgetLines(connector, kFile);
    // Only A 1 is sent, with DeleteBL 1.
    Collection<KovaBudgetLine> send{Line("A", 1)};
    budget.updateBudgetLinesInKova(connector, 2, send, 1, kFile);
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(Stored("A", 1).link, 3);
    // Unsent lines of this file are removed, not just unlinked: A 2 and B 4 no longer exist. OUT 1
    // was never linked to the file and keeps link 2.
    EXPECT_EQ(Stored("A", 2).file, "<gone>");
    EXPECT_EQ(Stored("B", 4).file, "<gone>");
    EXPECT_EQ(Stored("OUT", 1).link, 2);
}

TEST_F(KovaBudgetTest, RefusalsAreJoinedOnceEachIntoError777) {
    // Line A 6 is refused by the ERP once it is linked.
    auto db = erp.Open();
    // The seed has A 6 refuse with "Actuals booked" but leaves it unlinked. Linking it in the
    // table lets the update reach it.
    db->Run(
        "UPDATE budget_line SET schedule_link = 3, external_schedule = ? WHERE ce_id = 'A' AND seq_no = 6",
        {std::string(kFile)});
    auto refused = std::make_shared<KovaBudgetLine>();
    refused->CostType = 4;
    refused->ChargeElement = "A";
    refused->BudgetLine = 6;
    refused->CostObject = "PAINT";
    auto unknown = std::make_shared<KovaBudgetLine>(*refused);
    unknown->ChargeElement = "B";
    unknown->BudgetLine = 3;
    unknown->CostObject = "NOPE";
    // B 3 is linked too, so its unknown cost object is refused by the ERP.
    db->Run(
        "UPDATE budget_line SET schedule_link = 3, external_schedule = ? WHERE ce_id = 'B' AND seq_no = 3",
        {std::string(kFile)});
    // refused is sent twice to show that a repeated refusal text appears only once.
    Collection<KovaBudgetLine> send{refused, unknown, refused};
    budget.updateBudgetLinesInKova(connector, 2, send, 0, kFile);
    EXPECT_EQ(Err().Number, 777);
    // Joined refusals carry the source KovaPlanIntegration, not the source of the number 100
    // errors.
    EXPECT_EQ(Err().Source, "KovaPlanIntegration");
    EXPECT_EQ(Err().Description, "P1PLA6Actuals booked\r\nP1PLB3There is no SUB cost object NOPE.");
    EXPECT_EQ(Column("required_quantity", "B", 3), 300); // a refused line keeps its values
}

TEST_F(KovaBudgetTest, AFailedUpdateCallKeepsTheRefusalsGatheredBefore) {
    auto db = erp.Open();
    // Links A 6 as in the test above, so its refusal is gathered first.
    db->Run(
        "UPDATE budget_line SET schedule_link = 3, external_schedule = ? WHERE ce_id = 'A' AND seq_no = 6",
        {std::string(kFile)});
    // The fault hits the sundry update with a tagged text. Its reduced text is appended after the
    // refusal already gathered.
    erp.Control().ArmFault(Fault::Error(kManager, "updateSundryBudgetLineForScheduling", 5, 0,
                                        "Meridane adapter: <MessageDescription>Sundry update failed"
                                        "</MessageDescription>"));
    auto refused = std::make_shared<KovaBudgetLine>();
    refused->CostType = 4;
    refused->ChargeElement = "A";
    refused->BudgetLine = 6;
    refused->CostObject = "PAINT";
    Collection<KovaBudgetLine> send{refused};
    Collection<KovaData> answer = budget.updateBudgetLinesInKova(connector, 2, send, 0, kFile);
    EXPECT_EQ(Err().Number, 777);
    EXPECT_EQ(Err().Description, "P1PLA6Actuals booked\r\nSundry update failed");
    EXPECT_TRUE(answer.empty());

    // Without the manager, the update fails with 529 and returns no lines.
    erp.Control().UnregisterProgId(kManager);
    answer = budget.updateBudgetLinesInKova(connector, 2, send, 0, kFile);
    EXPECT_EQ(Err().Number, 429 + 100);
    EXPECT_EQ(Err().Description, "ActivityBudgetManager Object could not be created");
    EXPECT_TRUE(answer.empty());
}

TEST_F(KovaBudgetTest, LaborWithAnOtherResourceTypeIsSentWithoutEmployeeAndTradeGroup) {
    budget.getAllBudgetLines(connector, kFile);
    erp.Control().StartCallLog();
    // None of these matches a resource type exactly: one is lower case, one is empty and one is
    // padded with a space.
    for (const char* type : {"emp", "", "TRG "}) {
        auto line = std::make_shared<KovaBudgetLine>(*Line("A", 3));
        line->ResourceType = type;
        line->EmpTrgCode = "CARP";
        Collection<KovaBudgetLine> send{line};
        // Ownership 1, so no quantity setter is expected either.
        budget.updateBudgetLinesInKova(connector, 1, send, 0, kFile);
        EXPECT_EQ(Err().Number, 0) << Err().Description;
    }
    EXPECT_FALSE(erp.Control().WasCalled("setEmployee"));
    EXPECT_FALSE(erp.Control().WasCalled("setTradeGroup"));
    EXPECT_FALSE(erp.Control().WasCalled("setRequiredQuantity"));
    // No setter reached the ERP, so the stored employee stays E1.
    EXPECT_EQ(Text("employee", "A", 3), "E1");
}

TEST_F(KovaBudgetTest, TheProjectDataMakesTheBudgetObject) {
    // MakeObject gives an Object wrapper, and As gives the typed pointer to set fields on.
    Object data = MakeObject<KovaProjectData>();
    auto project = data.As<KovaProjectData>();
    project->ProjectCode = "P1";
    project->Plan = "PL";
    project->ConnectedCE = "TOP";
    bool transferred = false;
    erp.Control().StartCallLog();
    // With transferred false, the budget is only built from the project's fields: no lines are
    // read and no ERP call is made.
    auto b = project->getKovaBudget(connector, transferred, kFile);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Project, "P1");
    EXPECT_EQ(b->Plan, "PL");
    EXPECT_EQ(b->ConnectedCE, "TOP");
    EXPECT_FALSE(b->KovaBudgetLines.has_value());
    EXPECT_TRUE(erp.Control().Calls().empty());

    // By name, the lines loaded and linked to the file given.
    Variant con = connector, yes = true;
    Object loaded =
        ObjectOf(Call(data, "getKovaBudget", {ByRef(con), ByRef(yes), ByVal(std::string(kFile))}));
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    auto budgetObject = loaded.As<KovaBudget>();
    ASSERT_TRUE(budgetObject);
    ASSERT_TRUE(budgetObject->KovaBudgetLines.has_value());
    EXPECT_EQ(budgetObject->KovaBudgetLines->size(), 8u);
    EXPECT_EQ(Stored("B", 4).file, kFile);
}

TEST_F(KovaBudgetTest, AnswersByNameWithItsByReferenceArguments) {
    // Registration makes the ProgId below creatable.
    RegisterKovaDataObjects();
    Object object = CreateObject("KovaDataObjects.KovaBudget");
    ASSERT_FALSE(object.IsNothing());
    // Let sets properties by name, as a late-bound caller would.
    Let(object, "Project", std::string("P1"));
    Let(object, "Plan", std::string("PL"));
    Let(object, "ConnectedCE", std::string("TOP"));
    Variant con = connector, msp = std::string(kFile);
    // The connector goes by reference and the plan file by value.
    Call(object, "getAllBudgetLines", {ByRef(con), ByVal(msp)});
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    // A refresh of equipment line A 4 by name. The by-reference Variants receive 4, 2000, "d" and
    // 5, matching the direct refresh test.
    Variant ce = std::string("A"), type = int32_t(3), sern = int32_t(4), qty = 0.0, cost = 0.0,
            unit = std::string(), required = 0.0;
    Call(object, "getUpdatedBudgetLineFromKova",
         {ByRef(con), ByVal(ce), ByVal(type), ByVal(sern), ByRef(qty), ByRef(cost), ByRef(unit),
          ByRef(required)});
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(CDbl(qty), 4);
    EXPECT_EQ(CDbl(cost), 2000);
    EXPECT_EQ(CStr(unit), "d");
    EXPECT_EQ(CDbl(required), 5);
    EXPECT_EQ(CStr(Get(object, "Project")), "P1");

    // A line put back to waiting by name.
    Variant labour = int32_t(2), b = std::string("B"), first = int32_t(1);
    // Labor cost type 2, charge element B, sequence 1.
    Call(object, "correctScheduleLinks", {ByRef(con), ByVal(labour), ByVal(b), ByVal(first)});
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(Stored("B", 1).link, 2);

    // A line created by name, its new number given back by reference.
    Variant newNumber = int32_t(0), crane = std::string("CRANE"), days = 2.5, start = std::string("20260401080000"),
            finish = std::string("20260403170000"), file = std::string(kFile), none = std::string();
    // An equipment crane line on B for 2.5 days, with an empty employee and trade group.
    Call(object, "createBudgetLineinKova",
         {ByRef(con), ByRef(newNumber), ByVal(int16_t(3)), ByVal(b), ByVal(crane), ByVal(days), ByVal(start),
          ByVal(finish), ByVal(file), ByVal(none), ByVal(none)});
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(CLng(newNumber), 5); // B holds 1 to 4
    EXPECT_EQ(Text("cost_object", "B", 5), "CRANE");
    // An equipment line's quantity lands in required_duration.
    EXPECT_DOUBLE_EQ(Column("required_duration", "B", 5), 2.5);
    EXPECT_EQ(Text("start_ts", "B", 5), "20260401080000");
    EXPECT_EQ(Text("finish_ts", "B", 5), "20260403170000");
    EXPECT_EQ(Stored("B", 5).file, kFile);
}

// A cost type from a plan's field may be anything: outside 1 to 5 it names no kind of line, and no
// line is read, created or put back.
TEST_F(KovaBudgetTest, ACostTypeOutsideOneToFiveNamesNoLine) {
    // The read links B 1, so a put back under a bad type would be seen.
    budget.getAllBudgetLines(connector, kFile);
    ASSERT_EQ(Stored("B", 1).link, 3);
    // 0 lies below the range, and 6 and 7 lie above it.
    for (int32_t type : {0, 6, 7}) {
        SCOPED_TRACE(type);
        // The log restarts in each round, so the check below sees only this type's calls.
        erp.Control().StartCallLog();
        double qty = -1, cost = -1, required = -1;
        std::string unit = "none";
        budget.getUpdatedBudgetLineFromKova(connector, "B", type, 1, qty, cost, unit, required);
        EXPECT_EQ(qty, -1);
        EXPECT_EQ(unit, "none");
        budget.correctScheduleLinks(connector, type, "B", 1);
        // The put back reports an error yet changes nothing, as the stored link below shows.
        EXPECT_NE(Err().Number, 0);
        KovaBudgetLine held;
        std::string linkedTo;
        EXPECT_FALSE(budget.findBudgetLine(connector, "B", type, 1, held));
        EXPECT_FALSE(budget.findLinkedBudgetLine(connector, "B", type, 1, held, linkedTo));
        int32_t sern = -1;
        budget.createBudgetLineinKova(connector, sern, static_cast<int16_t>(type), "B", "ENG", 3, "20260401080000",
                                      "20260403170000", kFile, "", "");
        // No member containing "BudgetLine" may appear: the bad type reaches no cost type's calls.
        for (const auto& call : erp.Control().Calls())
            EXPECT_EQ(call.member.find("BudgetLine"), std::string::npos) << call.member;
        erp.Control().StopCallLog();
        EXPECT_EQ(Stored("B", 1).link, 3);
        EXPECT_EQ(Text("count(*)", "B", 5), "0");
    }
}

TEST_F(KovaBudgetTest, EachPageLinksEachOfItsChargeElementsOnce) {
    // The log covers one read at the default batch size of 500.
    erp.Control().StartCallLog();
    budget.getAllBudgetLines(connector, kFile);
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    // Labor: A, B, B on one page gives A and B once each; with one line a page, B is passed on each page.
    auto labor = erp.Control().CallsTo("addListLaborBudgetLine");
    // Labor's single page holds A 3, B 1 and B 2, yet each charge element is added once; the
    // charge element goes by value as the third argument.
    ASSERT_EQ(labor.size(), 2u);
    EXPECT_EQ(CStr(labor[0].args[2].value), "A");
    EXPECT_FALSE(labor[0].args[2].byRef);
    EXPECT_EQ(CStr(labor[1].args[2].value), "B");
    EXPECT_EQ(erp.Control().CallsTo("releaseAll").size(), 6u); // A; A, B; A; B; B

    // The checks below expect the budget's calls to reach this newer backend, whose lines are
    // waiting again since it starts from the seed.
    TestBackend fresh{kSeed};
    fresh.Control().SetPageSizeCap(1);
    fresh.Control().StartCallLog();
    budget.getAllBudgetLines(connector, kFile);
    // With one line per page, labor has three pages (A, B, B) and so three add calls.
    EXPECT_EQ(fresh.Control().CallsTo("addListLaborBudgetLine").size(), 3u);

    // A node without lines: empty pages, no link pass, no collection.
    fresh.Control().ClearCallLog();
    // OUT has only its permit, which is not linked yet, so the first read under OUT offers it and
    // links it to Else.mpp.
    budget.ConnectedCE = "OUT";
    budget.getAllBudgetLines(connector, "Else.mpp");
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    ASSERT_EQ(Lines(), 1u); // the permit of OUT
    // The second read finds OUT empty. There is one sundry list call per read, but only the first
    // read had a line to add.
    budget.getAllBudgetLines(connector, "Else.mpp");
    EXPECT_FALSE(budget.KovaBudgetLines.has_value());
    EXPECT_EQ(fresh.Control().CallsTo("addListSundryBudgetLine").size(), 1u);
    EXPECT_EQ(fresh.Control().CallsTo("listSundryBudgetLineForScheduling").size(), 2u);
}

TEST_F(KovaBudgetTest, APageWhoseCallIdOrFlagCannotBeReadGoesOnWithTheMiddlewaresAnswers) {
    // The reference count comes from a read without faults.
    erp.Control().SetPageSizeCap(1);
    budget.getAllBudgetLines(connector, kFile);
    const size_t all = Lines();
    ASSERT_GT(all, 5u);
    // Each getter is armed to fail with number 13, yet the read still returns every line and
    // reports no error.
    for (const char* getter : {"getCallId", "getSetComplete"}) {
        SCOPED_TRACE(getter);
        TestBackend fresh{kSeed};
        fresh.Control().SetPageSizeCap(1);
        fresh.Control().ArmFault(Fault::Error("*", getter, 13));
        budget.getAllBudgetLines(connector, kFile);
        EXPECT_EQ(Lines(), all);
        EXPECT_EQ(Err().Number, 0) << Err().Description;
    }
}

TEST_F(KovaBudgetTest, AListWhoseFlagNeverEndsItIsLeftWithAnError) {
    // Lower case "y" is not an exact flag, so no sundry page ends the list.
    erp.Control().SetCompletionFlags("y", "N");
    erp.Control().StartCallLog();
    budget.getAllBudgetLines(connector, kFile);
    // The read asks for the sundry list exactly twice, then stops with error 100 and sundry's
    // text.
    EXPECT_EQ(erp.Control().CallsTo("listSundryBudgetLineForScheduling").size(), 2u);
    EXPECT_EQ(Err().Number, 100);
    EXPECT_EQ(Err().Description, "SundryBudgetLine List could not be retreived");
}

// What the ERP sees of a read: the list calls' arguments, types, by-reference flags and batch size.
TEST_F(KovaBudgetTest, TheCallLogShowsWhatTheErpIsSent) {
    erp.Control().StartCallLog();
    // Default batch size, no faults.
    budget.getAllBudgetLines(connector, kFile);
    std::vector<std::string> seen;
    // Keeps the list, addList and setScheduleLink calls in call order.
    for (const auto& call : erp.Control().Calls())
        if (call.member.rfind("list", 0) == 0 || call.member.rfind("addList", 0) == 0 ||
            call.member == "setScheduleLink")
            seen.push_back(call.Describe());
    // For each cost type there is one list call with the project, plan, node and file by
    // reference, a batch size of 500 by value and "N" by reference. Then comes one addList per
    // charge element on the page, each followed by one setScheduleLink(3) per line of that
    // element.
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  R"(ActivityBudget.ActivityBudgetManager.listMaterialBudgetLineForScheduling(ByRef "P1" String, ByRef "PL" String, ByRef "TOP" String, ByRef "Bridge.mpp" String, ByRef 1 Long, 500 Integer, ByRef 0 Long, ByRef "N" String))",
                  R"(ActivityBudget.ActivityBudgetManager.addListMaterialBudgetLine(ByRef "P1" String, ByRef "PL" String, "A" String, ByRef 1 Long))",
                  R"(ActivityBudget.MaterialBudgetLine.setScheduleLink(3 Integer))",
                  R"(ActivityBudget.MaterialBudgetLine.setScheduleLink(3 Integer))",
                  R"(ActivityBudget.ActivityBudgetManager.listLaborBudgetLineForScheduling(ByRef "P1" String, ByRef "PL" String, ByRef "TOP" String, ByRef "Bridge.mpp" String, ByRef 1 Long, 500 Integer, ByRef 0 Long, ByRef "N" String))",
                  R"(ActivityBudget.ActivityBudgetManager.addListLaborBudgetLine(ByRef "P1" String, ByRef "PL" String, "A" String, ByRef 1 Long))",
                  R"(ActivityBudget.LaborBudgetLine.setScheduleLink(3 Integer))",
                  R"(ActivityBudget.ActivityBudgetManager.addListLaborBudgetLine(ByRef "P1" String, ByRef "PL" String, "B" String, ByRef 1 Long))",
                  R"(ActivityBudget.LaborBudgetLine.setScheduleLink(3 Integer))",
                  R"(ActivityBudget.LaborBudgetLine.setScheduleLink(3 Integer))",
                  R"(ActivityBudget.ActivityBudgetManager.listEquipmentBudgetLineForScheduling(ByRef "P1" String, ByRef "PL" String, ByRef "TOP" String, ByRef "Bridge.mpp" String, ByRef 1 Long, 500 Integer, ByRef 0 Long, ByRef "N" String))",
                  R"(ActivityBudget.ActivityBudgetManager.addListEquipmentBudgetLine(ByRef "P1" String, ByRef "PL" String, "A" String, ByRef 1 Long))",
                  R"(ActivityBudget.EquipmentBudgetLine.setScheduleLink(3 Integer))",
                  R"(ActivityBudget.ActivityBudgetManager.listSubcontractingBudgetLineForScheduling(ByRef "P1" String, ByRef "PL" String, ByRef "TOP" String, ByRef "Bridge.mpp" String, ByRef 1 Long, 500 Integer, ByRef 0 Long, ByRef "N" String))",
                  R"(ActivityBudget.ActivityBudgetManager.addListSubcontractingBudgetLine(ByRef "P1" String, ByRef "PL" String, "B" String, ByRef 1 Long))",
                  R"(ActivityBudget.SubcontractingBudgetLine.setScheduleLink(3 Integer))",
                  R"(ActivityBudget.ActivityBudgetManager.listSundryBudgetLineForScheduling(ByRef "P1" String, ByRef "PL" String, ByRef "TOP" String, ByRef "Bridge.mpp" String, ByRef 1 Long, 500 Integer, ByRef 0 Long, ByRef "N" String))",
                  R"(ActivityBudget.ActivityBudgetManager.addListSundryBudgetLine(ByRef "P1" String, ByRef "PL" String, "B" String, ByRef 1 Long))",
                  R"(ActivityBudget.SundryBudgetLine.setScheduleLink(3 Integer))"}));
}
