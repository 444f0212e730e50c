#include "integration/chargestructure/ChargeStructureSync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/ClassRegistration.h"
#include "integration/chargestructure/ChargeElementFile.h"
#include "integration/chargestructure/frmKovaChargeElements.h"
#include "integration/core/KovaMSP.h"
#include "integration/chargestructure/ChargeElementPlacement.h"
#include "integration/core/CommandFrame.h"
#include "integration/chargestructure/ChargeStructureTestSupport.h"
#include "integration/chargestructure/SendChargeStructure.h"
#include "integration/core/PlanLayoutTestSupport.h"
#include "platform/automation/Variant.h"
#include "platform/forms/ScriptedUser.h"
#include "platform/middleware/Seed.h"

namespace Grantry {
namespace {

namespace msp = platform::msproject;
using platform::automation::Date;
using platform::automation::Err;
using platform::automation::Variant;
using ::testing::HasSubstr;
using ::testing::Not;

using Outline = std::vector<std::pair<std::string, int32_t>>;

class StructureSyncTest : public test::StructureFixture {
protected:
    void SetUp() override {
        StructureFixture::SetUp();
        user.OnFailure([](const std::string& message) { ADD_FAILURE() << message; });
        SetOption("KovaTransferChargeStructure", true);
        SetOption("DeleteMSPCETask", true);
        // The plan as the connection left it.
        WriteChargeElementFile();
        LoadChargeElementFile();
        PlaceChargeElementTasks({});
        ASSERT_EQ(Codes().size(), 8u);
    }
    void TearDown() override {
        ChargeElements() = {};
        NetChangeOption = false;
        EXPECT_TRUE(user.Finish());
        StructureFixture::TearDown();
    }
    void Change(const std::string& changes) {
        auto db = erp.Open();
        platform::middleware::ApplyChangeSet(
            *db, nlohmann::json::parse(R"({"project": "BRIDGE", "plan": "MAIN", "changes": )" + changes + "}"));
    }
    bool Sync(bool proceed = false) {
        SynchronizeChargeStructure(proceed);
        return proceed;
    }
    Outline Rows() {
        Outline rows;
        for (int32_t i = 1; i <= Plan().Tasks().Count(); ++i)
            if (msp::Task t = Plan().Tasks().Item(i)) rows.emplace_back(t.Text1().empty() ? t.Name() : t.Text1(), t.OutlineLevel());
        return rows;
    }
    std::vector<std::string> Codes() {
        std::vector<std::string> codes;
        for (auto& [code, level] : Rows()) codes.push_back(code);
        return codes;
    }
    msp::Task ByName(const std::string& name) {
        for (int32_t i = 1; i <= Plan().Tasks().Count(); ++i)
            if (msp::Task t = Plan().Tasks().Item(i); t && (t.Text1() == name || t.Name() == name)) return t;
        return {};
    }
    // An uncoded budget-line subtask as the last child of `parent`.
    void AddBudgetLineTask(const std::string& parent, const std::string& name) {
        msp::Task p = ByName(parent);
        int32_t row = p.Id() + 1;
        while (row <= Plan().Tasks().Count() && Plan().Tasks().Item(row).OutlineLevel() > p.OutlineLevel()) ++row;
        msp::Task t = Plan().Tasks().Add(name, row);
        while (t.OutlineLevel() <= p.OutlineLevel()) t.OutlineIndent();
        t.SetText3("LAB");
        t.SetText4("1");
        t.SetText8("3");
        ASSERT_EQ(t.OutlineParent().Text1(), parent);
    }
    bool PlanFlag(const std::string& name) {
        return platform::automation::CBool(Plan().CustomDocumentProperties().Item(name).Value());
    }
    int32_t PlanNumber(const std::string& name) {
        return platform::automation::CLng(Plan().CustomDocumentProperties().Item(name).Value());
    }
    platform::forms::ScriptedUser user;
    platform::forms::ScopedUser on{user};
};

TEST_F(StructureSyncTest, ThePlanFollowsTheERPsStructure) {
    Change(R"([
      {"op": "remove", "id": "BR11"},
      {"op": "change", "id": "BR12", "parent": "BR20"},
      {"op": "change", "id": "BR21", "parent": "BR10", "start": "2024-07-01 08:00", "finish": "2024-07-31 17:00"},
      {"op": "add", "id": "BR13", "description": "Tender", "type": 4, "parent": "BR20",
       "start": "2024-09-02 08:00", "finish": "2024-09-27 17:00"},
      {"op": "change", "id": "BR20", "description": "Construction works", "start": "2024-07-01 08:00"},
      {"op": "add", "id": "BRM3", "description": "Deck closed", "type": 5, "parent": "BR", "linked": "BR20",
       "start": "2024-12-20 17:00", "finish": "2024-12-20 17:00"}])");
    const Variant constructionStamp = ByName("BR20").Date9();
    AddBudgetLineTask("BR20", "Crane hire");

    EXPECT_TRUE(Sync());
    // BR11 and its milestone BRM1 went with it: two removed rows one after the other.
    EXPECT_EQ(Rows(), (Outline{{"BRM2", 1},
                               {"BR", 1},
                               {"BR10", 2},
                               {"BR21", 3},
                               {"BR20", 2},
                               {"Crane hire", 3},
                               {"BR12", 3},
                               {"BR13", 3},
                               {"BRM3", 2}}));
    msp::Task tender = ByName("BR13");
    EXPECT_EQ(tender.Start(), Date::FromParts(2024, 9, 2, 8));
    EXPECT_EQ(tender.Text15(), "BR20");
    EXPECT_EQ(tender.Text10(), "Work Package");
    // A moved task takes the ERP's dates; one that stays keeps its own but its name follows.
    EXPECT_EQ(ByName("BR21").Start(), Date::FromParts(2024, 7, 1, 8));
    EXPECT_EQ(ByName("BR21").Text15(), "BR10");
    EXPECT_EQ(ByName("BR20").Name(), "Construction works");
    EXPECT_EQ(platform::automation::CDate(ByName("BR20").Date9()), platform::automation::CDate(constructionStamp));
    // The new milestone beside the element it belongs to, which is no milestone.
    EXPECT_TRUE(ByName("BRM3").Milestone());
    EXPECT_EQ(ByName("BRM3").Text15(), "BR20");
    EXPECT_FALSE(ByName("BR20").Milestone());
    // The stand-alone milestone is tied to no uncoded task (the budget-line subtask) and keeps its date.
    EXPECT_EQ(ByName("BRM2").PredecessorTasks().Count(), 0);
    EXPECT_EQ(ByName("BRM2").Start(), Date::FromParts(2024, 12, 20, 17));
    EXPECT_EQ(ByName("BRM3").PredecessorTasks().Count(), 1);
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("Synchronizing the Charge Breakdown Structure in MS Project from Kova...\r\n"));
    EXPECT_THAT(log, Not(HasSubstr("FAILURE")));
}

