/*
 * Exercises KovaProjectData against a TestBackend seeded from kSeed: one project, BRIDGE, whose
 * MAIN plan holds a five-element structure, one external schedule link and two baselines. Each
 * test starts from the fields set in SetUp and calls a method with the DEMO connector. It then
 * checks the object's fields, the global error state read through Err(), rows in the backend
 * database and the middleware's call log. Failure paths are prepared on the backend control before
 * the call, by arming a fault or unregistering a prog id, so the tests show the number-plus-100
 * rule and the fixed texts. The last tests reach the class through its automation registration and
 * check the exact arguments sent to the ERP.
 */
#include "dataobjects/KovaProjectData.h"

#include <functional>

#include <gtest/gtest.h>

#include "dataobjects/ClassRegistration.h"
#include "dataobjects/Main.h"
#include "dataobjects/Proc.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/middleware/Errors.h"
#include "platform/middleware/TestBackend.h"

using namespace platform::automation;
using namespace KovaDataObjects;
using platform::middleware::Fault;
using platform::middleware::TestBackend;

namespace {

// Prog ids of the middleware objects, used both to unregister a manager and to name the object an
// armed fault hits.
constexpr const char* kProjectManager = "Project.ProjectManager";
constexpr const char* kPlanManager = "Plan.PlanManager";
constexpr const char* kBaselineManager = "Baseline.BaselineManager";
constexpr const char* kCeManager = "ChargeElement.ChargeElementManager";
constexpr const char* kCeElement = "ChargeElement.ChargeElement";
constexpr const char* kLinkManager = "ChargeElement.ExternalScheduleLinkManager";
// Every failure the class raises itself carries this source.
constexpr const char* kSource = "Kova Data Access Objects";
// The number expected when a manager's prog id is unregistered: the creation failure's number plus
// the 100 every method adds.
constexpr int32_t kCannotCreate = 429 + 100;
// A negative failure number, used to show that the 100 is added to it as to any other.
constexpr int32_t kNegative = -2147221503;

// MAIN: TOP with DES (a budget line) and BLD (costs, not connectable) below it, MS1 linked to DES and
// the stand-alone MS2; the plan file Bridge.mpp is connected below TOP. ALT is empty; EMPTY has nothing.
constexpr const char* kSeed = R"({
  "company": {"number": 7},
  "standardChargeElements": [{"code": "DESIGN", "description": "Design", "type": "4"}],
  "costObjects": [{"kind": "MAT", "code": "CONCRETE", "unit": "m3"}],
  "projects": [
    {"id": "BRIDGE", "description": " Lasse bridge ", "start": "2024-03-01", "finish": "2024-12-20 17:00",
     "leadingPlan": " MAIN ", "obs": " ENG ", "budgetTypeProjectBudget": 1, "budgetTypeProjectControl": 2,
     "baselines": [{"id": 1, "description": " First ", "status": 2}, {"id": 2, "description": "Second", "status": 1}],
     "plans": [
       {"id": "MAIN", "description": " Main plan ", "topChargeElement": "TOP",
        "chargeElements": [
          {"id": "TOP", "description": " Bridge ", "type": 1},
          {"id": "DES", "description": "Design", "type": 4, "parent": "TOP", "obs": " ENG ",
           "start": "2024-03-03 17:00", "finish": "2024-03-05 07:00"},
          {"id": "BLD", "description": "Build", "type": 4, "parent": "TOP", "connectable": 2, "hasCosts": 1},
          {"id": "MS1", "description": "Design done", "type": 5, "parent": "TOP", "linked": "DES"},
          {"id": "MS2", "description": "Opening", "type": 5, "parent": "TOP"}],
        "budgetLines": [{"chargeElement": "DES", "costType": 1, "costObject": "CONCRETE"}],
        "links": [{"node": "TOP", "ownership": 2, "externalSchedule": "Bridge.mpp"}]},
       {"id": "ALT", "description": "Alternative"}]},
    {"id": "EMPTY"}]
})";

// Yields the codes in collection order. An absent structure gives an empty vector, so one
// comparison covers both order and emptiness.
std::vector<std::string> Codes(const std::optional<Collection<KovaCE>>& elements) {
    std::vector<std::string> codes;
    if (elements)
        for (const auto& e : *elements)
            codes.push_back(e->CECode);
    return codes;
}

// Returns nullptr when the structure is absent or no element has the code, so callers assert
// before dereferencing.
std::shared_ptr<KovaCE> Find(const std::optional<Collection<KovaCE>>& elements, const std::string& code) {
    if (elements)
        for (const auto& e : *elements)
            if (e->CECode == code) return e;
    return nullptr;
}

// Builds an element as the plan would send it. The parent is the parent's sequence number as text,
// and sce is the standard element it derives from. The description "Element N" lets the round trip
// check that descriptions survive.
std::shared_ptr<KovaCE> Sent(int32_t seq, std::string code, int16_t type, std::string parent,
                             std::string sce = "") {
    auto ce = std::make_shared<KovaCE>();
    ce->SeqNumber = seq;
    ce->CECode = std::move(code);
    ce->CEDescription = "Element " + std::to_string(seq);
    ce->CEType = type;
    ce->CEParent = std::move(parent);
    ce->SCECode = std::move(sce);
    return ce;
}

// Seconds default to zero, so At(2024, 3, 1) is exactly midnight.
Date At(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return Date::FromParts(y, m, d, h, mi, s);
}

} // namespace

// gtest builds a new fixture for every test, so each test gets its own seeded backend and its own
// object.
class KovaProjectDataTest : public ::testing::Test {
protected:
    TestBackend erp{kSeed};
    KovaProjectData data;
    // Passed by reference to every method that takes a connector.
    std::string connector = "DEMO";

    // These values address the seeded project, plan and link node; "Bridge" matches the link's
    // plan file "Bridge.mpp". The call log starts after seeding, so only the test's own calls are
    // counted.
    void SetUp() override {
        data.ProjectCode = "BRIDGE";
        data.Plan = "MAIN";
        data.ConnectedCE = "TOP";
        data.ESProject = "Bridge";
        erp.Control().StartCallLog();
    }
    // Counts the logged calls whose member has this name, whatever object they went to.
    size_t CallsTo(const char* member) { return erp.Control().CallsTo(member).size(); }
    // Changes seeded rows between calls through a direct connection to the backend database.
    void Sql(const std::string& sql) { erp.Open()->Exec(sql); }
    // Checks all three parts of the error state; the source defaults to the class's own.
    void ExpectError(int32_t number, const std::string& description, const std::string& source = kSource) {
        EXPECT_EQ(Err().Number, number) << Err().Description;
        EXPECT_EQ(Err().Description, description);
        EXPECT_EQ(Err().Source, source);
    }
};

