// Rules of the plan, baseline, charge-element and external-schedule-link managers that only show on the
// stand-in's side.
#include <gtest/gtest.h>

#include "platform/automation/ClassRegistry.h"
#include "platform/middleware/Errors.h"
#include "platform/middleware/JavaDate.h"
#include "platform/middleware/ProgIds.h"
#include "platform/middleware/TestBackend.h"

using namespace platform::automation;
using namespace platform::middleware;

namespace {

// Project P has plan MAIN, with TOP (type 1), work packages A, B and A1 (A1 under A), and
// milestone MSA, which is linked to A. MAIN already has a link on A. Plan ALT has no elements and
// no links.
constexpr const char* kSeed = R"({
  "company": {"number": 7},
  "projects": [{"id": "P", "plans": [
    {"id": "MAIN", "chargeElements": [
      {"id": "TOP", "type": 1}, {"id": "A", "type": 4, "parent": "TOP"}, {"id": "B", "type": 4, "parent": "TOP"},
      {"id": "A1", "type": 4, "parent": "A"}, {"id": "MSA", "type": 5, "parent": "TOP", "linked": "A"}],
     "links": [{"node": "A", "ownership": 1, "externalSchedule": "A.mpp"}]},
    {"id": "ALT"}]}]
})";

// Gives an empty Object when the call's result holds none.
Object ObjectOf(const Variant& v) {
    auto o = v.Peek<Object>();
    return o ? *o : Object();
}

} // namespace

class ProjectStructureManagersTest : public ::testing::Test {
protected:
    // Each test gets a freshly seeded backend. Scalar opens a new connection on every call, so it
    // reads only committed data.
    TestBackend erp{kSeed};
    Variant Scalar(const std::string& sql) { return erp.Open()->Scalar(sql); }
};

// A is already linked, so A itself, its ancestor TOP, its descendant A1, the milestone MSA that
// belongs to it, and the whole plan ('') are all refused. An unknown node or plan gives NotFound.
// B and ALT's whole plan are accepted, which with the seeded link makes 3 rows.
TEST_F(ProjectStructureManagersTest, LinksMayNotOverlapAnotherLinkOfThePlan) {
    struct Case {
        const char* plan;
        const char* node;
        int32_t number; // 0 = accepted
    } cases[] = {
        {"MAIN", "A", failures::Refused},   // the same key
        {"MAIN", "TOP", failures::Refused}, // above the linked element
        {"MAIN", "A1", failures::Refused},  // below it
        {"MAIN", "MSA", failures::Refused}, // a milestone linked to it
        {"MAIN", "", failures::Refused},    // the whole plan
        {"MAIN", "NOPE", failures::NotFound},
        {"NOPE", "", failures::NotFound},
        {"MAIN", "B", 0},
        {"ALT", "", 0},
    };
    for (const auto& c : cases) {
        // A new manager for each case keeps a refused link out of the next case's working set.
        Object manager = CreateObject(progids::ExternalScheduleLinkManager);
        Object link = CreateObject(progids::ExternalScheduleLink);
        Call(link, "setProjectID", {ByVal("P")});
        Call(link, "setPlanID", {ByVal(c.plan)});
        Call(link, "setChargeElementID", {ByVal(c.node)});
        Call(link, "setExternalSchedule", {ByVal("Other.mpp")});
        Call(manager, "Add", {ByVal(Variant(link))});
        // Clearing here drops any error from Add, so the check below sees only what synchronize
        // reports.
        Err().Clear();
        Call(manager, "synchronize");
        EXPECT_EQ(Err().Number, c.number) << c.plan << "/" << c.node << ": " << Err().Description;
        Err().Clear();
    }
    EXPECT_EQ(Scalar("SELECT count(*) FROM external_schedule_link"), Variant(int32_t(3)));
}

TEST_F(ProjectStructureManagersTest, RefusedStructuresChangeNothing) {
    struct Case {
        const char* name;
        const char* code;
        const char* parent;
    } cases[] = {{"code too long", "TOOLONG99", ""},
                 {"code with a dot", "A.B", ""},
                 {"unknown parent", "NEW", "77"},
                 {"own parent", "NEW", "NEW"}};
    for (const auto& c : cases) {
        // Each case uses its own manager and input, so only that case's element is sent.
        Object manager = CreateObject(progids::ChargeElementManager);
        Object input = CreateObject(progids::ChargeElementInput);
        Object element = CreateObject(progids::ChargeElement);
        Call(element, "setSequenceNumber", {ByVal(Variant(int32_t(9)))});
        Call(element, "setChargeElementID", {ByVal(c.code)});
        Call(element, "setChargeElementType", {ByVal(Variant(int32_t(4)))});
        Call(element, "setParentChargeElement", {ByVal(c.parent)});
        // B is passed as the connection node under which the structure is sent.
        Variant e = element, in = input, project = "P", plan = "MAIN", node = "B";
        Call(input, "addChargeElement", {ByRef(e)});
        Variant callId = int32_t(0), flag = "N";
        Err().Clear();
        Call(manager, "updateChargeBreakdownStructure",
             {ByRef(project), ByRef(plan), ByRef(node), ByRef(in), ByVal(int16_t(1000)), ByRef(callId),
              ByRef(flag)});
        EXPECT_EQ(Err().Number, failures::Refused) << c.name << ": " << Err().Description;
        Err().Clear();
    }
    // Five rows means every refused case left the seeded elements alone. An empty code_counter
    // means no refused request used up a generated code.
    EXPECT_EQ(Scalar("SELECT count(*) FROM charge_element"), Variant(int32_t(5)));
    EXPECT_EQ(Scalar("SELECT count(*) FROM code_counter"), Variant(int32_t(0)));
}

