#include "integration/chargestructure/ChargeStructureOwnership.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "integration/chargestructure/ChargeStructureTestSupport.h"
#include "integration/core/CommandJournal.h"
#include "platform/automation/Variant.h"
#include "platform/forms/ScriptedUser.h"

namespace Grantry {
namespace {

using namespace platform::forms;
using platform::automation::Variant;
using ::testing::HasSubstr;

constexpr char kDamagedMinusOne[] =
    "Kova's External Schedule link of Bridge.mpp to project BRIDGE, plan MAIN, charge element BR is damaged: it "
    "holds the ownership -1, and an ownership is 0 to 4. Nothing is sent to Kova until an ERP administrator sets it "
    "(1: Kova owns the Charge Breakdown Structure and the budget quantities, 2: Microsoft Project owns them).";
constexpr char kDamagedSeven[] =
    "Kova's External Schedule link of Bridge.mpp to project BRIDGE, plan MAIN, charge element BR is damaged: it "
    "holds the ownership 7, and an ownership is 0 to 4. Nothing is sent to Kova until an ERP administrator sets it "
    "(1: Kova owns the Charge Breakdown Structure and the budget quantities, 2: Microsoft Project owns them).";

struct OwnershipCase {
    const char* name;
    int32_t plan;                 // OwnershipChBSAndBudgQty
    std::optional<int32_t> link;  // the ERP link's ownership; none: no link
    const char* linkFile;         // the plan file the link was made from
    std::optional<int32_t> answer;  // the answer to the confirmation; none: nothing is asked
    const char* refusal;          // the refusal shown, or nullptr
    bool result;
    int32_t planAfter;
    std::optional<int32_t> linkAfter;
    const char* logLine;          // a line the log must hold, or nullptr
};

class OwnershipTest : public test::StructureFixture, public ::testing::WithParamInterface<OwnershipCase> {
protected:
    void SetUp() override {
        StructureFixture::SetUp();
        user.OnFailure([](const std::string& message) { ADD_FAILURE() << message; });
    }
    int32_t PlanOwnership() {
        return platform::automation::CLng(
            Plan().CustomDocumentProperties().Item("OwnershipChBSAndBudgQty").Value());
    }
    std::optional<int32_t> LinkOwnership() {
        Variant v = erp.Open()->Scalar(
            "SELECT ownership FROM external_schedule_link WHERE project_id = 'BRIDGE' AND plan_id = 'MAIN'");
        if (v.IsEmpty()) return std::nullopt;
        return platform::automation::CLng(v);
    }
    ScriptedUser user;
    ScopedUser on{user};
};

TEST_P(OwnershipTest, SettlesTheOwnershipOrRefuses) {
    const OwnershipCase& c = GetParam();
    Plan().CustomDocumentProperties().Item("OwnershipChBSAndBudgQty").SetValue(Variant(c.plan));
    if (c.link)
        erp.Open()->Run("INSERT INTO external_schedule_link(project_id, plan_id, ce_id, ownership, "
                        "external_schedule) VALUES ('BRIDGE', 'MAIN', 'BR', ?, ?)",
                        {*c.link, std::string(c.linkFile)});
    if (c.answer) {
        const bool toKova = c.plan == 3 || (c.plan != 4 && c.link == 3);
        user.Add(steps::Answer(*c.answer, toKova ? ConfirmOwnershipToKova() : ConfirmOwnershipToProject()));
    }
    if (c.refusal) user.Add(steps::Answer(vbOK, c.refusal));

    EXPECT_EQ(DetermineChargeStructureOwnership(), c.result);
    EXPECT_TRUE(user.Finish());
    EXPECT_EQ(PlanOwnership(), c.planAfter);
    EXPECT_EQ(LinkOwnership(), c.linkAfter);
    const std::string log = LogText();
    if (c.logLine) EXPECT_THAT(log, HasSubstr(std::string(c.logLine) + "\r\n"));
    else EXPECT_EQ(log, "");
    // Where the two disagree, the structure Kova holds otherwise than the plan (which holds none here) is
    // named, as what the owner they then agree on overwrites; nowhere else.
    if (c.refusal && std::string(c.refusal) == kOwnershipUndeterminedMessage) {
        EXPECT_THAT(log, HasSubstr("\r\n   The Charge Breakdown Structure Kova holds otherwise than the plan, which the "
                                   "owner the two agree on overwrites:\r\n"));
        EXPECT_THAT(log, HasSubstr("\r\n   Charge Element BR21 (\"Foundations\"): in Kova, not in the plan\r\n"));
    } else {
        EXPECT_THAT(log, Not(HasSubstr("Charge Element"))) << log;
    }
}

TEST(OwnershipTexts, TheConfirmationsAsTheUserReadsThem) {
    EXPECT_EQ(ConfirmOwnershipToKova(),
              "Changes to ChBS and Budget Line quantities in Microsoft Project will be lost since the ownership "
              "is being set to Kova. \r\n\r\nProceed with synchronization");
    EXPECT_EQ(ConfirmOwnershipToProject(),
              "Changes to ChBS and Budget Line quantities in Kova will be lost since the ownership is being set "
              "to Microsoft Project. \r\n\r\nProceed with synchronization");
}

TEST_F(OwnershipTest, AFailedReadOfTheLinkStopsTheRun) {
    Plan().CustomDocumentProperties().Item("OwnershipChBSAndBudgQty").SetValue(Variant(int32_t(1)));
    erp.Control().ArmFault(platform::middleware::Fault::Error("*", "showExternalScheduleLink", 9, 0,
                                                              "Link table locked"));
    user.Add(steps::Answer(vbOK, kOwnershipErrorMessage));
    EXPECT_FALSE(DetermineChargeStructureOwnership());
    EXPECT_EQ(platform::automation::Err().Number, 0);
    EXPECT_TRUE(user.Finish());
    EXPECT_THAT(LogText(), HasSubstr("Link table locked"));
    EXPECT_EQ(PlanOwnership(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnershipTest,
    ::testing::Values(
        OwnershipCase{"PendingToKovaRefused", 3, 3, "Bridge.mpp", vbNo, nullptr, false, 3, 3, nullptr},
        OwnershipCase{"PendingToKovaConfirmed", 3, 3, "Bridge.mpp", vbYes, nullptr, true, 1, 1,
                      "Ownership transferred to Kova"},
        OwnershipCase{"PendingToProjectConfirmed", 4, 1, "Bridge.mpp", vbYes, nullptr, true, 2, 2,
                      "Ownership transferred to MsProject"},
        OwnershipCase{"LinkPendingToKova", 1, 3, "Bridge.mpp", vbYes, nullptr, true, 1, 1,
                      "Ownership transferred to Kova"},
        OwnershipCase{"LinkPendingToProject", 1, 4, "Bridge.mpp", vbYes, nullptr, true, 2, 2,
                      "Ownership transferred to MsProject"},
        // Neither side changed, and the log names both and what the plan asks for.
        OwnershipCase{"Disagreement", 1, 2, "Bridge.mpp", std::nullopt,
                      "Ownership of Charge BreakdownStructure could not be determined", false, 1, 2,
                      "   The ownership of the Charge Breakdown Structure and the budget quantities: Kova's link of "
                      "Bridge.mpp holds the ownership of MsProject, the plan records that of Kova. A run of this plan "
                      "that was not saved and left no journal, another copy of the plan or an ERP user may have "
                      "changed it in Kova. The plan asks for the ownership of Kova: nothing is synchronized until the "
                      "two agree (choose the transfer in Connection Details)."},
        OwnershipCase{"DisagreementTheOtherWay", 2, 1, "Bridge.mpp", std::nullopt,
                      "Ownership of Charge BreakdownStructure could not be determined", false, 2, 1,
                      "   The ownership of the Charge Breakdown Structure and the budget quantities: Kova's link of "
                      "Bridge.mpp holds the ownership of Kova, the plan records that of MsProject. A run of this plan "
                      "that was not saved and left no journal, another copy of the plan or an ERP user may have "
                      "changed it in Kova. The plan asks for the ownership of MsProject: nothing is synchronized until "
                      "the two agree (choose the transfer in Connection Details)."},
        OwnershipCase{"Agreement", 2, 2, "Bridge.mpp", std::nullopt, nullptr, true, 2, 2, nullptr},
        OwnershipCase{"NoLink", 1, std::nullopt, "", std::nullopt, nullptr, true, 1, std::nullopt, nullptr},
        OwnershipCase{"NothingInThePlan", 0, 1, "Bridge.mpp", std::nullopt, nullptr, true, 0, 1, nullptr},
        OwnershipCase{"NothingInThePlanTheErpSaysProject", 0, 2, "Bridge.mpp", std::nullopt, nullptr, true, 0,
                      2, nullptr},
        OwnershipCase{"ALinkRecordingNothing", 2, 0, "Bridge.mpp", std::nullopt, nullptr, true, 2, 0,
                      nullptr},
        OwnershipCase{"AnotherPlanFile", 1, 1, "Other.mpp", std::nullopt,
                      "The Current Project is not linked to Kova. The connection is made with Other.mpp", false,
                      1, 1, nullptr},
        // A link naming no plan file is not this plan's either, and the refusal says what Kova holds.
        OwnershipCase{"ALinkNamingNoFile", 1, 1, "", std::nullopt,
                      "The Current Project is not linked to Kova. The connection is made with no plan file: "
                      "Kova's External Schedule link to project BRIDGE, plan MAIN, charge element BR names none.",
                      false, 1, 1, nullptr},
        OwnershipCase{"ALinkNamingBlanks", 1, 1, "   ", std::nullopt,
                      "The Current Project is not linked to Kova. The connection is made with no plan file: "
                      "Kova's External Schedule link to project BRIDGE, plan MAIN, charge element BR names none.",
                      false, 1, 1, nullptr},
        // This plan file's link with an ownership outside 0 to 4 is damaged: named in the box and the log,
        // never taken as another plan's link (-1) nor as a valid one.
        OwnershipCase{"OwnLinkOwnershipMinusOne", 1, -1, "Bridge.mpp", std::nullopt, kDamagedMinusOne, false, 1,
                      -1, kDamagedMinusOne},
        OwnershipCase{"OwnLinkOwnershipSeven", 1, 7, "Bridge.mpp", std::nullopt, kDamagedSeven, false, 1, 7,
                      kDamagedSeven},
        OwnershipCase{"NothingInThePlanOwnLinkOwnershipSeven", 0, 7, "Bridge.mpp", std::nullopt, kDamagedSeven,
                      false, 0, 7, kDamagedSeven},
        // A pending transfer is not written into another plan file's link nor into a damaged one: nothing
        // is asked, and both sides stay as they were.
        OwnershipCase{"PendingToKovaAnotherPlanFile", 3, 2, "Other.mpp", std::nullopt,
                      "The Current Project is not linked to Kova. The connection is made with Other.mpp", false,
                      3, 2, nullptr},
        OwnershipCase{"PendingToProjectDamagedLink", 4, 7, "Bridge.mpp", std::nullopt, kDamagedSeven, false, 4, 7,
                      kDamagedSeven},
        // The ERP has no link to take the transfer: the run goes on, the transfer stays pending.
        OwnershipCase{"ConfirmedButRefusedByTheERP", 4, std::nullopt, "", vbYes, nullptr, true, 4,
                      std::nullopt, "   The Ownership Information could not be updated in Kova."}),
    [](const ::testing::TestParamInfo<OwnershipCase>& info) { return std::string(info.param.name); });

// What the next command finishes of a transfer an earlier run asked for (to the plan: 2), by what the
// journal holds, what the plan was saved with and what the ERP's link holds now.
struct FinishCase {
    const char* name;
    bool answered;   // the journal holds the ERP's answer
    int32_t plan;    // the ownership the plan was saved with
    int32_t link;    // the ERP link's ownership now
    int32_t planAfter;
    const char* logPart; // a part of the log's line, or nullptr for no line
    bool saved;          // the plan's file held `from` when the run asked (the intent's mark)
};

class FinishOwnershipTest : public test::StructureFixture, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(FinishOwnershipTest, ALaterChoiceWinsAndAnUnansweredTransferIsAskedOfTheErp) {
    const FinishCase& c = GetParam();
    Plan().CustomDocumentProperties().Item("OwnershipChBSAndBudgQty").SetValue(Variant(c.plan));
    erp.Open()->Run("INSERT INTO external_schedule_link(project_id, plan_id, ce_id, ownership, external_schedule) "
                    "VALUES ('BRIDGE', 'MAIN', 'BR', ?, 'Bridge.mpp')",
                    {c.link});
    std::vector<JournalRecord> records{JournalRecord(kJournalOwnership)
                                           .Set("project", "BRIDGE")
                                           .Set("plan", "MAIN")
                                           .Set("node", "BR")
                                           .Set("file", "Bridge.mpp")
                                           .Set("from", 4)
                                           .Set("to", 2)};
    if (c.saved) records[0].Set("saved", 1);
    if (c.answered) records.push_back(JournalRecord(kJournalOwnershipSet).Set("to", 2));
    FinishOwnershipRecords(records);
    EXPECT_EQ(platform::automation::CLng(Plan().CustomDocumentProperties().Item("OwnershipChBSAndBudgQty").Value()),
              c.planAfter);
    const std::string log = LogText();
    if (c.logPart) EXPECT_THAT(log, HasSubstr(c.logPart));
    else EXPECT_EQ(log, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FinishOwnershipTest,
    ::testing::Values(
        FinishCase{"TakenAndNotSaved", true, 1, 2, 2, "transferred to MsProject, recovered from a run of this plan", false},
        FinishCase{"TakenWithoutAnswer", false, 1, 2, 2, "transferred to MsProject, recovered from a run of this plan", false},
        FinishCase{"SavedWithIt", true, 2, 2, 2, nullptr, false},
        FinishCase{"AskedAgain", true, 4, 2, 4, nullptr, false},
        FinishCase{"WayBackChosenSince", true, 3, 2, 3,
                   "was taken by Kova, and the plan was saved since asking for the transfer back to Kova: that "
                   "later choice stands.", false},
        FinishCase{"NeverTaken", false, 1, 1, 1,
                   "to MsProject asked by a run of this plan that was not saved has no answer from Kova, and Kova "
                   "holds the ownership of Kova: Kova did not take it. The plan keeps the ownership of Kova", false},
        // Kova took it and holds another ownership now (an ERP user, or another plan file's link of the
        // same name connected since): the plan records what Kova answered, as the whole run left it, and
        // the next synchronization finds the two apart instead of taking up that link.
        FinishCase{"TakenThenChangedInKova", true, 1, 1, 2,
                   "was taken by Kova, and the plan now records it, as the whole run left it; Kova holds the "
                   "ownership of Kova now, changed since by an ERP user or by another plan file of the same name "
                   "connected since.", false},
        // A damaged ownership in Kova is named as such, never as an owner.
        FinishCase{"TakenThenDamagedInKova", true, 1, 7, 2,
                   "Kova holds the ownership of no one it knows (its link's ownership 7 is damaged) now", false},
        FinishCase{"NeverTakenLinkDamaged", false, 1, 9, 1,
                   "has no answer from Kova, and Kova holds the ownership of no one it knows (its link's ownership 9 "
                   "is damaged): Kova did not take it.", false},
        FinishCase{"TakenThenChangedInKovaPlanAskedAgain", true, 4, 1, 2, "the plan now records it", false},
        FinishCase{"TakenThenChangedInKovaWayBackChosenSince", true, 3, 1, 3, nullptr, false},
        // The plan was saved asking for the transfer (4) when the run asked, and with the ownership of Kova
        // since: that later choice wins. Where Kova took the run's transfer, the plan asks for the transfer
        // to Kova, which the synchronization confirms and carries out; where Kova holds Kova, both agree.
        FinishCase{"KovaChosenSinceTaken", true, 1, 2, 3,
                   "to MsProject asked by a run of this plan that was not saved was taken by Kova; the plan was "
                   "saved since with the ownership of Kova, and that later choice stands: Kova holds the ownership "
                   "of MsProject, so the plan asks for the transfer to Kova, which the synchronization carries out "
                   "once it is confirmed.",
                   true},
        FinishCase{"KovaChosenSinceTakenWithoutAnswer", false, 1, 2, 3, "so the plan asks for the transfer to Kova", true},
        FinishCase{"KovaChosenSinceKovaHoldsIt", true, 1, 1, 1,
                   "is not what Kova holds; the plan was saved since with the ownership of Kova, and that later "
                   "choice stands: Kova holds it too.",
                   true},
        FinishCase{"KovaChosenSinceNeverTaken", false, 1, 1, 1, "that later choice stands: Kova holds it too.", true},
        // The plan was saved asking for the transfer (4) when the run asked, and holds just that: the
        // run's own request, not one made again. Where Kova took it the plan records it, as the whole run
        // left it, so that Connection Details offers the way back from there; where Kova never took it
        // the plan still asks, and the log says so.
        FinishCase{"AskedByTheRunTaken", true, 4, 2, 2,
                   "transferred to MsProject, recovered from a run of this plan that was not saved: Kova had "
                   "taken it, and the plan now records it too.",
                   true},
        FinishCase{"AskedByTheRunTakenWithoutAnswer", false, 4, 2, 2,
                   "Kova had taken it, and the plan now records it too.", true},
        FinishCase{"AskedByTheRunTakenThenChangedInKova", true, 4, 1, 2,
                   "was taken by Kova, and the plan now records it, as the whole run left it; Kova holds the "
                   "ownership of Kova now",
                   true},
        FinishCase{"AskedByTheRunNeverTaken", false, 4, 1, 4,
                   "has no answer from Kova, and Kova holds the ownership of Kova: Kova did not take it. The plan "
                   "still asks for it, and the synchronization carries it out once it is confirmed.",
                   true}),
    [](const ::testing::TestParamInfo<FinishCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace Grantry