// ---- project, plans, baselines

TEST_F(KovaProjectDataTest, ProjectInfoReadsTheHeaderAndMakesTheLeadingPlanCurrent) {
    // Plan starts as ALT so the test can show that it is replaced by the project's leading plan,
    // stored as " MAIN " and read trimmed.
    data.Plan = "ALT";
    data.getProjectInfo(connector);
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    // The header's description is stored with surrounding spaces and read trimmed, as is the OBS
    // code below.
    EXPECT_EQ(data.Description, "Lasse bridge");
    EXPECT_EQ(data.StartDate, At(2024, 3, 1, 0, 0, 1)) << "midnight reads as one second past it";
    EXPECT_EQ(data.FinishDate, At(2024, 12, 20, 17));
    EXPECT_EQ(data.Plan, "MAIN");
    EXPECT_EQ(data.OBSCode, "ENG");
    EXPECT_EQ(data.TopCE, "TOP");
    // The seed's budget types 1 and 2 map to combination 2, as the table in
    // BudgetCombinationFromTheTwoBudgetTypes shows.
    EXPECT_EQ(data.BudgetCombination, 2);
    EXPECT_EQ(CallsTo("releaseAll"), 2u) << "the plan manager's and its own";
    // CurrentManager is a global the class uses while calling; it is empty again after a
    // successful call.
    EXPECT_TRUE(CurrentManager.IsNothing());
}

// The header asks for each date once, and for a date's parts only when its year is one a date is read
// from: a start of 1900 (the ERP's empty date) reads as none.
TEST_F(KovaProjectDataTest, ProjectInfoAsksForEachDateOnce) {
    // Each case rewrites BRIDGE's start timestamp and checks both the date read and how often the
    // date parts were asked for.
    struct Case {
        const char* start;
        Date read;
        size_t monthCalls; // the start's and the finish's, or the finish's alone
    } cases[] = {{"20240301000000", At(2024, 3, 1, 0, 0, 1), 2}, {"19000301080000", Date(), 1},
                 {"19010101080000", Date(), 1}, {"19020101080000", At(1902, 1, 1, 8), 2}};
    // Starts of 1900 and 1901 both read as no date with a single month call, while 1902 is read
    // normally.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // Timestamps are stored as yyyymmddhhmmss text.
        Sql(std::string("UPDATE project SET start_ts = '") + c.start + "' WHERE project_id = 'BRIDGE'");
        // Clearing the log makes the counts below per case.
        erp.Control().ClearCallLog();
        // The preset date shows that a start read as none overwrites the field with an empty Date
        // rather than leaving it.
        data.StartDate = At(2000, 1, 1);
        data.getProjectInfo(connector);
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        EXPECT_EQ(data.StartDate, c.read);
        EXPECT_EQ(data.FinishDate, At(2024, 12, 20, 17));
        EXPECT_EQ(CallsTo("getStartTime"), 1u);
        EXPECT_EQ(CallsTo("getFinishTime"), 1u);
        // The year is asked once for each of the two dates, but the month only for a date that is
        // read.
        EXPECT_EQ(CallsTo("getyear"), 2u);
        EXPECT_EQ(CallsTo("getmonth"), c.monthCalls);
    }
}

// The pairs 1/1, 1/2 or 2/1, and 2/2 give 1, 2 and 3. Any other pair leaves the field at the 9
// preset on each pass, so an unrecognised pair changes nothing.
TEST_F(KovaProjectDataTest, BudgetCombinationFromTheTwoBudgetTypes) {
    struct Case {
        int pb, pc, expected;
    } cases[] = {{1, 1, 1}, {1, 2, 2}, {2, 1, 2}, {2, 2, 3}, {1, 3, 9}, {0, 0, 9}};
    for (const auto& c : cases) {
        // No WHERE clause: every project row changes, and only BRIDGE is read.
        Sql("UPDATE project SET budget_type_pb = " + std::to_string(c.pb) +
            ", budget_type_pc = " + std::to_string(c.pc));
        data.BudgetCombination = 9;
        data.getProjectInfo(connector);
        EXPECT_EQ(data.BudgetCombination, c.expected) << c.pb << "/" << c.pc;
    }
}

// EMPTY has no leading plan. Plan and TopCE are both cleared to empty, and the top element is
// never asked for.
TEST_F(KovaProjectDataTest, ProjectWithoutLeadingPlanLeavesTopCEEmptyWithoutAskingForThePlan) {
    data.ProjectCode = "EMPTY";
    data.TopCE = "OLD";
    data.getProjectInfo(connector);
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(data.Plan, "");
    EXPECT_EQ(data.TopCE, "");
    EXPECT_EQ(CallsTo("getTopChargeElementID"), 0u);
}

// The middleware's NotFound stays as it is, without the 100. Description, Plan (still MAIN from
// SetUp) and BudgetCombination all keep their earlier values.
TEST_F(KovaProjectDataTest, UnknownProjectKeepsTheHeaderAndTheMiddlewaresFailure) {
    data.ProjectCode = "NOPE";
    data.Description = "kept";
    data.BudgetCombination = 3;
    data.getProjectInfo(connector);
    EXPECT_EQ(Err().Number, platform::middleware::failures::NotFound);
    EXPECT_EQ(data.Description, "kept");
    EXPECT_EQ(data.Plan, "MAIN");
    EXPECT_EQ(data.BudgetCombination, 3);
}

// Plans come in seed order with trimmed descriptions.
TEST_F(KovaProjectDataTest, PlansOfTheProjectOrNoneForAProjectWithout) {
    auto plans = data.getProjectPlans(connector);
    ASSERT_TRUE(plans);
    ASSERT_EQ(plans->size(), 2u);
    EXPECT_EQ((*plans)[0]->Code, "MAIN");
    EXPECT_EQ((*plans)[0]->Description, "Main plan");
    EXPECT_EQ((*plans)[1]->Code, "ALT");
    data.ProjectCode = "EMPTY";
    // A project without plans gives an absent collection, not an empty one, and no error.
    EXPECT_FALSE(data.getProjectPlans(connector));
    EXPECT_EQ(Err().Number, 0);
}