// With DeleteKovaMSPTask the budget-line subtasks of a detached task go; without it they lose their link.
class DetachTest : public StructureSyncTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DetachTest, ARemovedElementsTaskIsDetachedWhenThePlanKeepsItsTasks) {
    const bool deleteBudgetLineTasks = GetParam();
    SetOption("DeleteMSPCETask", false);
    SetOption("DeleteKovaMSPTask", deleteBudgetLineTasks);
    AddBudgetLineTask("BR12", "Surveyor");
    // Every field the element and its line held is filled, so that each one left behind shows.
    msp::Task element = ByName("BR12");
    element.SetText12("OBS-7");
    element.SetPercentComplete(40);
    element.SetNumber20(40);
    msp::Task line = ByName("Surveyor");
    line.SetText6("EMP-12");
    line.SetText7("SURV");
    line.SetText20("BR12_LAB_1");
    Change(R"([{"op": "remove", "id": "BR12"}])");
    EXPECT_TRUE(Sync());
    // The detached task is last, at level 1, without its fields.
    std::vector<std::string> codes = Codes();
    ASSERT_EQ(codes.back(), deleteBudgetLineTasks ? "Permits" : "Surveyor");
    msp::Task permits = ByName("Permits");
    EXPECT_EQ(permits.OutlineLevel(), 1);
    EXPECT_EQ(permits.Text1(), "");
    EXPECT_EQ(permits.Text10(), "");
    EXPECT_EQ(permits.Text12(), "");
    EXPECT_FALSE(permits.Flag1() || permits.Flag2() || permits.Flag3());
    EXPECT_EQ(platform::automation::CStr(permits.Date9()), "NA");
    EXPECT_EQ(platform::automation::CStr(permits.Date10()), "NA");
    EXPECT_EQ(permits.Number20(), 0.0);
    msp::Task surveyor = ByName("Surveyor");
    EXPECT_EQ(bool(surveyor), !deleteBudgetLineTasks);
    if (surveyor) {
        EXPECT_EQ(surveyor.OutlineParent().Name(), "Permits");
        EXPECT_EQ(surveyor.Text3(), "");
        EXPECT_EQ(surveyor.Text4(), "");
        EXPECT_EQ(surveyor.Text6(), "");
        EXPECT_EQ(surveyor.Text7(), "");
        EXPECT_EQ(surveyor.Text20(), "");
        EXPECT_EQ(surveyor.Text8(), "1");
    }
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "BR11"), 1);
    EXPECT_EQ(codes.size(), deleteBudgetLineTasks ? 8u : 9u);
}
INSTANTIATE_TEST_SUITE_P(BudgetLineTasks, DetachTest, ::testing::Bool());

TEST_F(StructureSyncTest, TheLastTaskOfThePlanIsRemovedToo) {
    ASSERT_EQ(Codes().back(), "BR21");
    Change(R"([{"op": "remove", "id": "BR21"}])");
    EXPECT_TRUE(Sync());
    EXPECT_EQ(Codes(), (std::vector<std::string>{"BRM2", "BR", "BR10", "BR11", "BRM1", "BR12", "BR20"}));
}

TEST_F(StructureSyncTest, AnUncodedTaskIsNeverRemoved) {
    Plan().Tasks().Add("My own notes");
    Plan().Tasks().Add("Kick-off", 1);
    EXPECT_TRUE(Sync());
    std::vector<std::string> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "My own notes"), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "Kick-off"), 1);
    EXPECT_EQ(codes.size(), 10u);
}

TEST_F(StructureSyncTest, NothingIsRemovedWhenTheStructureCannotBeReadOrCached) {
    Change(R"([{"op": "remove", "id": "BR20"}])");
    const std::vector<std::string> before = Codes();

    // The ERP's read fails.
    ResetStepFailures();
    erp.Control().ArmFault(platform::middleware::Fault::Error("*", "getChargeElementReference", 7, 0, "Server busy"));
    EXPECT_FALSE(Sync(true));
    erp.Control().ClearFaults();
    EXPECT_EQ(Codes(), before);
    EXPECT_TRUE(StepFailed());

    // The cache file cannot be written (a folder stands in its place): the step names the file, fails,
    // and the budget step does not follow.
    ResetStepFailures();
    std::filesystem::remove(BcePath());
    std::filesystem::create_directories(BcePath());
    EXPECT_FALSE(Sync(true));
    EXPECT_EQ(Codes(), before);
    EXPECT_TRUE(StepFailed());

    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr(std::string(kStructureReadFailedLine)));
    // Each of the two runs ends saying so.
    const std::string aborted = "Synchronizing of the Charge Breakdown Structure was aborted\r\n";
    size_t abortedLines = 0;
    for (size_t at = log.find(aborted); at != std::string::npos; at = log.find(aborted, at + 1)) ++abortedLines;
    EXPECT_EQ(abortedLines, 2u) << log;
    EXPECT_THAT(log, HasSubstr(kCacheUnusableLine + BcePath().string() + kCacheUnusableTail + "\r\n"));
    ResetStepFailures();
}

TEST_F(StructureSyncTest, NetChangeLeavesARedatedOnlyElementWhereItIs) {
    NetChangeOption = true;
    Change(R"([{"op": "change", "id": "BR21", "start": "2024-07-01 08:00", "finish": "2024-07-31 17:00"},
               {"op": "change", "id": "BR12", "description": "Permits and consents"}])");
    const Date foundations = ByName("BR21").Start();
    EXPECT_TRUE(Sync());
    EXPECT_EQ(ByName("BR21").Start(), foundations);
    EXPECT_EQ(ByName("BR12").Name(), "Permits and consents");
    EXPECT_EQ(Codes().size(), 8u);
}

// Net change compares the first 50 characters of a task's name with its element's description: a name
// the planner lengthened past a description of that length is the same element and keeps its name.
TEST_F(StructureSyncTest, NetChangeKeepsANameLengthenedPastAFiftyCharacterDescription) {
    const std::string description = "Permits, consents and notices for the river crossi"; // 50 characters
    ASSERT_EQ(description.size(), 50u);
    Change(R"([{"op": "change", "id": "BR12", "description": ")" + description + R"("}])");
    ASSERT_TRUE(Sync());
    ASSERT_EQ(ByName("BR12").Name(), description);
    const std::string lengthened = description + "ng-B";
    ByName("BR12").SetName(lengthened);
    NetChangeOption = true;
    Change(R"([{"op": "change", "id": "BR11", "description": "Site survey, second issue"}])");
    EXPECT_TRUE(Sync());
    EXPECT_EQ(ByName("BR12").Name(), lengthened);
    EXPECT_EQ(ByName("BR11").Name(), "Site survey, second issue");
}

