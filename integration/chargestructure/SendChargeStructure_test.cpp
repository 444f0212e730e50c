#include "integration/chargestructure/SendChargeStructure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "integration/chargestructure/ChargeElementEditing.h"
#include "integration/chargestructure/ChargeElementFile.h"
#include "integration/chargestructure/ChargeElements.h"
#include "integration/chargestructure/ChargeStructureTestSupport.h"
#include "integration/core/PlanLayoutTestSupport.h"
#include "integration/chargestructure/ChargeStructureTransfer.h"
#include "integration/core/CommandJournal.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptedUser.h"
#include "platform/middleware/Database.h"

namespace Grantry {
namespace {

namespace msp = platform::msproject;
using namespace platform::forms;
using platform::automation::CStr;
using platform::automation::Err;
using ::testing::HasSubstr;
using ::testing::Not;
namespace st = steps;

// The plan holds the ERP's structure of BR (see the fixture), taken in by the first transfer.
class SendStructureTest : public test::StructureFixture {
protected:
    void SetUp() override {
        StructureFixture::SetUp();
        TransferChargeStructureToProject();
        ASSERT_EQ(Err().Number, 0) << Err().Description;
    }
    void TearDown() override {
        SortTasksOnChargeElementCodeStep() = nullptr;
        ChargeElements() = {};
        StructureFixture::TearDown();
    }
    msp::Task WithCode(const std::string& code) {
        msp::Tasks tasks = Plan().Tasks();
        for (int32_t r = 1; r <= tasks.Count(); ++r)
            if (msp::Task t = tasks.Item(r); t && t.Text(1) == code) return t;
        return {};
    }
    // A charge element the user added in the plan, not yet known to the ERP.
    msp::Task AddNew(const std::string& code, const std::string& name, const std::string& type,
                     const std::string& parent, const std::string& standard = {}) {
        msp::Task t = Plan().Tasks().Add(name);
        t.SetFlag(3, true);
        t.SetText(1, code);
        t.SetText(10, type);
        t.SetText(15, parent);
        t.SetText(9, standard);
        return t;
    }
    void Send(std::vector<Step> script = {}) {
        ScriptedUser user(std::move(script));
        user.OnFailure([](const std::string& message) { ADD_FAILURE() << message; });
        ScopedUser on(user);
        SendChargeStructureToKova("BR");
        EXPECT_TRUE(user.Finish());
    }
    std::unique_ptr<platform::middleware::Database> erp_db() { return erp.Open(); }
    // The ERP's structure below BR now: code -> (description, parent).
    std::map<std::string, std::pair<std::string, std::string>> ErpStructure() {
        KovaDataObjects::KovaProjectData data;
        data.ProjectCode = "BRIDGE";
        data.Plan = "MAIN";
        data.getChBSFromKova(BOIConnector, "BR");
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        std::map<std::string, std::pair<std::string, std::string>> out;
        if (data.ChargeElements)
            for (const auto& ce : *data.ChargeElements)
                out[KovaDataObjects::Trim(ce->CECode)] = {ce->CEDescription,
                                                          KovaDataObjects::Trim(ce->CEParent)};
        return out;
    }
};

TEST_F(SendStructureTest, NewAndCodedTasksReachTheErpAndGeneratedCodesComeBack) {
    msp::Task coded = AddNew("BR13", "Site survey", kWorkPackage, "BR10");
    msp::Task derived = AddNew("", "Scaffolding", kWorkPackage, "BR20", "WP.SCAF . Scaffolding works");
    AddNew("BRM3", "Foundations done", kMilestone, "BR21");
    // Deleting a work package takes its milestone (linked to it) along.
    WithCode("BR11").SetFlag(4, true);

    Send();
    EXPECT_EQ(Err().Number, 0) << Err().Description;

    const std::string generated = derived.Text(1);
    EXPECT_FALSE(generated.empty());
    auto erp = ErpStructure();
    ASSERT_TRUE(erp.count("BR13"));
    EXPECT_EQ(erp["BR13"], std::make_pair(std::string("Site survey"), std::string("BR10")));
    ASSERT_TRUE(erp.count(generated)) << generated;
    EXPECT_EQ(erp[generated], std::make_pair(std::string("Scaffolding"), std::string("BR20")));
    EXPECT_FALSE(erp.count("BR11"));
    EXPECT_FALSE(erp.count("BRM1"));
    EXPECT_TRUE(erp.count("BR12"));
    // A work package with a milestone below it is measured by that milestone.
    auto earnedByMilestone = [&](const std::string& code) {
        return platform::automation::CLng(erp_db()->Scalar(
            "SELECT ev_as_milestone FROM charge_element WHERE trim(ce_id, ' ') = ?", {code}));
    };
    EXPECT_EQ(earnedByMilestone("BR21"), 1);
    EXPECT_EQ(earnedByMilestone("BR12"), 0);

    EXPECT_TRUE(WithCode("BR11").IsNothing());
    EXPECT_TRUE(WithCode("BRM1").IsNothing());
    EXPECT_TRUE(coded.Flag(2));
    EXPECT_TRUE(derived.Flag(2));
    msp::Tasks tasks = Plan().Tasks();
    for (int32_t r = 1; r <= tasks.Count(); ++r) {
        msp::Task t = tasks.Item(r);
        if (t && t.Flag(3)) { EXPECT_TRUE(t.Flag(2)) << t.Text(1); }
    }
}

// The standard element an element was derived from goes with its creation only; the next send
// updates the element and must not take the derivation away from it.
TEST_F(SendStructureTest, ADerivedElementKeepsItsStandardElementOverLaterSends) {
    msp::Task derived = AddNew("", "Scaffolding", kWorkPackage, "BR20", "WP.SCAF . Scaffolding works");
    msp::Task coded = AddNew("BR13", "Site survey", kWorkPackage, "BR10", "WP.SURV . Survey");
    auto derivedFrom = [&](const std::string& code) {
        return CStr(erp_db()->Scalar(
            "SELECT derived_from_sce FROM charge_element WHERE trim(ce_id, ' ') = ?", {code}));
    };
    Send();
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    const std::string generated = derived.Text(1);
    ASSERT_FALSE(generated.empty());
    EXPECT_EQ(derivedFrom(generated), "SCAF");
    EXPECT_EQ(derivedFrom("BR13"), "SURV");
    EXPECT_EQ(derivedFrom("BR12"), "");
    coded.SetName("Site survey and soil tests");
    Send();
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(derivedFrom(generated), "SCAF");
    EXPECT_EQ(derivedFrom("BR13"), "SURV");
    EXPECT_EQ(ErpStructure()["BR13"].first, "Site survey and soil tests");
}

// Elements entered below an element still waiting for its code carry the derived parent code; once
// the ERP's code for that parent comes back they name it, and the next send files them under it. Only
// the parent's own children and milestones take it: a child below another element derived from the
// same standard element keeps that one's.
TEST_F(SendStructureTest, ChildrenOfADerivedElementTakeItsCodeWhenItComesBack) {
    const std::string standard = "WP.SCAF . Scaffolding works";
    const std::string derivedParent = DerivedParentCode(standard);
    ASSERT_EQ(derivedParent, "TO BE DERIVED FROM : WP.SCAF . SCAFFOLDING WORKS");
    // Scaffolding below Construction, with an own summary task holding a child, a milestone below
    // it, and a second derived element of the same standard one holding a child of its own.
    auto below = [&](msp::Task t, const msp::Task& parent) {
        for (int step = 0; step < 10 && t.OutlineLevel() != parent.OutlineLevel() + 1; ++step)
            t.OutlineLevel() <= parent.OutlineLevel() ? t.OutlineIndent() : t.OutlineOutdent();
        return t;
    };
    msp::Task construction = WithCode("BR20");
    msp::Task derived = AddNew("", "Scaffolding", kWorkPackage, "BR20", standard);
    below(derived, construction);
    msp::Task group = below(Plan().Tasks().Add("Own group"), derived);
    msp::Task props = below(AddNew("BR23", "Props", kWorkPackage, derivedParent), group);
    msp::Task up = below(AddNew("BRM4", "Scaffold up", kMilestone, derivedParent), derived);
    msp::Task second = below(AddNew("", "Scaffolding east", kWorkPackage, "BR20", standard), construction);
    msp::Task east = below(AddNew("BR24", "East props", kWorkPackage, derivedParent), second);
    ASSERT_EQ(props.OutlineParent(), group);

    Send();
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    const std::string generated = derived.Text(1), secondCode = second.Text(1);
    ASSERT_FALSE(generated.empty());
    ASSERT_FALSE(secondCode.empty());
    EXPECT_EQ(props.Text(15), generated);
    EXPECT_EQ(up.Text(15), generated);
    EXPECT_EQ(east.Text(15), secondCode);

    Send();
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    auto erpNow = ErpStructure();
    EXPECT_EQ(erpNow["BR23"].second, generated);
    EXPECT_EQ(erpNow["BRM4"].second, generated);
    EXPECT_EQ(erpNow["BR24"].second, secondCode);
}

// A send cut off once the ERP had made the codes of derived elements: finishing it from the journal (one
// code answered, one looked up) gives their children and milestones the code as the whole send does, so
// that the next send files them under it.
TEST_F(SendStructureTest, FinishingACutOffSendCarriesTheGeneratedCodeToTheChildren) {
    const std::string standard = "WP.SCAF . Scaffolding works";
    const std::string derivedParent = DerivedParentCode(standard);
    auto below = [&](msp::Task t, const msp::Task& parent) {
        for (int step = 0; step < 10 && t.OutlineLevel() != parent.OutlineLevel() + 1; ++step)
            t.OutlineLevel() <= parent.OutlineLevel() ? t.OutlineIndent() : t.OutlineOutdent();
        return t;
    };
    msp::Task construction = WithCode("BR20");
    msp::Task derived = below(AddNew("", "Scaffolding", kWorkPackage, "BR20", standard), construction);
    msp::Task props = below(AddNew("BR23", "Props", kWorkPackage, derivedParent), derived);
    msp::Task up = below(AddNew("BRM4", "Scaffold up", kMilestone, derivedParent), derived);
    msp::Task second = below(AddNew("", "Scaffolding east", kWorkPackage, "BR20", standard), construction);
    msp::Task east = below(AddNew("BR24", "East props", kWorkPackage, derivedParent), second);
    Send();
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    const std::string generated = derived.Text(1), secondCode = second.Text(1);
    ASSERT_FALSE(generated.empty());
    ASSERT_FALSE(secondCode.empty());

    // The plan as it was before the send; the journal as the send left it, the second code unanswered.
    for (msp::Task t : {derived, second}) {
        t.SetText(1, "");
        t.SetFlag(2, false);
    }
    for (msp::Task t : {props, up, east}) t.SetText(15, derivedParent);
    auto element = [](const msp::Task& t) {
        return JournalRecord(kJournalNewElement)
            .Set("task", t.UniqueID())
            .Set("description", t.Name())
            .Set("parent", "BR20")
            .Set("sce", "SCAF");
    };
    FinishChargeStructureRecords({JournalRecord(kJournalSendStructure).Set("node", "BR"), element(derived),
                                  element(second),
                                  JournalRecord(kJournalElementCode).Set("task", derived.UniqueID()).Set("code", generated)});
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(derived.Text(1), generated);
    EXPECT_EQ(second.Text(1), secondCode);
    EXPECT_EQ(props.Text(15), generated);
    EXPECT_EQ(up.Text(15), generated);
    EXPECT_EQ(east.Text(15), secondCode);

    Send();
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    auto erpNow = ErpStructure();
    EXPECT_EQ(erpNow["BR23"].second, generated);
    EXPECT_EQ(erpNow["BRM4"].second, generated);
    EXPECT_EQ(erpNow["BR24"].second, secondCode);
}

TEST_F(SendStructureTest, ARefusalIsShownOnceLoggedAndLeavesThePlanAsItWas) {
    // The ERP holds costs for BR12: its deletion refuses the whole structure.
    erp.Open()->Run("UPDATE charge_element SET has_costs = 1 WHERE trim(ce_id, ' ') = 'BR12'", {});
    msp::Task derived = AddNew("", "Scaffolding", kWorkPackage, "BR20", "WP.SCAF . Scaffolding works");
    WithCode("BR12").SetFlag(4, true);

    Send({st::Answer(vbOK, kChargeStructureSendFailed)});
    EXPECT_EQ(Err().Number, 0);

    EXPECT_FALSE(WithCode("BR12").IsNothing());
    EXPECT_TRUE(derived.Text(1).empty());
    EXPECT_FALSE(derived.Flag(2));
    EXPECT_TRUE(ErpStructure().count("BR12"));
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("Failed for these Charge Elements"));
    EXPECT_THAT(log, HasSubstr("BR12, Permits"));
}

// Kova holds an element no task of the plan holds (another copy of the plan made it, or a run of this
// one cut off before its save): the plan owns the structure, so the send removes it from Kova, and the
// log names it. One the planner marked for deletion is the planner's choice and is not named; a send
// Kova refuses removes nothing and names nothing.
// Where Kova's structure cannot be read before the send, nothing is named and the send goes on.
struct UnheldCase {
    const char* name;
    bool refused;    // Kova holds costs for the unheld element: the whole send is refused
    bool readFails;  // reading Kova's structure fails
    bool named;
};

class UnheldElementTest : public SendStructureTest, public ::testing::WithParamInterface<UnheldCase> {};

TEST_P(UnheldElementTest, AnElementNoTaskHoldsIsNamedWhereKovaRemovesIt) {
    const UnheldCase& c = GetParam();
    msp::Task permits = WithCode("BR12");
    ASSERT_FALSE(permits.IsNothing());
    app->SelectRow(permits.Id(), false);
    app->EditDelete();
    ASSERT_TRUE(WithCode("BR12").IsNothing());
    WithCode("BR11").SetFlag(4, true);
    if (c.refused) erp.Open()->Run("UPDATE charge_element SET has_costs = 1 WHERE trim(ce_id, ' ') = 'BR12'", {});

    if (c.readFails)
        erp.Control().ArmFault(platform::middleware::Fault::Error("*", "getChargeBreakdownStructure", 9, 0,
                                                                  "Structure locked"));
    if (c.refused) Send({st::Answer(vbOK, kChargeStructureSendFailed)});
    else Send();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    erp.Control().ClearFaults();

    EXPECT_EQ(ErpStructure().count("BR12"), c.refused ? 1u : 0u);
    const std::string log = LogText();
    const std::string line = "   Charge Element BR12 (\"Permits\") in Kova was held by no task of this plan: the plan "
                             "owns the Charge Breakdown Structure, and Kova removed it.\r\n";
    if (c.named) EXPECT_THAT(log, HasSubstr(line));
    else EXPECT_THAT(log, Not(HasSubstr("BR12 (\"Permits\")")));
    EXPECT_THAT(log, Not(HasSubstr("BR11 (")));
    EXPECT_THAT(log, Not(HasSubstr("BR10 (")));
    EXPECT_THAT(log, Not(HasSubstr("Charge Element BR (")));
    EXPECT_THAT(log, Not(HasSubstr("Structure locked")));
}

INSTANTIATE_TEST_SUITE_P(Sends, UnheldElementTest,
                         ::testing::Values(UnheldCase{"Taken", false, false, true},
                                           UnheldCase{"Refused", true, false, false},
                                           UnheldCase{"ReadFails", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendStructureTest, AMarkedTaskBelowABlankRowIsRemovedToo) {
    msp::Task last = AddNew("BR13", "Site survey", kWorkPackage, "BR10");
    app->SelectRow(last.Id(), false);
    app->EditInsert();
    last.SetFlag(4, true);
    const int32_t rows = Plan().Tasks().Count();

    Send();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_TRUE(WithCode("BR13").IsNothing());
    EXPECT_EQ(Plan().Tasks().Count(), rows - 1);
}

TEST_F(SendStructureTest, GeneratedCodesLandInTheirTasksAndTheTopOneBecomesTheConnectionNode) {
    const int32_t top = GetTopChargeElementTaskId();
    ASSERT_EQ(Plan().Tasks().Item(top).Text(1), "BR");
    msp::Task permits = WithCode("BR12");
    KovaDataObjects::Collection<KovaDataObjects::KovaData> codes;
    for (auto [number, code] : {std::pair{permits.Id(), "BR99"}, std::pair{top, "BRX"}}) {
        auto d = std::make_shared<KovaDataObjects::KovaData>();
        d->Number = number;
        d->Code = code;
        codes.push_back(d);
    }
    ApplyGeneratedChargeElementCodes(codes);
    EXPECT_EQ(permits.Text(1), "BR99");
    EXPECT_EQ(Plan().Tasks().Item(top).Text(1), "BRX");
    EXPECT_EQ(CStr(Plan().CustomDocumentProperties().Item("KovaConnectionNode").Value()), "BRX");
}

// A send the ERP carried out but whose plan was never saved: the next command finds the plan's new
// tasks without their codes and finishes them from the journal's records. A recorded answer gives the
// code; without one, the ERP's structure is looked through for the one element no task holds with the
// recorded description and parent. Two such elements, or only one that a task already holds, are no
// answer.
TEST_F(SendStructureTest, ASendCutOffBeforeTheSaveIsFinishedFromItsRecords) {
    const std::string standard = "WP.SCAF . Scaffolding works";
    msp::Task answered = AddNew("", "Lighting", kWorkPackage, "BR20", standard);
    msp::Task unanswered = AddNew("", "Scaffolding", kWorkPackage, "BR20", standard);
    msp::Task twin1 = AddNew("", "Railing", kWorkPackage, "BR20", standard);
    msp::Task twin2 = AddNew("", "Railing", kWorkPackage, "BR20", standard);
    // Named as an element the plan already holds (BR21, below BR20), and not made by the ERP.
    msp::Task heldName = AddNew("", "Foundations", kWorkPackage, "BR20", standard);
    heldName.SetFlag(3, false);
    Send();
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    std::map<std::string, std::string> made; // name -> code the ERP made
    for (msp::Task t : {answered, unanswered, twin1, twin2}) {
        ASSERT_FALSE(t.Text(1).empty()) << t.Name();
        made[t.Name() + (t == twin2 ? "2" : "")] = t.Text(1);
    }
    ASSERT_EQ(ErpStructure().size(), 12u);

    // The plan as it was before the send; the journal as the send left it.
    for (msp::Task t : {answered, unanswered, twin1, twin2, heldName}) {
        t.SetText(1, "");
        t.SetFlag(2, false);
    }
    auto element = [](const msp::Task& t) {
        return JournalRecord(kJournalNewElement)
            .Set("task", t.UniqueID())
            .Set("description", t.Name())
            .Set("parent", "BR20")
            .Set("sce", "SCAF");
    };
    std::vector<JournalRecord> records{JournalRecord(kJournalSendStructure).Set("node", "BR"),
                                       element(answered),
                                       element(unanswered),
                                       element(twin1),
                                       element(twin2),
                                       element(heldName),
                                       JournalRecord(kJournalElementCode)
                                           .Set("task", answered.UniqueID())
                                           .Set("code", made["Lighting"])};
    FinishChargeStructureRecords(records);
    EXPECT_EQ(Err().Number, 0) << Err().Description;

    struct Expected {
        msp::Task task;
        std::string code;
    } expected[] = {{answered, made["Lighting"]}, {unanswered, made["Scaffolding"]}, {twin1, ""}, {twin2, ""},
                    {heldName, ""}};
    const std::string log = LogText();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.task.Name());
        EXPECT_EQ(e.task.Text(1), e.code);
        EXPECT_EQ(e.task.Flag(2), !e.code.empty());
        if (!e.code.empty()) {
            EXPECT_THAT(log, HasSubstr("   Charge Element " + e.code + " (\"" + e.task.Name() +
                                       "\") recovered from a run of this plan that was not saved: Kova created it "
                                       "for the task, which now holds its code. It is not created twice."));
        }
    }
    EXPECT_THAT(log, Not(HasSubstr("Charge Element BR21 ")));
    EXPECT_THAT(log, Not(HasSubstr("\"Railing\"")));
    EXPECT_EQ(ErpStructure().size(), 12u);
}

// Where a cut run was to send the plan's structure and Kova may not hold it, the next command names what
// Kova holds otherwise, element by element; where Kova answered the send, or the structure is Kova's,
// nothing. A milestone's linked element and a stand-alone milestone read back as the plan holds them.
TEST_F(SendStructureTest, TheStructureACutRunDidNotSendIsNamedElementByElement) {
    WithCode("BR11").SetName("Structural design and checks");
    AddNew("BR13", "Site survey", kWorkPackage, "BR10");
    AddNew("", "Scaffolding", kWorkPackage, "BR20", "WP.SCAF . Scaffolding works");
    WithCode("BR12").SetFlag(4, true);
    const JournalRecord send = JournalRecord(kJournalSendStructure).Set("node", "BR");
    const JournalRecord sent = JournalRecord(kJournalStructureSent).Set("node", "BR");
    auto transfer = [](int from) {
        return JournalRecord(kJournalOwnership).Set("project", "BRIDGE").Set("plan", "MAIN").Set("node", "BR")
            .Set("file", "Bridge.mpp").Set("from", from).Set("to", 2);
    };
    const JournalRecord taken = JournalRecord(kJournalOwnershipSet).Set("to", 2);
    const std::string intro = "   The Charge Breakdown Structure of the plan, which a run of this plan that was not saved ";
    const std::string until = " until a synchronization sends the plan's. What Kova holds otherwise:";
    struct Row {
        const char* name;
        std::vector<JournalRecord> records;
        int32_t planOwner;
        std::string header; // empty: nothing is named
    } rows[] = {
        {"a send without an answer", {send}, 2, intro + "was sending, has no answer from Kova: Kova may hold it otherwise" + until},
        {"a send Kova answered", {send, sent}, 2, ""},
        {"a transfer Kova took, no send yet", {transfer(4), taken}, 2,
         intro + "took over with the ownership and had not sent yet: Kova holds it otherwise" + until},
        {"a transfer Kova took, the send answered", {transfer(4), taken, send, sent}, 2, ""},
        {"a transfer without an answer the plan still asks for", {transfer(4)}, 4,
         intro + "was to send with the transfer of the ownership to MsProject, which has no answer from Kova and "
                 "which the plan still asks for: Kova holds it otherwise" + until},
        {"a transfer Kova did not take", {transfer(1)}, 1,
         intro + "was to send with that transfer, was not sent: Kova holds it otherwise, and a synchronization "
                 "takes Kova's unless the transfer is chosen again. What Kova holds otherwise:"},
        {"a send of a structure Kova owns now", {send}, 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Plan().CustomDocumentProperties().Item("OwnershipChBSAndBudgQty").SetValue(platform::automation::Variant(row.planOwner));
        LogText(); // a log of its own for each row
        OpenLog();
        NameChargeStructureNotSent(row.records);
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        const std::string log = LogText();
        if (row.header.empty()) {
            EXPECT_THAT(log, Not(HasSubstr("Charge Element"))) << log;
            EXPECT_THAT(log, Not(HasSubstr("Charge Breakdown Structure"))) << log;
            continue;
        }
        EXPECT_THAT(log, HasSubstr(row.header + "\r\n"));
        for (const char* line :
             {"   Charge Element BR11: \"Structural design\" in Kova, \"Structural design and checks\" in the plan\r\n",
              "   Charge Element BR13 (\"Site survey\"): not in Kova\r\n",
              "   Charge Element \"Scaffolding\" (to be derived from SCAF) under BR20: not in Kova\r\n",
              "   Charge Element BR12 (\"Permits\"): marked for deletion in the plan, still in Kova\r\n"})
            EXPECT_THAT(log, HasSubstr(line));
        for (const char* held : {"BRM1", "BRM2", "BR21", "BR10", "BR20:"})
            EXPECT_THAT(log, Not(HasSubstr(std::string("Charge Element ") + held))) << log;
    }
}

// Each way Kova may hold an element otherwise has its own line: under another parent, of another type,
// or held by Kova alone (its task deleted in the plan); an element held alike is not named. One element
// changed at a time and changed back, so that each line is shown to come from its own difference.
TEST_F(SendStructureTest, AnElementMovedRetypedOrHeldByKovaAloneIsNamedSo) {
    struct Change {
        const char* code;
        int field; // 15 the parent's code, 10 the type; 0 the task deleted
        std::string value;
    };
    struct Row {
        const char* name;
        std::vector<Change> changes;
        std::string line;
    } rows[] = {
        {"moved in the plan", {{"BR21", 15, "BR10"}}, "   Charge Element BR21: under BR20 in Kova, under BR10 in the plan"},
        {"moved to the top in the plan", {{"BR12", 15, ""}},
         "   Charge Element BR12: under BR10 in Kova, under none in the plan"},
        {"another type in the plan", {{"BR12", 10, kProjectCostAccount}},
         "   Charge Element BR12: of type 4 in Kova, 2 in the plan"},
        {"moved and retyped", {{"BR11", 15, "BR20"}, {"BR11", 10, kProjectCostAccount}},
         "   Charge Element BR11: under BR10 in Kova, under BR20 in the plan, of type 4 in Kova, 2 in the plan"},
        {"deleted in the plan (last: it stays deleted)", {{"BR12", 0, ""}},
         "   Charge Element BR12 (\"Permits\"): in Kova, not in the plan"},
    };
    const JournalRecord send = JournalRecord(kJournalSendStructure).Set("node", "BR");
    Plan().CustomDocumentProperties().Item("OwnershipChBSAndBudgQty").SetValue(platform::automation::Variant(2));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::pair<Change, std::string>> undo;
        for (const Change& c : row.changes) {
            msp::Task task = WithCode(c.code);
            ASSERT_FALSE(task.IsNothing()) << c.code;
            if (c.field == 0) {
                task.Delete();
                continue;
            }
            undo.emplace_back(c, task.Text(c.field));
            task.SetText(c.field, c.value);
        }
        LogText(); // a log of its own for each row
        OpenLog();
        NameChargeStructureNotSent({send});
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        const std::string log = LogText();
        EXPECT_THAT(log, HasSubstr("What Kova holds otherwise:\r\n" + row.line + "\r\n")) << log;
        // Only the changed element is named.
        size_t named = 0;
        for (size_t at = log.find("   Charge Element "); at != std::string::npos; at = log.find("   Charge Element ", at + 1))
            ++named;
        EXPECT_EQ(named, 1u) << log;
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) WithCode(it->first.code).SetText(it->first.field, it->second);
    }
}