// The leading plan is trimmed before the comparison, Plan is not, and case counts. So only the
// exact "MAIN" passes.
TEST_F(KovaProjectDataTest, LeadingPlanComparesTheTrimmedLeadingPlanExactly) {
    struct Case {
        const char* plan;
        bool leading;
    } cases[] = {{"MAIN", true}, {"main", false}, {" MAIN", false}, {"ALT", false}};
    for (const auto& c : cases) {
        data.Plan = c.plan;
        EXPECT_EQ(data.checkPlanIsLeading(connector), c.leading) << c.plan;
        EXPECT_EQ(Err().Number, 0);
    }
}

// Status 1 is asked for, yet both baselines (status 2 and 1) come back. The status travels as text
// in Code and the id in Number.
TEST_F(KovaProjectDataTest, BaselinesAreListedUnfilteredWithTheirStatus) {
    auto baselines = data.getKovaBaselines(connector, 1);
    ASSERT_TRUE(baselines);
    ASSERT_EQ(baselines->size(), 2u);
    EXPECT_EQ((*baselines)[0]->Number, 1);
    EXPECT_EQ((*baselines)[0]->Code, "2");
    EXPECT_EQ((*baselines)[0]->Description, "First");
    EXPECT_EQ((*baselines)[1]->Code, "1");
    data.ProjectCode = "EMPTY";
    EXPECT_FALSE(data.getKovaBaselines(connector, 1));
    EXPECT_EQ(Err().Number, 0);
}

// Baselines are numbered within the project: BRIDGE already holds 1 and 2, so the two creations
// get 3 and 4.
TEST_F(KovaProjectDataTest, SavingBaselines) {
    int32_t number = 0;
    data.saveKovaBaseline(connector, 1, 1, 1, 0, "Derived", number);
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(number, 3) << "numbered per project";
    // A DeriveFromBaseline of 0 creates a baseline not derived from any other; the Derive value
    // itself is not used.
    data.saveKovaBaseline(connector, 1, 2, 0, 0, "Plain", number);
    EXPECT_EQ(number, 4);

    // Number is reset so the result can only come from the change of baseline 3.
    number = 0;
    data.saveKovaBaseline(connector, 2, 0, 0, 3, "", number);
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(number, 3) << "a changed baseline answers its own number";

    // The library's text, then the ERP's reason.
    struct Refused {
        // The refused creations derive from a baseline that is not approved or not there; the
        // refused changes touch an approved or unknown baseline.
        const char* name;
        int32_t process, from, toUpdate;
        const char* reason;
    } refused[] = {
        {"derived from a free one", 1, 2, 0,
         "A baseline can only be derived from an approved baseline; 2 is none of the project BRIDGE."},
        {"derived from an unknown one", 1, 77, 0,
         "A baseline can only be derived from an approved baseline; 77 is none of the project BRIDGE."},
        {"changing an approved one", 2, 0, 1, "The baseline 1 is not free and cannot be changed."},
        {"changing an unknown one", 2, 0, 77, "The baseline 77 of the project BRIDGE does not exist."}};
    // Number is preset to -5 to show a refusal leaves it untouched. The ERP's own failure number,
    // above 1000, arrives with 100 added.
    for (const auto& r : refused) {
        number = -5;
        data.saveKovaBaseline(connector, r.process, 0, r.from, r.toUpdate, "x", number);
        EXPECT_EQ(Err().Description, std::string("Baseline could not be created\r\n") + r.reason) << r.name;
        EXPECT_GT(Err().Number, 1000 + 100) << r.name;
        EXPECT_EQ(number, -5) << r.name;
    }
    // Status 0 is asked for here, and the list still holds all four baselines: the refused
    // requests added none.
    auto baselines = data.getKovaBaselines(connector, 0);
    ASSERT_TRUE(baselines);
    EXPECT_EQ(baselines->size(), 4u);
    EXPECT_EQ(baselines->back()->Code, "1") << "created free";

    // Process 3 matches neither branch: no request, no release, no error.
    erp.Control().ClearCallLog();
    data.saveKovaBaseline(connector, 3, 0, 0, 1, "x", number);
    EXPECT_EQ(Err().Number, 0);
    EXPECT_FALSE(erp.Control().WasCalled("createBaseline") || erp.Control().WasCalled("changeBaseline"));
    EXPECT_EQ(CallsTo("releaseAll"), 0u);

    // EMPTY has no baselines, so its first one gets 1, showing the numbering is per project.
    data.ProjectCode = "EMPTY";
    data.saveKovaBaseline(connector, 1, 0, 0, 0, "First of its own", number);
    EXPECT_EQ(number, 1);
}

// ---- charge breakdown structure

TEST_F(KovaProjectDataTest, StructureIsReadNodeFirstEachElementAfterItsParent) {
    // The structure starts at the node and lists each element before its children. MS1 is linked
    // to DES, so it follows DES, giving TOP, DES, MS1, BLD, MS2.
    data.getChBSFromKova(connector, "TOP");
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(Codes(data.ChargeElements), (std::vector<std::string>{"TOP", "DES", "MS1", "BLD", "MS2"}));
    auto top = Find(data.ChargeElements, "TOP");
    auto des = Find(data.ChargeElements, "DES");
    auto bld = Find(data.ChargeElements, "BLD");
    auto ms1 = Find(data.ChargeElements, "MS1");
    auto ms2 = Find(data.ChargeElements, "MS2");
    EXPECT_EQ(top->CEDescription, "Bridge");
    EXPECT_TRUE(top->Connectable);
    EXPECT_FALSE(bld->Connectable) << "getConnectable 2";
    EXPECT_EQ(des->CEParent, "TOP");
    EXPECT_EQ(des->OBSelement, "ENG");
    EXPECT_EQ(des->CEType, 4);
    EXPECT_EQ(des->StartDate, At(2024, 3, 3, 17));
    // DES runs from the 3rd at 17:00 to the 5th at 07:00: the calendar dates differ by 2, although
    // only 14 hours pass.
    EXPECT_EQ(des->Duration, 2) << "calendar days, whatever the times";
    EXPECT_FALSE(des->Milestone);
    EXPECT_EQ(ms1->CEParent, "DES") << "a milestone's parent is the element it is linked to";
    EXPECT_TRUE(ms1->Milestone);
    EXPECT_FALSE(ms1->StandAlone);
    EXPECT_EQ(ms1->Duration, 0);
    EXPECT_EQ(ms2->CEParent, "TOP");
    EXPECT_TRUE(ms2->StandAlone);
    // One release for the whole read, however many pages it took.
    EXPECT_EQ(CallsTo("releaseAll"), 1u);

    // Reading from DES gives DES and the milestone linked to it.
    data.getChBSFromKova(connector, "DES");
    EXPECT_EQ(Codes(data.ChargeElements), (std::vector<std::string>{"DES", "MS1"}));
    // An empty node reads the whole plan.
    data.getChBSFromKova(connector, "");
    EXPECT_EQ(Codes(data.ChargeElements).size(), 5u) << "the whole plan";
}