TEST_F(StructureSyncTest, TheStepDoesNothingWhenThePlanDoesNotTransferTheStructure) {
    SetOption("KovaTransferChargeStructure", false);
    Change(R"([{"op": "remove", "id": "BR20"}])");
    for (bool proceed : {false, true}) EXPECT_EQ(Sync(proceed), proceed);
    EXPECT_EQ(Codes().size(), 8u);
}

TEST_F(StructureSyncTest, CodesThatDifferOnlyInLetterCaseAreTwoElements) {
    AddBudgetLineTask("BR21", "Concrete C30");
    // The admin tool writes ids in capitals; the ERP's own users may not: the element is renamed in the
    // backend itself.
    Change(R"([{"op": "add", "id": "BRX1", "description": "Bearings", "type": 4, "parent": "BR10",
                "start": "2024-05-06 08:00", "finish": "2024-05-31 17:00"}])");
    erp.Open()->Run("UPDATE charge_element SET ce_id = 'br21' WHERE ce_id = 'BRX1'");
    EXPECT_TRUE(Sync());
    msp::Task upper = ByName("Foundations"), lower = ByName("Bearings");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(upper.Text1(), "BR21");
    EXPECT_EQ(upper.OutlineParent().Text1(), "BR20");
    EXPECT_EQ(ByName("Concrete C30").OutlineParent().Text1(), "BR21");
    EXPECT_EQ(lower.Text1(), "br21");
    EXPECT_EQ(lower.OutlineParent().Text1(), "BR10");
    EXPECT_EQ(Codes().size(), 10u);
}

// A milestone relinked in the ERP follows its new element and forgets the old one, as a subtask of
// the element or beside it.
class RelinkedMilestoneTest : public StructureSyncTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RelinkedMilestoneTest, AMilestoneRelinkedToASiblingMovesAndNamesItsNewElement) {
    const bool asSubtask = GetParam();
    SetOption("MilestoneAsSubtask", asSubtask);
    // As the first transfer left it: the milestone follows the element it is linked to.
    ByName("BRM1").LinkPredecessors(ByName("BR11"));
    ASSERT_EQ(ByName("BRM1").PredecessorTasks().Count(), 1);
    Change(R"([{"op": "change", "id": "BRM1", "linked": "BR12", "parent": "BR12"}])");
    EXPECT_TRUE(Sync());
    msp::Task milestone = ByName("BRM1");
    EXPECT_EQ(milestone.Text15(), "BR12");
    if (asSubtask)
        EXPECT_EQ(milestone.OutlineParent().Text1(), "BR12");
    else
        EXPECT_EQ(milestone.OutlineParent().Text1(), "BR10");
    // Right after the new element's subtree, not after the old one.
    EXPECT_GT(milestone.Id(), ByName("BR12").Id());
    if (!asSubtask) {
        // Its only link is to the new element.
        msp::List<msp::Task> before = milestone.PredecessorTasks();
        ASSERT_EQ(before.Count(), 1);
        EXPECT_EQ(before.Item(1).Text1(), "BR12");
    }
    // The old link no longer holds it back: it keeps the ERP's date.
    EXPECT_EQ(milestone.Start(), Date::FromParts(2024, 4, 26, 17));
}

// Once the plan owns the structure, what it sends keeps the ERP's relink: the milestone's parent code
// is the element it was relinked to.
TEST_P(RelinkedMilestoneTest, TheRelinkSurvivesTheStructureSentOnceThePlanOwnsIt) {
    SetOption("MilestoneAsSubtask", GetParam());
    Change(R"([{"op": "change", "id": "BRM1", "linked": "BR12", "parent": "BR12"}])");
    ASSERT_TRUE(Sync());
    SetOption("KovaTransferChargeStructure", false);
    SendChargeStructureToKova("BR");
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    KovaDataObjects::KovaProjectData data;
    data.ProjectCode = "BRIDGE";
    data.Plan = "MAIN";
    data.getChBSFromKova(BOIConnector, "BR");
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    ASSERT_TRUE(data.ChargeElements);
    std::map<std::string, std::string> parents;
    for (const auto& ce : *data.ChargeElements)
        parents[KovaDataObjects::Trim(ce->CECode)] = KovaDataObjects::Trim(ce->CEParent);
    EXPECT_EQ(parents["BRM1"], "BR12");
    EXPECT_EQ(parents["BR12"], "BR10");
}
INSTANTIATE_TEST_SUITE_P(MilestoneAsSubtask, RelinkedMilestoneTest, ::testing::Bool());

TEST_F(StructureSyncTest, NetChangeMovesAMilestoneWithItsElement) {
    NetChangeOption = true;
    Change(R"([{"op": "change", "id": "BR11", "parent": "BR20"}])");
    EXPECT_TRUE(Sync());
    EXPECT_EQ(ByName("BR11").OutlineParent().Text1(), "BR20");
    EXPECT_EQ(ByName("BRM1").OutlineParent().Text1(), "BR20");
    EXPECT_EQ(ByName("BRM1").Text15(), "BR11");
}

TEST_F(StructureSyncTest, AnElementMovedOutOfARemovedSubtreeKeepsItsTaskAndBudgetLines) {
    ASSERT_EQ(PlanFlag("DeleteMSPCETask"), true);
    AddBudgetLineTask("BR11", "Design hours");
    AddBudgetLineTask("BR12", "Permit fees");
    const int32_t designTask = ByName("BR11").UniqueID();
    Change(R"([{"op": "change", "id": "BR11", "parent": "BR20"}, {"op": "remove", "id": "BR10"}])");
    EXPECT_TRUE(Sync());
    msp::Task design = ByName("BR11");
    ASSERT_TRUE(design);
    EXPECT_EQ(design.UniqueID(), designTask);
    EXPECT_EQ(design.OutlineParent().Text1(), "BR20");
    ASSERT_TRUE(ByName("Design hours"));
    EXPECT_EQ(ByName("Design hours").OutlineParent().Text1(), "BR11");
    // The removed elements go with their own budget lines.
    EXPECT_FALSE(ByName("BR10"));
    EXPECT_FALSE(ByName("BR12"));
    EXPECT_FALSE(ByName("Permit fees"));
}