TEST_F(SendStructureTest, APlanWithoutChargeElementsSendsNothing) {
    msp::Tasks tasks = Plan().Tasks();
    for (int32_t r = 1; r <= tasks.Count(); ++r)
        if (msp::Task t = tasks.Item(r)) t.SetFlag(3, false);
    Send();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(ErpStructure().size(), 8u);
}

// Each element's parent is looked up as the program's Find does it, from the program's index of the
// codes: a send reads each row of the plan a few times, not the rows above the parent once per element.
// Counted in rows the planning program hands out or compares, at two sizes of plan.
TEST_F(SendStructureTest, EachParentIsFoundWithoutReadingThePlanPerElement) {
    auto code = [](const char* prefix, int n) {
        char text[16];
        std::snprintf(text, sizeof text, "%s%02d", prefix, n);
        return std::string(text);
    };
    // New cost accounts below BR, each with twenty work packages below it: the parents stand far down.
    auto addAccounts = [&](int first, int count) {
        for (int a = first; a < first + count; ++a) {
            const std::string account = code("NA", a);
            AddNew(account, "Account " + account, kProjectCostAccount, "BR");
            for (int p = 1; p <= 20; ++p)
                AddNew(code(account.c_str(), p), "Package " + std::to_string(p), kWorkPackage, account);
        }
    };
    auto rowsReadBySend = [&] {
        const int64_t before = app->TaskRowsRead();
        Send();
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        return app->TaskRowsRead() - before;
    };
    addAccounts(1, 4);
    const int64_t smallPlan = Plan().Tasks().Count();
    const int64_t smallReads = rowsReadBySend();
    addAccounts(5, 16);
    const int64_t largePlan = Plan().Tasks().Count();
    const int64_t largeReads = rowsReadBySend();

    EXPECT_LE(smallReads, 6 * smallPlan) << smallPlan << " rows";
    EXPECT_LE(largeReads, 6 * largePlan) << largePlan << " rows";
    // About as many more reads as more rows, not their square.
    EXPECT_LT(static_cast<double>(largeReads) / static_cast<double>(smallReads),
              1.5 * static_cast<double>(largePlan) / static_cast<double>(smallPlan))
        << smallReads << " reads for " << smallPlan << " rows, " << largeReads << " for " << largePlan;
    // Every parent was found: the ERP holds each element below the one the plan names.
    auto erp = ErpStructure();
    for (int a = 1; a <= 20; ++a) {
        EXPECT_EQ(erp[code("NA", a)].second, "BR") << code("NA", a);
        for (int p = 1; p <= 20; p += 19)
            EXPECT_EQ(erp[code(code("NA", a).c_str(), p)].second, code("NA", a)) << code(code("NA", a).c_str(), p);
    }
}