// With pages of at most two elements, five elements take three requests: 2 + 2 + 1.
TEST_F(KovaProjectDataTest, StructureOverSeveralPagesAndAFailingPage) {
    erp.Control().SetPageSizeCap(2);
    data.getChBSFromKova(connector, "TOP");
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(Codes(data.ChargeElements), (std::vector<std::string>{"TOP", "DES", "MS1", "BLD", "MS2"}));
    EXPECT_EQ(CallsTo("getChargeBreakdownStructure"), 3u);

    // A failing second page ends the read with the first page; the failure stays.
    erp.Control().ArmFault(Fault::Error(kCeManager, "getChargeBreakdownStructure", 70, 2));
    data.getChBSFromKova(connector, "TOP");
    EXPECT_EQ(Codes(data.ChargeElements), (std::vector<std::string>{"TOP", "DES"}));
    EXPECT_EQ(Err().Number, 70);
}

// ALT has no elements: the structure is left absent and no error is raised.
TEST_F(KovaProjectDataTest, NoElementsLeaveTheStructureAbsent) {
    data.Plan = "ALT";
    data.getChBSFromKova(connector, "");
    EXPECT_EQ(Err().Number, 0);
    EXPECT_FALSE(data.ChargeElements);
    // An unknown plan also leaves the structure absent, with the middleware's NotFound unchanged.
    data.Plan = "NOPE";
    data.getChBSFromKova(connector, "");
    EXPECT_FALSE(data.ChargeElements);
    EXPECT_EQ(Err().Number, platform::middleware::failures::NotFound);
}

TEST_F(KovaProjectDataTest, StructureSentFromThePlanRoundTrips) {
    // Parents travel as task ids; DESIGN-derived and milestone elements without codes get new ones.
    // MS1 and MS2 are left out and so deleted.
    auto top = Sent(1, "TOP", 1, "");
    // DES's parent "1" is TOP's sequence number.
    auto des = Sent(2, "DES", 4, "1");
    des->StartDate = At(2024, 4, 3, 8);
    des->FinishDate = At(2024, 4, 5, 17);
    // No code and a padded standard code: the ERP generates a code from the trimmed DESIGN. Its
    // parent is DES (sequence 2).
    auto fresh = Sent(3, "", 4, "2", " DESIGN ");
    // A milestone without a code whose parent is the fresh element, sequence 3; it also gets a
    // generated code.
    auto milestone = Sent(4, "", 5, "3");
    auto bld = Sent(5, "BLD", 4, "1");
    Collection<KovaCE> sent{top, des, fresh, milestone, bld};
    // With a page size of one, the two generated codes come back over two update requests.
    erp.Control().SetPageSizeCap(1);

    auto generated = data.updateChBSInKova(connector, "TOP", sent);
    ASSERT_TRUE(generated) << Err().Description;
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(CallsTo("updateChargeBreakdownStructure"), 2u) << "one result per page";
    // Generated codes come in sequence order, each with the sequence number sent.
    ASSERT_EQ(generated->size(), 2u);
    EXPECT_EQ((*generated)[0]->Number, 3);
    EXPECT_EQ((*generated)[1]->Number, 4);
    // Maps each sequence number to its code, so parents sent as numbers can be checked as codes
    // later; the generated codes fill in 3 and 4.
    std::map<int32_t, std::string> codeOf{{1, "TOP"}, {2, "DES"}, {5, "BLD"}};
    for (const auto& g : *generated) {
        // A generated code is never empty, is at most eight characters long and has no dot or
        // underscore.
        EXPECT_FALSE(g->Code.empty());
        EXPECT_LE(g->Code.size(), 8u);
        EXPECT_EQ(g->Code.find_first_of("._"), std::string::npos) << g->Code;
        codeOf[g->Number] = g->Code;
    }
    // The code derived from " DESIGN " starts with the trimmed standard code.
    EXPECT_EQ(codeOf[3].rfind("DESIGN", 0), 0u) << codeOf[3];
    EXPECT_NE(codeOf[3], codeOf[4]);

    erp.Control().SetPageSizeCap(0);
    data.getChBSFromKova(connector, "TOP");
    // MS1 and MS2 are gone. The two new elements sit under DES in parent order, and BLD follows as
    // TOP's second child.
    EXPECT_EQ(Codes(data.ChargeElements),
              (std::vector<std::string>{"TOP", "DES", codeOf[3], codeOf[4], "BLD"}));
    // Every sent element comes back with its type, its description and, apart from the top, its
    // parent translated from sequence number to code.
    for (const auto& s : sent) {
        std::string code = s->CECode.empty() ? codeOf[s->SeqNumber] : s->CECode;
        auto back = Find(data.ChargeElements, code);
        ASSERT_TRUE(back) << code;
        EXPECT_EQ(back->CEType, s->CEType) << code;
        EXPECT_EQ(back->CEDescription, s->CEDescription) << code;
        if (code != "TOP") { EXPECT_EQ(back->CEParent, codeOf[std::stoi(s->CEParent)]) << code; }
    }
    EXPECT_EQ(Find(data.ChargeElements, "DES")->StartDate, At(2024, 4, 3, 8));
    // Type 5 reads back as a milestone.
    EXPECT_TRUE(Find(data.ChargeElements, codeOf[4])->Milestone);

    // Sending the same structure again generates nothing and changes nothing.
    for (auto& s : sent)
        if (s->CECode.empty()) s->CECode = codeOf[s->SeqNumber];
    // Every element now has a code, so nothing is generated and the collection is present but
    // empty.
    generated = data.updateChBSInKova(connector, "TOP", sent);
    ASSERT_TRUE(generated) << Err().Description;
    EXPECT_TRUE(generated->empty());
    data.getChBSFromKova(connector, "TOP");
    EXPECT_EQ(Codes(data.ChargeElements).size(), 5u);
}