TEST_F(StructureSyncTest, AnElementMovedOutFromBelowTwoRemovedLevelsKeepsItsTask) {
    Change(R"([{"op": "add", "id": "BR111", "description": "Load model", "type": 4, "parent": "BR11",
                "start": "2024-03-04 08:00", "finish": "2024-03-29 17:00"}])");
    ASSERT_TRUE(Sync());
    ASSERT_EQ(ByName("BR111").OutlineParent().Text1(), "BR11");
    AddBudgetLineTask("BR111", "Modelling hours");
    const int32_t modelTask = ByName("BR111").UniqueID();
    Change(R"([{"op": "change", "id": "BR111", "parent": "BR20"}, {"op": "remove", "id": "BR10"}])");
    EXPECT_TRUE(Sync());
    ASSERT_TRUE(ByName("BR111"));
    EXPECT_EQ(ByName("BR111").UniqueID(), modelTask);
    EXPECT_EQ(ByName("BR111").OutlineParent().Text1(), "BR20");
    ASSERT_TRUE(ByName("Modelling hours"));
    EXPECT_EQ(ByName("Modelling hours").OutlineParent().Text1(), "BR111");
    EXPECT_FALSE(ByName("BR11"));
}

// The planner's own summary tasks (no code) between a removed element and one the ERP moved out of it,
// at any depth: the moved element keeps its task and budget lines, and the summary holding it stays
// in the plan, at level 1 at its end. Own tasks that hold no kept element go with the removed one.
class OwnSummaryTest : public StructureSyncTest, public ::testing::WithParamInterface<int> {};

TEST_P(OwnSummaryTest, AnElementMovedOutFromBelowOwnSummaryTasksKeepsItsTaskAndTheSummaries) {
    const int groups = GetParam();
    {
        AddBudgetLineTask("BR11", "Design hours");
        AddBudgetLineTask("BR11", "Design review");
        // Own summary tasks right above Structural design, BR11 indented under the innermost.
        msp::Task design = ByName("BR11");
        for (int g = 1; g <= groups; ++g) {
            msp::Task group = Plan().Tasks().Add("Group " + std::to_string(g), design.Id());
            group.SetOutlineLevel(design.OutlineLevel());
            design.OutlineIndent();
        }
        Plan().Tasks().Add("Own note", ByName("BR12").Id()).SetOutlineLevel(3);
        // An own summary holding only removed elements and their budget lines goes with them.
        AddBudgetLineTask("BR12", "Permit fees");
        msp::Task permits = ByName("BR12");
        Plan().Tasks().Add("Own notes", permits.Id()).SetOutlineLevel(permits.OutlineLevel());
        permits.OutlineIndent();
        ASSERT_EQ(permits.OutlineParent().Name(), "Own notes");
        ASSERT_EQ(design.OutlineParent().Name(), "Group " + std::to_string(groups));
        const int32_t designTask = design.UniqueID();
        Change(R"([{"op": "change", "id": "BR11", "parent": "BR20"}, {"op": "remove", "id": "BR10"}])");
        EXPECT_TRUE(Sync());
        design = ByName("BR11");
        ASSERT_TRUE(design);
        EXPECT_EQ(design.UniqueID(), designTask);
        EXPECT_EQ(design.OutlineParent().Text1(), "BR20");
        for (const char* line : {"Design hours", "Design review"}) {
            ASSERT_TRUE(ByName(line)) << line;
            EXPECT_EQ(ByName(line).OutlineParent().Text1(), "BR11") << line;
        }
        msp::Task outer = ByName("Group 1");
        ASSERT_TRUE(outer);
        EXPECT_EQ(outer.OutlineLevel(), 1);
        if (groups == 2) { EXPECT_EQ(ByName("Group 2").OutlineParent().Name(), "Group 1"); }
        EXPECT_FALSE(ByName("BR10"));
        EXPECT_FALSE(ByName("Own note"));
        EXPECT_FALSE(ByName("Own notes"));
        EXPECT_FALSE(ByName("Permit fees"));
        EXPECT_THAT(LogText(), Not(HasSubstr("FAILURE")));
    }
}
INSTANTIATE_TEST_SUITE_P(Depths, OwnSummaryTest, ::testing::Values(1, 2));

// The ERP taking the structure over drops the plan's pending edits: a mark for deletion made while the
// plan owned it is taken back (flag and formatting), one log line each, and the element stays.
TEST_F(StructureSyncTest, TakingTheStructureOverDropsTheMarksForDeletion) {
    AddBudgetLineTask("BR11", "Design hours");
    for (const char* name : {"BR11", "Design hours", "BRM1"}) {
        msp::Task t = ByName(name);
        t.SetFlag4(true);
        app->SelectRow(t.Id(), false);
        msp::FontArgs font;
        font.Italic = true;
        font.Color = Variant(int32_t(1));
        app->Font(font);
    }
    // A transfer to the ERP is pending; the planner confirms it.
    Plan().CustomDocumentProperties().Item("OwnershipChBSAndBudgQty").SetValue(Variant(int32_t(3)));
    user.Add(platform::forms::steps::AnswerContaining(platform::forms::vbYes, "Proceed with synchronization"));
    ASSERT_TRUE(Sync());
    for (const char* name : {"BR11", "Design hours", "BRM1"}) {
        msp::Task t = ByName(name);
        ASSERT_TRUE(t) << name;
        EXPECT_FALSE(t.Flag4()) << name;
        EXPECT_FALSE(t.FontItalic()) << name;
        EXPECT_EQ(t.FontColor(), 0) << name;
    }
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr(std::string(kDeletionMarkDroppedLine) + std::to_string(ByName("BR11").Id()) +
                               ", Kova CE BR11, Structural design\r\n"));
    EXPECT_THAT(log, HasSubstr(std::string(kDeletionMarkDroppedLine) + std::to_string(ByName("Design hours").Id()) +
                               ", Design hours\r\n"));
    EXPECT_THAT(log, HasSubstr(", Kova CE BRM1, Design approved\r\n"));
    // Nothing marked is left for a later send to delete in the ERP.
    SetOption("DeleteMSPCETask", true);
    Plan().CustomDocumentProperties().Item("OwnershipChBSAndBudgQty").SetValue(Variant(int32_t(2)));
    SendChargeStructureToKova("BR");
    EXPECT_TRUE(ByName("BR11"));
    CurrentProjectData->getChBSFromKova(BOIConnector, "BR");
    bool kept = false;
    for (const auto& ce : *CurrentProjectData->ChargeElements) kept = kept || ce->CECode == "BR11";
    EXPECT_TRUE(kept);
}