// An actual start in 2037 is stored as empty, as for an element not yet started. A normal stamp is
// stored as sent. An unknown element makes the answer's return value 1 without raising an error.
TEST_F(ProjectStructureManagersTest, ScheduleTreatsTheFarActualStartAsNotStartedAndRefusesUnknownElements) {
    auto send = [&](const char* code, const char* actualStart) {
        Object manager = CreateObject(progids::ChargeElementManager);
        Object input = CreateObject(progids::ChargeElementInput);
        Object element = CreateObject(progids::ChargeElement);
        Call(element, "setChargeElementID", {ByVal(code)});
        Call(element, "setActualStartDate", {ByVal(Variant(MakeJavaDate(actualStart)))});
        Call(element, "setPercentageComplete", {ByVal(25.0)});
        Variant e = element, in = input, project = "P", plan = "MAIN", node = "TOP";
        Call(input, "addChargeElement", {ByRef(e)});
        Object answer =
            ObjectOf(Call(manager, "updateSchedule", {ByRef(project), ByRef(plan), ByRef(node), ByRef(in)}));
        // The outcome is read from the answer object's return value, not from Err().
        return CLng(Call(answer, "getReturnValueofMethod"));
    };
    EXPECT_EQ(send("A", "20370101000000"), 0);
    EXPECT_TRUE(Scalar("SELECT actual_start_ts FROM charge_element WHERE ce_id = 'A'").IsEmpty());
    EXPECT_EQ(send("B", "20240301080000"), 0);
    EXPECT_EQ(CStr(Scalar("SELECT actual_start_ts FROM charge_element WHERE ce_id = 'B'")), "20240301080000");
    EXPECT_EQ(send("NOPE", "20240301080000"), 1);
    EXPECT_EQ(Err().Number, 0);
}

// The schedule sent is compared with the one stored: only elements with another value are written, and
// of them only the values that differ.
TEST_F(ProjectStructureManagersTest, ScheduleWritesOnlyTheElementsAndValuesThatDiffer) {
    // Every element is given the same stored schedule. The trigger adds a row to written for each
    // update of charge_element, which counts the rows the manager writes.
    erp.Open()->Exec(
        "UPDATE charge_element SET sched_start_ts = '20260105080000', sched_finish_ts = '20260109170000', "
        "percent_complete = 25; CREATE TABLE written(ce_id TEXT); CREATE TRIGGER count_written AFTER UPDATE ON "
        "charge_element BEGIN INSERT INTO written VALUES (new.ce_id); END");
    struct Sent {
        const char* code;
        const char* start;
        const char* finish;
        double percent;
    } sent[] = {
        {"A", "20260105080000", "20260109170000", 25.0},  // as stored
        {"B", "20260105080000", "20260116170000", 25.0},  // another finish
        {"A1", "20260105080000", "20260109170000", 40.0}, // further along
    };
    Object manager = CreateObject(progids::ChargeElementManager);
    Object input = CreateObject(progids::ChargeElementInput);
    for (const Sent& s : sent) {
        Object element = CreateObject(progids::ChargeElement);
        Call(element, "setChargeElementID", {ByVal(s.code)});
        Call(element, "setScheduledStartDate", {ByVal(Variant(MakeJavaDate(s.start)))});
        Call(element, "setScheduledFinishDate", {ByVal(Variant(MakeJavaDate(s.finish)))});
        Call(element, "setPercentageComplete", {ByVal(s.percent)});
        Variant e = element;
        Call(input, "addChargeElement", {ByRef(e)});
    }
    Variant in = input, project = "P", plan = "MAIN", node = "TOP";
    Object answer = ObjectOf(Call(manager, "updateSchedule", {ByRef(project), ByRef(plan), ByRef(node), ByRef(in)}));
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(CLng(Call(answer, "getReturnValueofMethod")), 0);
    // Only A1 and B were updated, each once, so written holds exactly "A1 B".
    EXPECT_EQ(CStr(Scalar("SELECT group_concat(ce_id, ' ') FROM (SELECT ce_id FROM written ORDER BY ce_id)")),
              "A1 B");
    // A keeps its stored values. B gets the new finish date and A1 40.0, while their other values
    // stay as stored.
    EXPECT_EQ(CStr(Scalar("SELECT group_concat(ce_id || ':' || sched_start_ts || ':' || sched_finish_ts || ':' || "
                          "percent_complete, ' ') FROM (SELECT * FROM charge_element WHERE ce_id IN ('A', 'A1', "
                          "'B') ORDER BY ce_id)")),
              "A:20260105080000:20260109170000:25.0 A1:20260105080000:20260109170000:40.0 "
              "B:20260105080000:20260116170000:25.0");
}