// Leaving out DES (a budget line) and BLD (costs) is refused as a whole. The error is Refused +
// 100 with the source set, and there is no release.
TEST_F(KovaProjectDataTest, DeletingElementsWithCostsIsRefusedWithTheirMarkers) {
    // DES (a budget line) and BLD (costs) are left out; so are the milestones.
    Collection<KovaCE> sent{Sent(1, "TOP", 1, ""), Sent(2, "", 4, "1", "DESIGN")};
    auto generated = data.updateChBSInKova(connector, "TOP", sent);
    EXPECT_FALSE(generated);
    EXPECT_EQ(Err().Number, platform::middleware::failures::Refused + 100);
    EXPECT_EQ(Err().Source, kSource);
    const std::string& text = Err().Description;
    // Each refused element appears as its code between CE markers, followed by its description
    // between CED markers.
    EXPECT_NE(text.find("###CEs###DES###CEe###$$$CEDs$$$Design$$$CEDe$$$"), std::string::npos) << text;
    EXPECT_NE(text.find("###CEs###BLD###CEe###$$$CEDs$$$Build$$$CEDe$$$"), std::string::npos) << text;
    EXPECT_EQ(text.find("MS1"), std::string::npos) << "only the refused ones";
    EXPECT_EQ(text.find("<MessageDescription>"), std::string::npos) << "the reduced text";
    // The last 40 characters are CRLF (2) plus the 38 of "UpdateChargeBreakdownStructure failed.".
    EXPECT_EQ(text.substr(text.size() - 40), "\r\nUpdateChargeBreakdownStructure failed.");
    EXPECT_EQ(CallsTo("releaseAll"), 0u);

    Err().Clear();
    data.getChBSFromKova(connector, "TOP");
    // Nothing was changed by the refused send.
    EXPECT_EQ(Codes(data.ChargeElements), (std::vector<std::string>{"TOP", "DES", "MS1", "BLD", "MS2"}))
        << "nothing changed";
    // The refused send used up no code either.
    Collection<KovaCE> later{Sent(1, "MS2", 5, ""), Sent(2, "", 4, "1", "DESIGN")};
    // Rooted at MS2, nothing with costs is left out. Since the refused send generated nothing, the
    // first DESIGN code is still DESIGN1.
    generated = data.updateChBSInKova(connector, "MS2", later);
    ASSERT_TRUE(generated) << Err().Description;
    ASSERT_EQ(generated->size(), 1u);
    EXPECT_EQ(generated->front()->Code, "DESIGN1");
}

// An empty structure still makes one update request and gives a present, empty collection. Callers
// can tell it from the absent collection a failure gives.
TEST_F(KovaProjectDataTest, AnEmptyStructureIsStillSentAndGivesAnEmptyCollection) {
    Collection<KovaCE> none;
    auto generated = data.updateChBSInKova(connector, "MS2", none);
    ASSERT_TRUE(generated) << Err().Description;
    EXPECT_TRUE(generated->empty());
    EXPECT_EQ(CallsTo("updateChargeBreakdownStructure"), 1u);
}

TEST_F(KovaProjectDataTest, ScheduleIsWrittenPerElement) {
    auto des = std::make_shared<KovaCE>();
    // The padded code still finds DES, so codes are trimmed before they are sent.
    des->CECode = " DES ";
    des->StartDate = At(2024, 5, 6, 8);
    des->FinishDate = At(2024, 5, 9, 17);
    des->ActualStart = At(2024, 5, 6, 9);
    des->PercentComplete = 40;
    auto ms2 = std::make_shared<KovaCE>();
    // All its dates stay as default Dates.
    ms2->CECode = "MS2"; // no dates at all
    Collection<KovaCE> schedule{des, ms2};
    EXPECT_TRUE(data.updateScheduleInfo(connector, schedule));
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    // Writing the schedule makes no release call.
    EXPECT_EQ(CallsTo("releaseAll"), 0u);
    auto starts = erp.Control().CallsTo("setScheduledStartDate");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_TRUE(strict::ToObject(starts[1].args[0].value).IsNothing()) << "a zero date travels as no date";

    auto db = erp.Open();
    // Dates are stored as yyyymmddhhmmss text, and the percentage arrives as the double 40.0.
    EXPECT_EQ(
        CStr(db->Scalar("SELECT sched_start_ts || '/' || sched_finish_ts || '/' || actual_start_ts || '/' "
                        "|| percent_complete FROM charge_element WHERE ce_id = 'DES'")),
        "20240506080000/20240509170000/20240506090000/40.0");
    // The backend may hold an unset start as NULL or as empty text; either passes.
    EXPECT_TRUE(db->Scalar("SELECT sched_start_ts FROM charge_element WHERE ce_id = 'MS2'").IsNull() ||
                db->Scalar("SELECT sched_start_ts FROM charge_element WHERE ce_id = 'MS2'").IsEmpty());
}

// An unknown element makes the ERP refuse the schedule. The result is the fixed 800 without the
// 100, and the method returns false.
TEST_F(KovaProjectDataTest, RefusedScheduleGives800AndAFailingCallItsOwnNumber) {
    auto unknown = std::make_shared<KovaCE>();
    unknown->CECode = "NOPE";
    Collection<KovaCE> schedule{unknown};
    EXPECT_FALSE(data.updateScheduleInfo(connector, schedule));
    ExpectError(800, "The ChargeBreakdownstructure Schedule Could not be updated");

    erp.Control().ArmFault(Fault::Error(kCeManager, "updateSchedule", 70, 0,
                                        platform::middleware::MessageDescription("Locked")));
    // A failing request gives 70 + 100, with the middleware's message before the fixed text.
    EXPECT_FALSE(data.updateScheduleInfo(connector, schedule));
    ExpectError(170, "Locked\r\nThe ChargeBreakdownstructure Schedule Could not be updated");
}

// ---- external schedule link

TEST_F(KovaProjectDataTest, OwnershipIsReadForThisPlanFileOnly) {
    // ESProject "Bridge" and the link's "Bridge.mpp" name the same plan file, so the ownership is
    // returned and stored along with the file name.
    EXPECT_EQ(data.determineCHBSOwnership(connector), 2) << "Bridge is Bridge.mpp";
    EXPECT_EQ(data.Ownership, 2);
    EXPECT_EQ(data.eprj, "Bridge.mpp");

    // Another plan file gives -1 and leaves Ownership at 7, makes no release and still clears
    // CurrentManager.
    data.ESProject = "Other";
    data.Ownership = 7;
    erp.Control().ClearCallLog();
    EXPECT_EQ(data.determineCHBSOwnership(connector), -1);
    EXPECT_EQ(data.Ownership, 7);
    EXPECT_EQ(CallsTo("releaseAll"), 0u);
    EXPECT_TRUE(CurrentManager.IsNothing());

    // DES has no link of its own: 0 is returned and stored, without error.
    data.ConnectedCE = "DES";
    EXPECT_EQ(data.determineCHBSOwnership(connector), 0) << "no link";
    EXPECT_EQ(data.Ownership, 0);
    EXPECT_EQ(Err().Number, 0);

    // A failing read also returns 0 but leaves Ownership at 7, with 70 + 100 and the middleware's
    // message as the text.
    erp.Control().ArmFault(Fault::Error(kLinkManager, "showExternalScheduleLink", 70, 0,
                                        platform::middleware::MessageDescription("Down")));
    data.Ownership = 7;
    EXPECT_EQ(data.determineCHBSOwnership(connector), 0);
    ExpectError(170, "Down", "Kova Data Acess Objects");
    EXPECT_EQ(data.Ownership, 7);
}