TEST_F(StructureSyncTest, OnlyAnAnswerHoldingTheNodeIsTheNodesStructure) {
    auto element = [](const std::string& code) {
        auto ce = std::make_shared<KovaDataObjects::KovaCE>();
        ce->CECode = code;
        return ce;
    };
    struct Case {
        const char* title;
        std::optional<std::vector<std::string>> codes;
        std::string node;
        bool holds;
    } cases[] = {
        {"the node among its elements", std::vector<std::string>{"BR10", "BR ", "BR11"}, "BR", true},
        {"its elements without the node", std::vector<std::string>{"BR10", "BR11"}, "BR", false},
        {"an empty answer", std::vector<std::string>{}, "BR", false},
        {"nothing read", std::nullopt, "BR", false},
        {"no node, some elements", std::vector<std::string>{"BR10"}, "", true},
        {"no node, no elements", std::vector<std::string>{}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CurrentProjectData->ChargeElements.reset();
        if (c.codes) {
            CurrentProjectData->ChargeElements.emplace();
            for (const std::string& code : *c.codes) CurrentProjectData->ChargeElements->push_back(element(code));
        }
        EXPECT_EQ(StructureHoldsNode(c.node), c.holds);
    }
}

TEST_F(StructureSyncTest, AnAnswerWithoutTheConnectionNodeRemovesNothing) {
    const Outline before = Rows();
    Change(R"([{"op": "remove", "id": "BR"}])");
    ResetStepFailures();
    EXPECT_FALSE(Sync(true));
    // A failed step, as a failed read of the structure is: the run ends saying it failed.
    EXPECT_TRUE(StepFailed());
    ResetStepFailures();
    EXPECT_EQ(Rows(), before);
    for (const char* code : {"BR", "BR10", "BR21"}) EXPECT_EQ(ByName(code).Text1(), code);
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr(std::string(kStructureReadFailedLine) + "   " + kConnectionNodeMissingText + "BR\r\n"));
    EXPECT_THAT(log, HasSubstr(std::string(kStructureSyncAbortedLine) + "\r\n"));
}

// The plan as planners keep it: the rows are not the Ids, and every move still reaches the task meant.
class StructureSyncLayoutTest : public StructureSyncTest,
                                public ::testing::WithParamInterface<test::PlanLayout> {
protected:
    // Each ERP element's task once, under its parent's task (a milestone beside the element it is
    // linked to); every budget-line subtask under the element it was made for.
    void ExpectStructure(const std::vector<std::pair<std::string, std::string>>& budgetLines) {
        const std::vector<std::string> codes = Codes();
        for (const auto& ce : *CurrentProjectData->ChargeElements) {
            SCOPED_TRACE(ce->CECode);
            EXPECT_EQ(std::count(codes.begin(), codes.end(), ce->CECode), 1);
            msp::Task task = ByName(ce->CECode);
            if (!task || ce->CEParent.empty()) continue;
            msp::Task parent = ByName(ce->CEParent);
            if (ce->CEType == 5)
                EXPECT_EQ(task.OutlineParent().UniqueID(), parent.OutlineParent().UniqueID());
            else
                EXPECT_EQ(task.OutlineParent().Text1(), ce->CEParent);
        }
        for (const auto& [name, element] : budgetLines) {
            SCOPED_TRACE(name);
            msp::Task line = ByName(name);
            ASSERT_TRUE(line);
            EXPECT_EQ(line.OutlineParent().Text1(), element);
        }
    }
};

TEST_P(StructureSyncLayoutTest, AMovedElementTakesItsOwnTaskAndBudgetLinesAlong) {
    AddBudgetLineTask("BR21", "Concrete C30");
    AddBudgetLineTask("BR12", "Surveyor");
    test::ApplyPlanLayout(*app, GetParam(), "BR20", {"BR10", "BR20"});
    Change(R"([{"op": "change", "id": "BR21", "parent": "BR10"}])");
    ASSERT_TRUE(Sync());
    const std::vector<std::pair<std::string, std::string>> lines = {{"Concrete C30", "BR21"},
                                                                    {"Surveyor", "BR12"}};
    ExpectStructure(lines);
    EXPECT_EQ(ByName("BR20").OutlineParent().Text1(), "BR");

    // A second run without a change in the ERP changes nothing.
    const Outline once = Rows();
    test::ApplyPlanLayout(*app, {"Again", false, false, false, GetParam().collapsed, false, GetParam().filtered},
                          "", {"BR10"});
    ASSERT_TRUE(Sync());
    EXPECT_EQ(Rows(), once);
    ExpectStructure(lines);
    EXPECT_THAT(LogText(), Not(HasSubstr("FAILURE")));
}

TEST_P(StructureSyncLayoutTest, ARemovedElementsTaskIsDetachedAndNoOtherTask) {
    SetOption("DeleteMSPCETask", false);
    AddBudgetLineTask("BR21", "Concrete C30");
    test::ApplyPlanLayout(*app, GetParam(), "BR20", {"BR10", "BR20"});
    Change(R"([{"op": "remove", "id": "BR12"}])");
    ASSERT_TRUE(Sync());
    msp::Task permits = ByName("Permits");
    ASSERT_TRUE(permits);
    EXPECT_EQ(permits.Text1(), "");
    EXPECT_EQ(permits.OutlineLevel(), 1);
    EXPECT_EQ(Codes().back(), "Permits");
    ExpectStructure({{"Concrete C30", "BR21"}});
}

INSTANTIATE_TEST_SUITE_P(Layouts, StructureSyncLayoutTest, ::testing::ValuesIn(test::kPlanLayouts),
                         test::PlanLayoutName);