class SendStructureLayoutTest : public SendStructureTest, public ::testing::WithParamInterface<test::PlanLayout> {};

TEST_P(SendStructureLayoutTest, TheGeneratedCodeAndTheInKovaMarkLandOnTheTasksSent) {
    msp::Task derived = AddNew("", "Scaffolding", kWorkPackage, "BR20", "WP.SCAF . Scaffolding works");
    // A budget-line subtask below an element: no charge element, never marked as in the ERP.
    msp::Task line = Plan().Tasks().Add("Steel beams HEB 400", WithCode("BR20").Id());
    line.OutlineIndent();
    line.SetText(3, "MAT.STEEL");
    test::ApplyPlanLayout(*app, GetParam(), "BR20", {"BR10", "BR20"});
    const std::string permitsCode = WithCode("BR12").Text(1);

    Send();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    const std::string generated = derived.Text(1);
    ASSERT_FALSE(generated.empty());
    EXPECT_TRUE(derived.Flag(2));
    EXPECT_EQ(WithCode("BR12").Name(), "Permits");
    EXPECT_EQ(permitsCode, "BR12");
    for (const msp::Task& t : Plan().Tasks().Snapshot())
        if (t && !t.Flag(3)) { EXPECT_FALSE(t.Flag(2)) << t.Name(); }

    // The next send keeps the element the ERP made: the same code, no new one.
    Send();
    EXPECT_EQ(derived.Text(1), generated);
    auto erpNow = ErpStructure();
    EXPECT_TRUE(erpNow.count(generated));
    EXPECT_EQ(erpNow.size(), 9u);
    EXPECT_THAT(LogText(), Not(HasSubstr("FAILURE")));
}

INSTANTIATE_TEST_SUITE_P(Layouts, SendStructureLayoutTest, ::testing::ValuesIn(test::kPlanLayouts),
                         test::PlanLayoutName);

} // namespace
} // namespace Grantry