TEST_F(KovaProjectDataTest, OwnershipIsChangedInTheLink) {
    // Sends 3 into the TOP link; the field keeps the 0 it started with, and the new value shows
    // only when read back.
    data.updateCHBSOwnershipInKova(connector, 3);
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(data.Ownership, 0) << "not updated by this method";
    EXPECT_EQ(data.determineCHBSOwnership(connector), 3);

    // No link at DES: the update raises 191 with its fixed text.
    data.ConnectedCE = "DES";
    data.updateCHBSOwnershipInKova(connector, 4);
    ExpectError(191, "The Ownership Information could not be updated in Kova.");

    data.ConnectedCE = "TOP";
    // A failing synchronize with a negative number still gets the 100 and the fixed text.
    erp.Control().ArmFault(Fault::Error(kLinkManager, "synchronize", kNegative, 1));
    data.updateCHBSOwnershipInKova(connector, 4);
    ExpectError(kNegative + 100, "The Ownership Information could not be updated in Kova.");

    // A failing read before the change leaves the middleware's 70 as it is and makes no release.
    erp.Control().ArmFault(Fault::Error(kLinkManager, "showExternalScheduleLink", 70, 0));
    erp.Control().ClearCallLog();
    data.updateCHBSOwnershipInKova(connector, 4);
    EXPECT_EQ(Err().Number, 70) << "the middleware's failure as it is";
    EXPECT_EQ(CallsTo("releaseAll"), 0u);
}

// A backend database that another program holds locked past the wait: the library's own words stay,
// and the lock follows them, so that the log names it; a refusal keeps the words alone (above).
TEST_F(KovaProjectDataTest, ALockedDatabaseIsNamedAfterTheLibrarysWords) {
    // A second connection holds an exclusive transaction, so the link cannot be written until it
    // rolls back.
    auto holder = erp.Open();
    holder->Exec("BEGIN EXCLUSIVE");
    data.updateConnectionInfoInKova(connector, "BRIDGE", "ALT", "", 1, "Alt.mpp");
    EXPECT_EQ(Err().Number, platform::middleware::failures::DatabaseLocked + 100);
    EXPECT_EQ(Err().Description,
              "Connection Could not be established for the ESP Project. (the backend database is locked by another "
              "program)");
    // The same request now succeeds, so the locked attempt stored no link; a second link for the
    // plan would have been refused.
    holder->Exec("ROLLBACK");
    data.updateConnectionInfoInKova(connector, "BRIDGE", "ALT", "", 1, "Alt.mpp");
    EXPECT_EQ(Err().Number, 0) << Err().Description;
}

TEST_F(KovaProjectDataTest, ConnectAndDisconnectRoundTrip) {
    // Project, plan and file name are trimmed before use. An empty connection node links the whole
    // plan, and the ownership sent is stored on the object.
    data.updateConnectionInfoInKova(connector, " BRIDGE ", " ALT ", "", 1, " Alt.mpp ");
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(data.ProjectCode, "BRIDGE");
    EXPECT_EQ(data.Plan, "ALT");
    EXPECT_EQ(data.ConnectedCE, "");
    EXPECT_EQ(data.Ownership, 1);

    // "Alt" matches the stored "Alt.mpp", so the new link is found.
    data.ESProject = "Alt";
    EXPECT_EQ(data.determineCHBSOwnership(connector), 1);
    EXPECT_EQ(data.eprj, "Alt.mpp") << "stored trimmed";

    // A second link for the same plan, or one that overlaps another link, is refused.
    data.updateConnectionInfoInKova(connector, "BRIDGE", "ALT", "", 2, "Second.mpp");
    EXPECT_EQ(Err().Number, platform::middleware::failures::Refused + 100);
    EXPECT_EQ(Err().Description, "Connection Could not be established for the ESP Project.");
    // MAIN/DES lies below MAIN/TOP, which is already linked.
    data.updateConnectionInfoInKova(connector, "BRIDGE", "MAIN", "DES", 2, "Second.mpp");
    EXPECT_EQ(Err().Number, platform::middleware::failures::Refused + 100);

    // A file name that does not match the link marks the project invalid and leaves the link in
    // place.
    data.disconnectKovaProject(connector, "Other.mpp");
    EXPECT_FALSE(data.Valid_Project);
    EXPECT_EQ(data.determineCHBSOwnership(connector), 1) << "another file's link stays";

    // A matching name removes the link and marks the project valid.
    data.disconnectKovaProject(connector, "Alt");
    EXPECT_TRUE(data.Valid_Project);
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(data.determineCHBSOwnership(connector), 0) << "removed";

    // With no link left, the project counts as valid and no error is raised.
    data.disconnectKovaProject(connector, "Alt");
    EXPECT_TRUE(data.Valid_Project) << "no link at all";
    EXPECT_EQ(Err().Number, 0);

    // A failing read raises 70 + 100, with the fixed text first and the middleware's message after
    // it.
    erp.Control().ArmFault(Fault::Error(kLinkManager, "showExternalScheduleLink", 70, 0,
                                        platform::middleware::MessageDescription("Down")));
    data.disconnectKovaProject(connector, "Alt");
    ExpectError(170, "The ExternalScheduleLink could not be Removed for the ESP Project.\r\nDown");
}

// Only a lowercase ".mpp" ending is dropped, on either side, and the rest must match exactly;
// ".mpp" alone equals an empty name.
TEST_F(KovaProjectDataTest, PlanFileNamesAreEqualWithOrWithoutTheMppEnding) {
    struct Case {
        const char* kova;
        const char* ms;
        bool equal;
    } cases[] = {
        {"Bridge", "Bridge", true},
        {"Bridge.mpp", "Bridge", true},
        {"Bridge", "Bridge.mpp", true},
        {"Bridge.MPP", "Bridge", false},
        {"Bridge", "Bridge.MPP", false},
        {"Bridge.mpp", "Depot", false},
        {"Bridge", "Depot.mpp", false},
        {"", "", true},
        {"", ".mpp", true},
        {".mpp", "", true},
        {"mpp", "", false},
        {"bridge", "Bridge", false},
    };
    // Copied into strings because the method takes non-const references.
    for (const auto& c : cases) {
        std::string kova = c.kova, ms = c.ms;
        EXPECT_EQ(data.Projects_are_Equal(kova, ms), c.equal) << c.kova << " / " << c.ms;
    }
}