// Random rounds on a plan kept with spacer rows, collapsed summaries and the planner's own summary
// tasks, the ownership of the structure passed between the ERP and the plan: while the ERP owns it, a
// random ERP change set; while the plan owns it, the toolbar's commands as a planner drives them
// (insert, milestones, modify, mark, restore, remove) on rows below collapsed summaries, under the
// filter and below own summary tasks. After every round the plan mirrors the ERP (ERP owning) or the
// ERP holds exactly the plan's structure (plan owning), and no budget line or own task is lost but
// those below an element that went. The seeds are fixed, so a failure replays; SCOPED_TRACE names the
// seed, the round and what was done.
class RandomStructureSyncTest : public StructureSyncTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        StructureSyncTest::SetUp();
        KovaDataObjects::RegisterKovaDataObjects();
        InstallChargeElementDialog();
        // The ERP's link of the plan, which records who owns the structure; the ERP owns it.
        erp.Open()->Run("INSERT INTO external_schedule_link(project_id, plan_id, ce_id, ownership, external_schedule) "
                        "VALUES ('BRIDGE', 'MAIN', 'BR', 1, ?)",
                        {Variant(Plan().Name())});
        SetOwnership(1);
    }
    void TearDown() override {
        ChargeElementEditing() = {};
        platform::forms::DiscardAllForms();
        StructureSyncTest::TearDown();
    }
    void SetOwnership(int32_t ownership) {
        Plan().CustomDocumentProperties().Item("OwnershipChBSAndBudgQty").SetValue(Variant(ownership));
    }
    // A toolbar command run as the host runs it; the command releases the program-wide objects that
    // the fixture's synchronisation works with, so they are kept.
    void RunCommand(void (KovaMSP::*method)()) {
        const auto application = MSProjectApplication;
        const auto data = CurrentProjectData;
        const auto connection = CurrentConnection;
        KovaMSP command;
        (command.*method)();
        MSProjectApplication = application;
        CurrentProjectData = data;
        CurrentConnection = connection;
        EXPECT_EQ(user.Remaining(), 0u);
    }
    // The code of the nearest element above the task, as budget lines find their element.
    static std::string ElementAbove(msp::Task task) {
        for (task = task.OutlineParent(); task && task.OutlineLevel() > 0; task = task.OutlineParent())
            if (!task.Text1().empty()) return task.Text1();
        return {};
    }
    static std::vector<msp::Task> Subtree(const msp::Task& task) {
        std::vector<msp::Task> all;
        const msp::List<msp::Task> children = task.OutlineChildren();
        for (const msp::Task& child : children) {
            all.push_back(child);
            for (const msp::Task& below : Subtree(child)) all.push_back(below);
        }
        return all;
    }
};

TEST_P(RandomStructureSyncTest, EveryRoundLeavesOneStructureAndLosesNoBudgetLineOrOwnTask) {
    const uint32_t seed = GetParam();
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
    auto chance = [&](int percent) { return static_cast<int>(pick(100)) < percent; };
    const bool detach = chance(30);
    SetOption("DeleteMSPCETask", !detach);
    std::map<std::string, std::string> budgetLines; // subtask name -> element code
    std::set<std::string> ownTasks;                 // the planner's own summary tasks
    int made = 0;
    bool planOwns = false;
    namespace st = platform::forms::steps;
    using platform::forms::vbYes;

    // The planner's view before a command on `target`: spacer rows, other summaries collapsed, the
    // integration's filter or none; the target's own row is shown, and clicked.
    auto arrangeAndClick = [&](const msp::Task& target) {
        app->FilterApply("All Tasks");
        app->OutlineShowAllTasks();
        if (chance(50)) {
            app->SelectRow(1 + static_cast<int32_t>(pick(static_cast<size_t>(Plan().Tasks().Count()) + 1)), false);
            app->EditInsert();
        }
        std::set<int32_t> above;
        for (msp::Task t = target.OutlineParent(); t && t.OutlineLevel() > 0; t = t.OutlineParent())
            above.insert(t.UniqueID());
        std::vector<msp::Task> summaries;
        for (const msp::Task& t : Plan().Tasks().Snapshot())
            if (t && t.OutlineChildren().Count() > 0 && !above.count(t.UniqueID())) summaries.push_back(t);
        for (int i = 0; i < 2 && !summaries.empty(); ++i) summaries[pick(summaries.size())].OutlineHideSubTasks();
        app->FilterEdit(kAllKovaProjectTasksFilter, true, true);
        if (chance(60)) app->FilterApply(kAllKovaProjectTasksFilter);
        Err().Clear();
        return test::ClickRowOf(*app, target);
    };
    // An own summary task right above the element, the element indented under it.
    auto group = [&](msp::Task element) {
        const std::string name = "Group " + std::to_string(++made);
        app->FilterApply("All Tasks");
        app->OutlineShowAllTasks();
        msp::Task own = Plan().Tasks().Add(name, element.Id());
        own.SetOutlineLevel(element.OutlineLevel());
        element.OutlineIndent();
        Err().Clear();
        ownTasks.insert(name);
        return name;
    };
    auto elements = [&](auto keep) {
        std::vector<msp::Task> found;
        for (const msp::Task& t : Plan().Tasks().Snapshot())
            if (t && t.Flag3() && !t.Text1().empty() && keep(t)) found.push_back(t);
        return found;
    };

    for (int round = 0; round < 10; ++round) {
        std::string done;
        // The ERP's structure now: parent of every element, the elements milestones are linked to.
        std::map<std::string, std::string> parent, linked;
        std::map<std::string, int32_t> type;
        for (const auto& ce : *CurrentProjectData->ChargeElements) {
            type[ce->CECode] = ce->CEType;
            if (ce->CEType == 5)
                linked[ce->CECode] = ce->StandAlone ? "" : ce->CEParent;
            else
                parent[ce->CECode] = ce->CEParent;
        }
        auto below = [&](const std::string& head, const std::string& code) {
            for (std::string c = code; !c.empty(); c = parent.count(c) ? parent[c] : "")
                if (c == head) return true;
            return false;
        };
        // The ERP keeps to the rules between types, as the plan's dialog does.
        auto fits = [&](const std::string& child, const std::string& under) {
            return type[under] < type[child] || (type[under] == type[child] && type[child] != 2);
        };
        std::vector<std::string> codes;
        for (const auto& [code, p] : parent) codes.push_back(code);
        const bool transfer = round > 0 && chance(45);

        // The planner's budget lines, and an own summary task above an element.
        for (int i = 0; i < 2; ++i) {
            const std::string element = codes[pick(codes.size())];
            msp::Task head = ByName(element);
            ASSERT_TRUE(head) << element;
            const std::string name = "Line " + std::to_string(++made);
            msp::Task line = Plan().Tasks().Add(name, head.Id() + 1);
            for (int step = 0; step < 20 && line.OutlineLevel() != head.OutlineLevel() + 1; ++step)
                line.OutlineLevel() < head.OutlineLevel() + 1 ? line.OutlineIndent() : line.OutlineOutdent();
            line.SetText3("MAT.X");
            line.SetText4(std::to_string(made));
            ASSERT_EQ(ElementAbove(line), element);
            budgetLines[name] = element;
        }
        if (chance(60)) {
            std::vector<msp::Task> candidates =
                elements([](const msp::Task& t) { return !t.Flag1() && !t.Milestone() && t.OutlineLevel() > 1; });
            if (!candidates.empty()) {
                msp::Task element = candidates[pick(candidates.size())];
                done += group(element) + " above " + element.Text1() + "; ";
            }
        }

        nlohmann::json changes = nlohmann::json::array();
        if (planOwns) {
            // The planner's commands on the toolbar.
            for (int i = 0, count = 3 + static_cast<int>(pick(4)); i < count; ++i) {
                const size_t kind = pick(6);
                auto all = elements([](const msp::Task&) { return true; });
                if (kind == 0 || kind == 1) { // a child element, or a milestone beside or standing alone
                    auto parents = elements([](const msp::Task& t) {
                        return !t.Milestone() && !t.Flag4() && (t.Flag1() || t.OutlineLevel() > 1);
                    });
                    if (parents.empty()) continue;
                    msp::Task target = parents[pick(parents.size())];
                    if (kind == 1 && target.Flag1()) continue;
                    ASSERT_TRUE(arrangeAndClick(target)) << target.Text1();
                    const std::string code = "BP" + std::to_string(++made);
                    user.Add(st::AnswerContaining(vbYes, "Insert a new Charge Element?"));
                    user.Add(st::Type("frmKovaChargeElements.txtChargeElementDesc", "Planned " + code));
                    const bool standAlone = kind == 1 && chance(30);
                    if (kind == 1) {
                        user.Add(st::Pick("frmKovaChargeElements.cmbChargeElementType", "Milestone"));
                        if (standAlone) user.Add(st::Tick("frmKovaChargeElements.chkStandalone"));
                    }
                    user.Add(st::Type("frmKovaChargeElements.txtChargeElementID", code));
                    user.Add(st::Click("frmKovaChargeElements.cmdOK"));
                    RunCommand(&KovaMSP::InsertChargeElement);
                    done += std::string(kind == 0 ? "insert " : standAlone ? "stand-alone milestone " : "milestone ") +
                            code + " at " + target.Text1() + "; ";
                    ASSERT_TRUE(ByName(code)) << done;
                } else if (kind == 2) { // a new description
                    msp::Task target = all[pick(all.size())];
                    ASSERT_TRUE(arrangeAndClick(target)) << target.Text1();
                    const std::string description = "Changed " + std::to_string(++made);
                    user.Add(st::Type("frmKovaChargeElements.txtChargeElementDesc", description));
                    user.Add(st::Click("frmKovaChargeElements.cmdOK"));
                    RunCommand(&KovaMSP::ModifyChargeElementDetails);
                    done += "modify " + target.Text1() + "; ";
                    EXPECT_EQ(target.Name(), description) << done;
                } else if (kind == 3) { // a mark for deletion of an element the ERP knows, and all below it
                    auto markable = elements([](const msp::Task& t) {
                        if (t.Flag1() || !t.Flag2() || t.Flag4()) return false;
                        for (const msp::Task& b : Subtree(t))
                            if (b.Flag3() && !b.Flag2()) return false;
                        return true;
                    });
                    if (markable.empty()) continue;
                    msp::Task target = markable[pick(markable.size())];
                    ASSERT_TRUE(arrangeAndClick(target)) << target.Text1();
                    user.Add(st::AnswerContaining(vbYes, "Do you want to mark it for deletion?"));
                    RunCommand(&KovaMSP::DeleteChargeElement);
                    done += "mark " + target.Text1() + "; ";
                    EXPECT_TRUE(target.Flag4()) << done;
                } else if (kind == 4) { // a restore
                    auto marked = elements([](const msp::Task& t) { return t.Flag4(); });
                    if (marked.empty()) continue;
                    msp::Task target = marked[pick(marked.size())];
                    ASSERT_TRUE(arrangeAndClick(target)) << target.Text1();
                    user.Add(st::AnswerContaining(vbYes, "Do you want to restore the charge element"));
                    RunCommand(&KovaMSP::DeleteChargeElement);
                    done += "restore " + target.Text1() + "; ";
                    EXPECT_FALSE(target.Flag4()) << done;
                } else { // an element the ERP does not know yet removed, with what is below it
                    auto fresh = elements([](const msp::Task& t) { return !t.Flag2(); });
                    if (fresh.empty()) continue;
                    msp::Task target = fresh[pick(fresh.size())];
                    for (const msp::Task& b : Subtree(target)) {
                        budgetLines.erase(b.Name());
                        ownTasks.erase(b.Name());
                    }
                    ASSERT_TRUE(arrangeAndClick(target)) << target.Text1();
                    const std::string code = target.Text1();
                    user.Add(st::AnswerContaining(vbYes, "Do you want to proceed with deletion?"));
                    RunCommand(&KovaMSP::DeleteChargeElement);
                    done += "remove " + code + "; ";
                    EXPECT_FALSE(ByName(code)) << done;
                }
            }
        } else if (!transfer) {
            // The ERP's change set, each change valid on the structure the ones before it left.
            for (int i = 0, count = 1 + static_cast<int>(pick(3)); i < count; ++i) {
                std::vector<std::string> movable;
                for (const auto& [code, p] : parent)
                    if (!p.empty()) movable.push_back(code);
                const size_t kind = pick(4);
                if (kind == 0 && !movable.empty()) {
                    const std::string code = movable[pick(movable.size())];
                    std::vector<std::string> targets;
                    for (const auto& [other, p] : parent)
                        if (other != parent[code] && !below(code, other) && fits(code, other)) targets.push_back(other);
                    if (targets.empty()) continue;
                    const std::string to = targets[pick(targets.size())];
                    changes.push_back({{"op", "change"}, {"id", code}, {"parent", to}});
                    parent[code] = to;
                } else if (kind == 1 && movable.size() > 2) {
                    const std::string code = movable[pick(movable.size())];
                    changes.push_back({{"op", "remove"}, {"id", code}});
                    for (auto it = parent.begin(); it != parent.end();)
                        it = it->first != code && !below(code, it->first) ? std::next(it) : parent.erase(it);
                    for (auto it = linked.begin(); it != linked.end();)
                        it = it->second.empty() || parent.count(it->second) ? std::next(it) : linked.erase(it);
                } else if (kind == 2) {
                    std::vector<std::string> all;
                    for (const auto& [c, p] : parent) all.push_back(c);
                    const std::string under = all[pick(all.size())];
                    const std::string code = "BN" + std::to_string(++made);
                    changes.push_back({{"op", "add"}, {"id", code}, {"description", "Added " + code}, {"type", 4},
                                       {"parent", under}, {"start", "2024-06-03 08:00"}, {"finish", "2024-06-28 17:00"}});
                    parent[code] = under;
                    type[code] = 4;
                } else if (!movable.empty()) {
                    const std::string element = movable[pick(movable.size())];
                    const std::string code = "BM" + std::to_string(++made);
                    changes.push_back({{"op", "add"}, {"id", code}, {"description", "Milestone " + code}, {"type", 5},
                                       {"parent", parent[element]}, {"linked", element},
                                       {"start", "2024-06-28 17:00"}, {"finish", "2024-06-28 17:00"}});
                    linked[code] = element;
                }
            }
            if (!changes.empty()) Change(changes.dump());
            done += "ERP: " + changes.dump() + "; ";
        }

        // Spacer rows and collapsed summaries as the planner leaves them, the filter applied.
        app->FilterApply("All Tasks");
        for (int i = 0, blanks = static_cast<int>(pick(3)); i < blanks; ++i) {
            app->SelectRow(1 + static_cast<int32_t>(pick(static_cast<size_t>(Plan().Tasks().Count()) + 1)), false);
            app->EditInsert();
        }
        for (int i = 0; i < 2; ++i)
            if (msp::Task t = ByName(codes[pick(codes.size())])) t.OutlineHideSubTasks();
        app->FilterEdit(kAllKovaProjectTasksFilter, true, true);
        app->FilterApply(kAllKovaProjectTasksFilter);
        ASSERT_EQ(Err().Number, 0) << Err().Description;

        if (transfer) {
            planOwns = !planOwns;
            SetOwnership(planOwns ? 4 : 3);
            user.Add(st::AnswerContaining(vbYes, "Proceed with synchronization"));
            done += planOwns ? "ownership to the plan; " : "ownership to the ERP; ";
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ": " + done);

        // What may go with this synchronisation: what lies below an element that goes (one marked for
        // deletion when the plan sends, one the ERP does not hold when the plan follows the ERP), unless
        // it holds an element that stays.
        std::set<std::string> stays;
        if (!planOwns) {
            KovaDataObjects::KovaProjectData now;
            now.ProjectCode = "BRIDGE";
            now.Plan = "MAIN";
            now.getChBSFromKova(BOIConnector, "BR");
            ASSERT_TRUE(now.ChargeElements);
            for (const auto& ce : *now.ChargeElements) stays.insert(ce->CECode);
        }
        std::set<std::string> mayGo;
        for (const msp::Task& t : Plan().Tasks().Snapshot()) {
            if (!t || (planOwns ? !t.Flag4() : t.Text1().empty() || stays.count(t.Text1()))) continue;
            mayGo.insert(t.Name());
            for (const msp::Task& b : Subtree(t)) {
                bool holdsKept = false;
                for (const msp::Task& k : Subtree(b)) holdsKept = holdsKept || stays.count(k.Text1());
                if (!holdsKept) mayGo.insert(b.Name());
            }
        }

        ASSERT_TRUE(Sync());
        EXPECT_EQ(user.Remaining(), 0u);
        if (planOwns) {
            CurrentProjectData->getChBSFromKova(BOIConnector, "BR");
            ASSERT_EQ(Err().Number, 0) << Err().Description;
        }
        ASSERT_EQ(PlanNumber("OwnershipChBSAndBudgQty"), planOwns ? 2 : 1);

        const std::vector<std::string> rows = Codes();
        std::map<std::string, std::string> erpParent;
        for (const auto& ce : *CurrentProjectData->ChargeElements) erpParent[ce->CECode] = ce->CEType == 5 ? "" : ce->CEParent;
        if (planOwns) {
            // The ERP holds exactly the plan's elements, each under the element the plan names.
            std::set<std::string> planCodes, erpCodes;
            for (const msp::Task& t : elements([](const msp::Task&) { return true; })) {
                planCodes.insert(t.Text1());
                EXPECT_FALSE(t.Flag4()) << t.Text1() << " is still marked";
            }
            for (const auto& ce : *CurrentProjectData->ChargeElements) {
                SCOPED_TRACE(ce->CECode);
                erpCodes.insert(ce->CECode);
                msp::Task task = ByName(ce->CECode);
                ASSERT_TRUE(task);
                EXPECT_EQ(KovaDataObjects::Trim(ce->CEDescription), KovaDataObjects::Trim(task.Name()));
                if (!ce->StandAlone) { EXPECT_EQ(ce->CEParent, KovaDataObjects::Trim(task.Text15())); }
                if (!ce->StandAlone && ce->CEType != 5) { EXPECT_EQ(ce->CEParent, ElementAbove(task)); }
            }
            EXPECT_EQ(planCodes, erpCodes);
        } else {
            // The plan mirrors the ERP: one task per element, under its parent's task; no task holds a
            // code the ERP does not have, and no mark is left.
            for (const auto& ce : *CurrentProjectData->ChargeElements) {
                SCOPED_TRACE(ce->CECode);
                ASSERT_EQ(std::count(rows.begin(), rows.end(), ce->CECode), 1);
                msp::Task task = ByName(ce->CECode);
                if (ce->CEParent.empty() || ce->StandAlone) continue;
                msp::Task of = ByName(ce->CEParent);
                ASSERT_TRUE(of);
                if (ce->CEType == 5)
                    EXPECT_EQ(task.OutlineParent().UniqueID(), of.OutlineParent().UniqueID());
                else
                    EXPECT_EQ(task.OutlineParent().Text1(), ce->CEParent);
            }
            for (const msp::Task& t : Plan().Tasks().Snapshot()) {
                if (!t) continue;
                EXPECT_FALSE(t.Flag4()) << t.Name() << " is still marked";
                if (!t.Text1().empty()) { EXPECT_TRUE(erpParent.count(t.Text1())) << t.Text1() << " is not in the ERP"; }
            }
        }
        for (auto it = budgetLines.begin(); it != budgetLines.end();) {
            SCOPED_TRACE(it->first);
            msp::Task line = ByName(it->first);
            if (!line || !ByName(it->second)) {
                EXPECT_TRUE(mayGo.count(it->first) || !erpParent.count(it->second)) << "lost";
                it = budgetLines.erase(it);
                continue;
            }
            EXPECT_EQ(ElementAbove(line), it->second);
            ++it;
        }
        for (auto it = ownTasks.begin(); it != ownTasks.end();) {
            if (!ByName(*it)) {
                EXPECT_TRUE(mayGo.count(*it)) << *it << " is lost";
                it = ownTasks.erase(it);
                continue;
            }
            ++it;
        }
    }
    EXPECT_THAT(LogText(), Not(HasSubstr("FAILURE")));
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomStructureSyncTest, ::testing::Values(11u, 23u, 37u, 41u, 59u, 73u));

} // namespace
} // namespace Grantry