TEST_F(KovaProjectDataTest, TheRegisteredClassAnswersByName) {
    // Registration makes the class creatable by its prog id, with properties and methods reachable
    // by name.
    RegisterKovaDataObjects();
    Object project = CreateObject("KovaDataObjects.KovaProjectData");
    ASSERT_FALSE(project.IsNothing()) << Err().Description;
    Let(project, "ProjectCode", "BRIDGE");
    Let(project, "Plan", "MAIN");
    Let(project, "ConnectedCE", "TOP");
    Let(project, "ESProject", "Bridge.mpp");
    // The connector goes by value although the method takes a reference. The result and the stored
    // Ownership both come back as 32-bit integers.
    EXPECT_EQ(Call(project, "determineCHBSOwnership", {ByVal("DEMO")}), Variant(int32_t(2)));
    EXPECT_EQ(Get(project, "Ownership"), Variant(int32_t(2)));
    // Passed by reference, this variant receives the new baseline number, 3.
    Variant number = int32_t(0);
    Call(project, "saveKovaBaseline",
         {ByVal("DEMO"), ByVal(int32_t(1)), ByVal(int32_t(0)), ByVal(int32_t(0)), ByVal(int32_t(0)),
          ByVal("New"), ByRef(number)});
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(number, Variant(int32_t(3)));
    EXPECT_EQ(Call(project, "Projects_are_Equal", {ByVal("A.mpp"), ByVal("A")}), Variant(true));
}

// ---- the failures every method reports

TEST_F(KovaProjectDataTest, FailuresAreRaisedWithTheirFixedTexts) {
    // Shared by the cases that need a collection or a baseline number.
    Collection<KovaCE> none;
    int32_t number = 0;
    struct Case {
        const char* name;
        std::function<void(TestBackend&)> arrange;
        std::function<void(KovaProjectData&, std::string&)> act;
        int32_t number;
        const char* description;
    } cases[] = {
        {"project manager / header", [](TestBackend& e) { e.Control().UnregisterProgId(kProjectManager); },
         [](KovaProjectData& d, std::string& c) { d.getProjectInfo(c); }, kCannotCreate,
         "ProjectManager Object could not be created"},
        {"project manager / leading", [](TestBackend& e) { e.Control().UnregisterProgId(kProjectManager); },
         [](KovaProjectData& d, std::string& c) { EXPECT_FALSE(d.checkPlanIsLeading(c)); }, kCannotCreate,
         "ProjectManager Object could not be created"},
        {"plan manager / plans", [](TestBackend& e) { e.Control().UnregisterProgId(kPlanManager); },
         [](KovaProjectData& d, std::string& c) { EXPECT_FALSE(d.getProjectPlans(c)); }, kCannotCreate,
         "PlanManager Object could not be created"},
        {"plan manager / top", [](TestBackend& e) { e.Control().UnregisterProgId(kPlanManager); },
         [](KovaProjectData& d, std::string&) { EXPECT_EQ(d.getTopCEForPlan("DEMO"), ""); }, kCannotCreate,
         "PlanManager Object could not be created"},
        {"plan list", [](TestBackend& e) { e.Control().ArmFault(Fault::Error(kPlanManager, "List", 70)); },
         [](KovaProjectData& d, std::string& c) { EXPECT_FALSE(d.getProjectPlans(c)); }, 170,
         "PlanList could not be created"},
        {"unknown plan / top", [](TestBackend&) {},
         [](KovaProjectData& d, std::string&) {
             // An unknown plan makes the middleware report NotFound, which arrives with the 100
             // and the fixed text.
             d.Plan = "NOPE";
             EXPECT_EQ(d.getTopCEForPlan("DEMO"), "");
         },
         platform::middleware::failures::NotFound + 100, "Error Retrieving the Top CE for the Plan"},
        {"baseline manager / list", [](TestBackend& e) { e.Control().UnregisterProgId(kBaselineManager); },
         [](KovaProjectData& d, std::string& c) { EXPECT_FALSE(d.getKovaBaselines(c, 1)); }, kCannotCreate,
         "baseLineManager Object could not be created"},
        {"baseline manager / save", [](TestBackend& e) { e.Control().UnregisterProgId(kBaselineManager); },
         [&](KovaProjectData& d, std::string& c) { d.saveKovaBaseline(c, 1, 0, 0, 0, "x", number); },
         kCannotCreate, "baseLineManager Object could not be created"},
        {"baseline list",
         [](TestBackend& e) { e.Control().ArmFault(Fault::Error(kBaselineManager, "List", 70)); },
         [](KovaProjectData& d, std::string& c) { EXPECT_FALSE(d.getKovaBaselines(c, 1)); }, 170,
         "BaselineList could not be created"},
        {"negative change failure",
         [](TestBackend& e) {
             // A failing change reports the same "could not be created" text, followed by the
             // description that comes with the failure.
             e.Control().ArmFault(Fault::Error(kBaselineManager, "changeBaseline", kNegative));
         },
         [&](KovaProjectData& d, std::string& c) { d.saveKovaBaseline(c, 2, 0, 0, 2, "", number); },
         kNegative + 100, "Baseline could not be created\r\nApplication-defined or object-defined error"},
        {"ce manager / read", [](TestBackend& e) { e.Control().UnregisterProgId(kCeManager); },
         [](KovaProjectData& d, std::string& c) {
             // A manager that cannot be created leaves the structure absent.
             d.getChBSFromKova(c, "TOP");
             EXPECT_FALSE(d.ChargeElements);
         },
         kCannotCreate, "ChargeElement Manager Object could not be created"},
        {"ce manager / send", [](TestBackend& e) { e.Control().UnregisterProgId(kCeManager); },
         [&](KovaProjectData& d, std::string& c) { EXPECT_FALSE(d.updateChBSInKova(c, "TOP", none)); },
         kCannotCreate, "ChargeElement Manager Object could not be created"},
        {"ce manager / schedule", [](TestBackend& e) { e.Control().UnregisterProgId(kCeManager); },
         [&](KovaProjectData& d, std::string& c) { EXPECT_FALSE(d.updateScheduleInfo(c, none)); },
         kCannotCreate, "ChargeElement Manager Object could not be created"},
        {"structure page",
         [](TestBackend& e) {
             // The text is reduced to the message code and the error, indented by three spaces,
             // before the fixed text.
             e.Control().ArmFault(Fault::Error(kCeManager, "updateChargeBreakdownStructure", 70, 0,
                                               "MessageCode= E42, ActionType= x, Error: Busy, FieldName= y"));
         },
         [&](KovaProjectData& d, std::string& c) { EXPECT_FALSE(d.updateChBSInKova(c, "TOP", none)); }, 170,
         "   E42: Busy\r\nUpdateChargeBreakdownStructure failed."},
        {"failing setter before the structure request",
         [](TestBackend& e) { e.Control().ArmFault(Fault::Error(kCeElement, "setOBSElementID", 13)); },
         [](KovaProjectData& d, std::string& c) {
             // The element's setter fails before any request is made; its 13 arrives as 113, with
             // the failure's description before the fixed text.
             Collection<KovaCE> one{Sent(1, "NEW", 4, "MS2")};
             EXPECT_FALSE(d.updateChBSInKova(c, "MS2", one));
         },
         113, "Type mismatch\r\nUpdateChargeBreakdownStructure failed."},
        {"failing setter before the schedule request",
         [](TestBackend& e) { e.Control().ArmFault(Fault::Error(kCeElement, "setPercentageComplete", 13)); },
         [](KovaProjectData& d, std::string& c) {
             auto des = std::make_shared<KovaCE>();
             des->CECode = "DES";
             Collection<KovaCE> one{des};
             EXPECT_FALSE(d.updateScheduleInfo(c, one));
         },
         113, "Type mismatch\r\nThe ChargeBreakdownstructure Schedule Could not be updated"},
        {"link manager / connect", [](TestBackend& e) { e.Control().UnregisterProgId(kLinkManager); },
         [](KovaProjectData& d, std::string& c) {
             // Each link method raises the same creation failure when the link manager cannot be
             // created.
             d.updateConnectionInfoInKova(c, "BRIDGE", "ALT", "", 1, "A");
         },
         kCannotCreate, "ExternalScheduleLinkManager Object could not be created"},
        {"link manager / ownership", [](TestBackend& e) { e.Control().UnregisterProgId(kLinkManager); },
         [](KovaProjectData& d, std::string& c) { EXPECT_EQ(d.determineCHBSOwnership(c), 0); }, kCannotCreate,
         "ExternalScheduleLinkManager Object could not be created"},
        {"link manager / change", [](TestBackend& e) { e.Control().UnregisterProgId(kLinkManager); },
         [](KovaProjectData& d, std::string& c) { d.updateCHBSOwnershipInKova(c, 1); }, kCannotCreate,
         "ExternalScheduleLinkManager Object could not be created"},
        {"link manager / disconnect", [](TestBackend& e) { e.Control().UnregisterProgId(kLinkManager); },
         [](KovaProjectData& d, std::string& c) { d.disconnectKovaProject(c, "Bridge"); }, kCannotCreate,
         "ExternalScheduleLinkManager Object could not be created"},
    };
    // A reset control and a fresh object keep one case's fault or unregistered prog id out of the
    // next.
    for (const auto& c : cases) {
        erp.Control().Reset();
        KovaProjectData fresh;
        fresh.ProjectCode = "BRIDGE";
        fresh.Plan = "MAIN";
        fresh.ConnectedCE = "TOP";
        fresh.ESProject = "Bridge";
        c.arrange(erp);
        c.act(fresh, connector);
        EXPECT_EQ(Err().Number, c.number) << c.name << ": " << Err().Description;
        EXPECT_EQ(Err().Description, c.description) << c.name;
        EXPECT_EQ(Err().Source, kSource) << c.name;
        // Both globals are empty again even after a failure.
        EXPECT_TRUE(CurrentManager.IsNothing()) << c.name;
        EXPECT_TRUE(CurrentList.IsNothing()) << c.name;
    }
}

// What the ERP sees: the wire-level details of every exchange (argument values, types, by-reference
// flags, page sizes), read from the middleware's call log.
TEST_F(KovaProjectDataTest, TheCallLogShowsWhatTheErpIsSent) {
    // BaselineStatus 1 is asked for, yet the List request carries 0, as the log below shows.
    data.getKovaBaselines(connector, 1);
    data.getChBSFromKova(connector, "TOP");
    auto sent = Sent(1, "NEW", 4, "MS2", " DESIGN ");
    sent->OBSelement = " ENG ";
    Collection<KovaCE> structure{sent};
    data.updateChBSInKova(connector, "MS2", structure);
    auto des = std::make_shared<KovaCE>();
    des->CECode = "DES";
    des->PercentComplete = 40;
    Collection<KovaCE> schedule{des};
    data.updateScheduleInfo(connector, schedule);
    std::vector<std::string> seen;
    for (const auto& call : erp.Control().Calls())
        for (const char* member : {"List", "getChargeBreakdownStructure", "updateChargeBreakdownStructure",
                                   "setDerivedFromStandardChargeElement", "setOBSElementID",
                                   "setPercentageComplete", "updateSchedule"})
            if (call.member == member) seen.push_back(call.Describe());
    // Reads ask for pages of 500 and structure updates for 1000, with most arguments by reference.
    // The schedule goes to the ConnectedCE node (TOP), while the structure goes to the node passed
    // in (MS2). The sent element's standard code is set trimmed before its OBS element and then
    // again as given. The percentage travels as a Double.
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  R"(Baseline.BaselineManager.List("BRIDGE" String, 0 Integer, 999 Integer))",
                  R"(ChargeElement.ChargeElementManager.getChargeBreakdownStructure(ByRef "BRIDGE" String, )"
                  R"(ByRef "MAIN" String, ByRef "TOP" String, 500 Integer, ByRef 0 Long, ByRef "N" String))",
                  R"(ChargeElement.ChargeElement.setDerivedFromStandardChargeElement("DESIGN" String))",
                  R"(ChargeElement.ChargeElement.setOBSElementID("ENG" String))",
                  R"(ChargeElement.ChargeElement.setDerivedFromStandardChargeElement(" DESIGN " String))",
                  R"(ChargeElement.ChargeElementManager.updateChargeBreakdownStructure(ByRef "BRIDGE" String, )"
                  R"(ByRef "MAIN" String, ByRef "MS2" String, ByRef <object> Object, 1000 Integer, )"
                  R"(ByRef 0 Long, ByRef "N" String))",
                  R"(ChargeElement.ChargeElement.setPercentageComplete(40 Double))",
                  R"(ChargeElement.ChargeElementManager.updateSchedule(ByRef "BRIDGE" String, )"
                  R"(ByRef "MAIN" String, ByRef "TOP" String, ByRef <object> Object))"}));
}
