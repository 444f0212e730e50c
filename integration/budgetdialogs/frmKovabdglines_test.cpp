// The budget-line dialog on a small plan: a work package with a linked material line and a linked
// labour line, an empty work package, and one with a single line made in the plan.
#include "integration/budgetdialogs/frmKovabdglines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "integration/budgetdialogs/BudgetDialogSupport.h"
#include "integration/budgetdialogs/BudgetDialogTestSupport.h"
#include "integration/core/BudgetLineDetailsCommand.h"
#include "integration/core/CommandFrame.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptedUser.h"
#include "platform/os/Locale.h"
#include "platform/os/Registry.h"

namespace Grantry {
namespace {

using namespace platform::forms;
using platform::automation::Err;
namespace st = steps;
namespace msp = platform::msproject;

// Builds the path the scripted steps use to address one of the dialog's controls; for example
// T("cmdOK") gives "frmKovabdglines.cmdOK".
std::string T(const char* control) {
    return std::string("frmKovabdglines.") + control;
}

using test::Sight;
using WatchingUser = test::WatchingUser<frmKovabdglines>;

// Builds the plan the tests run on, in row order: Bridge at level 1, Deck with Steel bolts and
// Welding at level 3, then Piers, then Spans with Concrete at level 3. It also creates the
// resources, the labour file and the plan properties.
class BudgetLineDialog : public test::BudgetDialogFixture {
protected:
    void SetUp() override {
        BudgetDialogFixture::SetUp();
        // The row order matters: several tests compare the whole outline, and Deck's last
        // descendant decides where a new subtask goes.
        bridge = Charge("Bridge", 1, "BR", "Project Cost Account");
        deck = Charge("Deck", 2, "BR.10", "Work Package");
        // The last argument is the field the tests read back as Text8: "3" on the two linked lines
        // here, "2" on Concrete, the line made in the plan.
        bolts = Line("Steel bolts", 3, "1", "MAT.M100", "3");
        bolts.SetText4("1234");
        bolts.SetText6("12");
        bolts.SetText7("PCS");
        // Text20 joins the work package code, the cost type code and Text4, so that "BR.10", "1"
        // and "1234" give "BR.10_1_1234"; later tests expect the same pattern from the dialog, for
        // example "BR.20_1_7".
        bolts.SetText20("BR.10_1_1234");
        welding = Line("Welding", 3, "2", "LAB.W01", "3");
        welding.SetText4("8");
        welding.SetText6("16");
        piers = Charge("Piers", 2, "BR.20", "Work Package");
        spans = Charge("Spans", 2, "BR.30", "Work Package");
        concrete = Line("Concrete", 3, "1", "MAT.M200", "2");
        concrete.SetText6("4");
        concrete.SetText7("M3");

        // Each resource takes a name, a code, a description and a unit; the MAT and EQP resources
        // fill the cost object list, and the EMP and TRG resources fill the employee list.
        Resource("MAT.M100 Steel bolts", "MAT.M100", "Steel bolts", "PCS");
        Resource("MAT.M200 Concrete", "MAT.M200", "Concrete", "M3");
        Resource("EQP.CR20 Crane", "EQP.CR20", "Crane", "H");
        anna = Resource("EMP.E100 Anna Berg", "EMP.E100", "Anna Berg", "");
        Resource("EMP.E200 Ole Dahl", "EMP.E200", "Ole Dahl", "");
        Resource("TRG.T20 Welders", "TRG.T20", "Welders", "");
        // Anna's assignment makes her Welding's employee, which the dialog shows in cmbEmpTrg.
        welding.Assignments().Add(anna.Id(), 1.0);
        // The records become cost objects as "LAB." plus the optional first field and the code:
        // "W01" gives "LAB.W01 Welding", "P1" and "W02" give "LAB.P1.W02 Rigging". The codeless
        // record is skipped.
        WriteLaborFile({{"", "W01", "Welding", "H"}, {"", "", "Nothing", ""}, {"P1", "W02", "Rigging", "H"}});
        // With ownership 2 the plan owns the quantities; the ownership tests show that 2 and 4
        // behave alike, and so do 1 and 3.
        SetProperty("OwnershipChBSAndBudgQty", 2);
        // Material lines are proposed as subtasks and labour lines as assignments, unless a test
        // changes these properties.
        SetProperty("KovaMatBudgLnAsSubTask", true);
        SetProperty("KovaLabBudgLnAsSubTask", false);
        InstallBudgetLineDialog();
        // Any automation error raised while the plan was built stops the test before a dialog
        // opens.
        ASSERT_EQ(Err().Number, 0) << Err().Description;
    }
    // Opens the dialog on `task` as the command does, and lets `user` work it.
    void Open(const msp::Task& task, WatchingUser& user, const std::string& tag = "") {
        // The dialog works on the selected row of the Gantt view, so the view is applied and the
        // task's row selected before the dialog is shown, as the command does.
        app->ViewApply(kKovaGanttView, true);
        app->SelectRow(task.Id(), false);
        ASSERT_EQ(Err().Number, 0) << Err().Description;
        // Each step the scripted user cannot carry out is reported as a test failure and does not
        // throw.
        user.OnFailure([](const std::string& message) { ADD_FAILURE() << message; });
        {
            // While `on` lives, the modal dialog and its message boxes are driven by `user`. The
            // script must be used up before the scope ends.
            ScopedUser on(user);
            ShowBudgetLineDialog(tag);
            EXPECT_TRUE(user.Finish());
        }
        // Every script ends by closing the dialog, so a form still loaded here means a step left
        // it open.
        EXPECT_FALSE(IsFormLoaded<frmKovabdglines>());
        // sights[0] is the dialog as it opened. Each later form step adds one sight, taken before
        // that step runs, so answered message boxes add none.
        ASSERT_FALSE(user.sights.empty());
    }
    msp::Task bridge, deck, bolts, welding, piers, spans, concrete;
    msp::Resource anna;
};

// Piers has no lines, so with the new-line tag the dialog opens to create one. Both settings of
// the material property are tried, and Cancel must leave Piers unchanged.
TEST_F(BudgetLineDialog, AChargeElementWithoutLinesOpensAsANewMaterialLine) {
    for (bool materialAsSubTask : {true, false}) {
        SetProperty("KovaMatBudgLnAsSubTask", materialAsSubTask);
        WatchingUser user({st::Click(T("cmdCancel"))});
        Open(piers, user, kNewBudgetLineTaskTag);
        const Sight& s = user.sights[0];
        EXPECT_EQ(s.text.at("txtLinkedCE"), "BR.20");
        EXPECT_EQ(s.text.at("cmbLnkType"), "Create");
        EXPECT_EQ(s.text.at("cmbCostType"), "Material");
        EXPECT_THAT(s.list.at("cmbCostObj"), ::testing::ElementsAre("MAT.M100 Steel bolts", "MAT.M200 Concrete"));
        EXPECT_FALSE(s.enabled.at("cmdMore"));
        EXPECT_FALSE(s.enabled.at("cmdOK")); // no cost object yet
        EXPECT_TRUE(s.enabled.at("txtBudgetQuantity"));
        EXPECT_FALSE(s.enabled.at("cmbEmpTrg"));
        EXPECT_EQ(s.option.at("optSubtask"), materialAsSubTask);
        EXPECT_EQ(s.option.at("optResAssgnt"), !materialAsSubTask);
    }
    EXPECT_EQ(piers.OutlineChildren().Count(), 0);
    EXPECT_EQ(piers.Assignments().Count(), 0);
}

// A new line proposes the form the plan places its cost type in: each cost type's own property decides.
TEST_F(BudgetLineDialog, ANewLineProposesTheFormOfItsCostType) {
    // Each pass sets only the chosen cost type's property to true. The subtask option can then
    // come only from that type's own property and not from another type's.
    const char* const properties[] = {"KovaMatBudgLnAsSubTask", "KovaLabBudgLnAsSubTask", "KovaEqpBudgLnAsSubTask",
                                      "KovaSubBudgLnAsSubTask", "KovaSunBudgLnAsSubTask"};
    const char* const costTypes[] = {"Material", "Labor", "Equipment", "Subcontracting", "Sundry"};
    for (int type = 0; type < 5; ++type) {
        SCOPED_TRACE(costTypes[type]);
        for (int i = 0; i < 5; ++i) SetProperty(properties[i], i == type);
        // The cost type is picked by hand because the dialog always opens on Material.
        WatchingUser user({st::Pick(T("cmbCostType"), costTypes[type]), st::Click(T("cmdCancel"))});
        Open(piers, user, kNewBudgetLineTaskTag);
        ASSERT_EQ(user.sights.size(), 2u);
        EXPECT_EQ(user.sights[1].text.at("cmbCostType"), costTypes[type]);
        EXPECT_TRUE(user.sights[1].option.at("optSubtask"));
        EXPECT_FALSE(user.sights[1].option.at("optResAssgnt"));
    }
}

// The cases run in order on the same plan and are not undone. By the last case, Spans holds the
// Inspection subtask and also the budget-line assignment.
TEST_F(BudgetLineDialog, MoreIsEnabledOnlyWithTwoLinesUnderTheChargeElement) {
    // Deck has two lines; Spans one, then also an ordinary subtask, then a budget-line assignment.
    struct Case {
        std::function<void()> arrange;
        msp::Task* line;
        bool enabled;
    };
    msp::Task cableDrum;
    // Deck has two lines, so both of its lines enable More. Concrete is alone under Spans. An
    // ordinary subtask does not count as a line, but an assignment with Text8 "2" does.
    const Case cases[] = {
        {[] {}, &bolts, true},
        {[] {}, &welding, true},
        {[] {}, &concrete, false},
        {[&] { AddTask("Inspection", 3); }, &concrete, false},
        {[&] {
             // Zero units: the assignment counts only through its Text8 marking, not through any
             // quantity.
             msp::Assignment a = spans.Assignments().Add(anna.Id(), 0.0);
             a.SetText8("2");
         },
         &concrete, true},
    };
    for (const Case& c : cases) {
        c.arrange();
        WatchingUser user({st::Click(T("cmdCancel"))});
        Open(*c.line, user);
        EXPECT_EQ(user.sights[0].enabled.at("cmdMore"), c.enabled) << c.line->Name();
    }
}

// With no browser set, More leaves the dialog open, so Cancel still finds it. Once a browser is
// set, More alone must close the dialog and then call the browser exactly once.
TEST_F(BudgetLineDialog, MoreDoesNothingUntilABrowserIsPluggedInThenReplacesTheDialog) {
    WatchingUser user({st::Click(T("cmdMore")), st::Click(T("cmdCancel"))});
    Open(bolts, user);
    EXPECT_EQ(user.sights.size(), 2u); // the dialog stayed

    int browsed = 0;
    // The browser checks that the dialog is already unloaded when it runs, so More must close the
    // dialog first.
    ShowBudgetLineBrowser = [&] {
        EXPECT_FALSE(IsFormLoaded<frmKovabdglines>());
        ++browsed;
    };
    WatchingUser second({st::Click(T("cmdMore"))});
    Open(bolts, second);
    EXPECT_EQ(browsed, 1);
}

// Picking "Link Exists" by hand is answered with a message. The combo goes back to "Create", and
// the combos stay enabled.
TEST_F(BudgetLineDialog, LinkExistsCannotBeChosenByHand) {
    WatchingUser user({st::Pick(T("cmbLnkType"), "Link Exists"),
                       st::Answer(vbOK, "This Value can not be set manually"), st::Click(T("cmdCancel"))});
    Open(piers, user, kNewBudgetLineTaskTag);
    ASSERT_EQ(user.sights.size(), 2u);
    EXPECT_EQ(user.sights[1].text.at("cmbLnkType"), "Create");
    EXPECT_TRUE(user.sights[1].enabled.at("cmbLnkType"));
    EXPECT_TRUE(user.sights[1].enabled.at("cmbCostObj"));
    // Boxes lists each message box as its title, a colon and its text.
    EXPECT_EQ(Boxes(user)[0], std::string(kMessageTitle) + ": This Value can not be set manually");
}

// Each case names an ownership value, a line, and whether the quantity, the cost object and the
// employee may be edited. The link type and the cost type of a linked line are always locked.
TEST_F(BudgetLineDialog, OwnershipDecidesWhatALinkedLineLetsTheUserChange) {
    struct Case {
        int32_t ownership;
        msp::Task* line;
        bool quantity, costObject, employee;
    };
    const Case cases[] = {
        {2, &bolts, true, false, false},  {4, &bolts, true, false, false},
        {1, &bolts, false, true, false},  {3, &bolts, false, true, false},
        {1, &welding, false, true, true}, {2, &welding, false, false, true},
    };
    for (const Case& c : cases) {
        // The property is set in every pass because the fixture keeps its value from the previous
        // case.
        SetProperty("OwnershipChBSAndBudgQty", c.ownership);
        WatchingUser user({st::Click(T("cmdCancel"))});
        Open(*c.line, user);
        const Sight& s = user.sights[0];
        const std::string what = c.line->Name() + " ownership " + std::to_string(c.ownership);
        EXPECT_EQ(s.text.at("cmbLnkType"), "Link Exists") << what;
        EXPECT_FALSE(s.enabled.at("cmbLnkType")) << what;
        EXPECT_FALSE(s.enabled.at("cmbCostType")) << what;
        EXPECT_EQ(s.enabled.at("txtBudgetQuantity"), c.quantity) << what;
        EXPECT_EQ(s.enabled.at("cmbCostObj"), c.costObject) << what;
        EXPECT_EQ(s.enabled.at("cmbEmpTrg"), c.employee) << what;
        EXPECT_TRUE(s.option.at("optSubtask")) << what;
    }
}

// Welding's stored fields come back in the controls: Text4 "8" as the budget line and Text6 "16"
// as the quantity. Cost type code "2" shows as Labor. The code "LAB.W01" is shown together with
// its description from the labour file.
TEST_F(BudgetLineDialog, ALinkedLineShowsWhatThePlanHolds) {
    WatchingUser user({st::Click(T("cmdCancel"))});
    Open(welding, user);
    const Sight& s = user.sights[0];
    EXPECT_EQ(s.text.at("txtLinkedCE"), "BR.10");
    EXPECT_EQ(s.text.at("txtBudgetLine"), "8");
    EXPECT_EQ(s.text.at("cmbCostType"), "Labor");
    EXPECT_EQ(s.text.at("cmbCostObj"), "LAB.W01 Welding");
    EXPECT_EQ(s.text.at("txtBudgetQuantity"), "16");
    EXPECT_EQ(s.text.at("cmbEmpTrg"), "EMP.E100 Anna Berg");
    // The record without a code is left out of the list.
    EXPECT_THAT(s.list.at("cmbCostObj"), ::testing::ElementsAre("LAB.W01 Welding", "LAB.P1.W02 Rigging"));
    EXPECT_THAT(s.list.at("cmbEmpTrg"),
                ::testing::ElementsAre("EMP.E100 Anna Berg", "EMP.E200 Ole Dahl", "TRG.T20 Welders"));
}

TEST_F(BudgetLineDialog, TheQuantityTakesOnlyDigitsSignAndPoint) {
    // Every character other than a digit, "-" or "." is dropped as it is typed. So "x7,5 kg" keeps
    // only "7" and "5", and the comma goes too.
    const std::pair<std::string, std::string> cases[] = {{"12a", "12"}, {"-1.5", "-1.5"}, {"x7,5 kg", "75"}};
    for (const auto& [typed, kept] : cases) {
        WatchingUser user({st::Type(T("txtBudgetQuantity"), typed), st::Click(T("cmdCancel"))});
        Open(piers, user, kNewBudgetLineTaskTag);
        EXPECT_EQ(user.sights[1].text.at("txtBudgetQuantity"), kept) << typed;
    }
    // Key 8 is backspace. It passes the filter, so "123" becomes "12"; sights[2] is taken after
    // the key press.
    WatchingUser user({st::Type(T("txtBudgetQuantity"), "123"), st::PressKey(T("txtBudgetQuantity"), 8),
                       st::Click(T("cmdCancel"))});
    Open(piers, user, kNewBudgetLineTaskTag);
    EXPECT_EQ(user.sights[2].text.at("txtBudgetQuantity"), "12");
}

// With no cost objects for Labor, the employee list still holds all three EMP and TRG resources.
// The quantity box is disabled for a labour line.
TEST_F(BudgetLineDialog, ALabourFileThatBeginsWithItsEndRecordGivesNoCostObjects) {
    WriteLaborFile({});
    WatchingUser user({st::Pick(T("cmbCostType"), "Labor"), st::Click(T("cmdCancel"))});
    Open(piers, user, kNewBudgetLineTaskTag);
    EXPECT_TRUE(user.sights[1].list["cmbCostObj"].empty());
    EXPECT_EQ(user.sights[1].list.at("cmbEmpTrg").size(), 3u);
    EXPECT_TRUE(user.sights[1].enabled.at("cmbEmpTrg"));
    EXPECT_FALSE(user.sights[1].enabled.at("txtBudgetQuantity"));
}

// A damaged labour file lists only its whole records and says which file is damaged.
TEST_F(BudgetLineDialog, ADamagedLabourFileListsNoJunkAndIsNamed) {
    // The damaged record gives one message that names the file and the record. The list then
    // equals the undamaged file's list, and Rigging can still be picked.
    DamageRecord(GetLcoFilePath(), LaborCostObjectRecord::kLength, 2);
    WatchingUser user({st::Pick(T("cmbCostType"), "Labor"),
                       st::Answer(vbOK, "The file " + GetLcoFilePath() +
                                            " is damaged: record 2 is not text. Its damaged records are left out; "
                                            "synchronize the master data to write it again."),
                       st::Pick(T("cmbCostObj"), "LAB.P1.W02 Rigging"), st::Click(T("cmdCancel"))});
    Open(piers, user, kNewBudgetLineTaskTag);
    EXPECT_THAT(user.sights.back().list.at("cmbCostObj"),
                ::testing::ElementsAre("LAB.W01 Welding", "LAB.P1.W02 Rigging"));
}

// sights[1] comes after Concrete is picked, sights[2] after Material is picked again, and
// sights[3] after the switch to Equipment.
TEST_F(BudgetLineDialog, ChoosingTheSameCostTypeAgainKeepsTheList) {
    WatchingUser user({st::Pick(T("cmbCostObj"), "MAT.M200 Concrete"), st::Pick(T("cmbCostType"), "Material"),
                       st::Pick(T("cmbCostType"), "Equipment"), st::Click(T("cmdCancel"))});
    Open(piers, user, kNewBudgetLineTaskTag);
    ASSERT_EQ(user.sights.size(), 4u);
    EXPECT_EQ(user.sights[1].text.at("txtBudgetUnit"), "M3");
    // The same type again: the chosen cost object stays, only quantity and unit are emptied.
    EXPECT_EQ(user.sights[2].text.at("cmbCostObj"), "MAT.M200 Concrete");
    EXPECT_EQ(user.sights[2].text.at("txtBudgetUnit"), "");
    // A different cost type empties the chosen cost object and reloads the list with that type's
    // resources, here only the crane. The quantity box is disabled for equipment.
    EXPECT_EQ(user.sights[3].text.at("cmbCostObj"), "");
    EXPECT_THAT(user.sights[3].list.at("cmbCostObj"), ::testing::ElementsAre("EQP.CR20 Crane"));
    EXPECT_FALSE(user.sights[3].enabled.at("txtBudgetQuantity"));
}

TEST_F(BudgetLineDialog, AcceptingRefusesWhatCannotMakeALine) {
    // This message appears each time the focus leaves a cost object box that holds text not in its
    // list.
    const Step invalid = st::Answer(vbOK, "Please Select a Valid Cost Object.");
    struct Case {
        int32_t ownership;
        std::vector<Step> input;
        const char* message;
        std::vector<Step> after; // the focus went back to the box named
    };
    // Each case is run as: its input, OK, the expected refusal, Cancel, and then the `after`
    // steps. No case may add a subtask or an assignment to Piers.
    const Case cases[] = {
        // A typed cost object is not one of the list, whoever owns the quantities.
        {2, {st::Type(T("cmbCostObj"), "MAT.M999 Gold"), st::Type(T("txtBudgetQuantity"), "3"), invalid},
         "Please select a Cost Object for creating a Kova budget line", {invalid}},
        {1, {st::Type(T("cmbCostObj"), "MAT.M999 Gold"), st::Type(T("txtBudgetQuantity"), "3"), invalid},
         "Please select a Cost Object for creating a Kova budget line", {invalid}},
        {2, {st::Pick(T("cmbCostObj"), "MAT.M100 Steel bolts")},
         "Please enter a quantity for creating the Kova budget line", {}},
    };
    for (const Case& c : cases) {
        SetProperty("OwnershipChBSAndBudgQty", c.ownership);
        std::vector<Step> steps = c.input;
        steps.push_back(st::Click(T("cmdOK")));
        steps.push_back(st::Answer(vbOK, c.message));
        steps.push_back(st::Click(T("cmdCancel")));
        steps.insert(steps.end(), c.after.begin(), c.after.end());
        WatchingUser user(steps);
        Open(piers, user, kNewBudgetLineTaskTag);
        EXPECT_THAT(Boxes(user), ::testing::Contains(std::string(kMessageTitle) + ": " + c.message));
        EXPECT_EQ(piers.OutlineChildren().Count(), 0);
        EXPECT_EQ(piers.Assignments().Count(), 0);
    }
}

// Picking a cost object looks through the plan's resources. Afterwards the row the dialog opened
// on must be active again, in the Gantt view, both for a linked line and for a new line.
TEST_F(BudgetLineDialog, TheLineTheDialogOpenedOnIsTheActiveRowAgainAfterALookUp) {
    SetProperty("OwnershipChBSAndBudgQty", 1); // the linked line's cost object can be changed
    for (msp::Task* opened : {&bolts, &piers}) {
        WatchingUser user({st::Pick(T("cmbCostObj"), "MAT.M200 Concrete"), st::Click(T("cmdCancel"))});
        Open(*opened, user, opened == &piers ? kNewBudgetLineTaskTag : "");
        EXPECT_EQ(app->ActiveCell().Task(), *opened) << opened->Name();
        EXPECT_EQ(Plan().CurrentView(), kKovaGanttView);
    }
}

TEST_F(BudgetLineDialog, AQuantityThatIsNoNumberTheErpCanHoldIsRefused) {
    // Each of these strings passes the typing filter, so it is refused only on OK. This holds both
    // for a subtask and for an assignment, and nothing may be added.
    for (const std::string& typed : {std::string("-"), std::string("1.2.3"), std::string("--5"), std::string("."),
                                     std::string("-1000000000000000"), std::string(400, '9')}) {
        // Only the first ten characters go into the trace, so the 400-digit case stays readable.
        SCOPED_TRACE(typed.substr(0, 10));
        for (bool asSubtask : {true, false}) {
            WatchingUser user({st::Pick(T("cmbCostObj"), "MAT.M100 Steel bolts"),
                               st::Type(T("txtBudgetQuantity"), typed),
                               st::Choose(T(asSubtask ? "optSubtask" : "optResAssgnt")), st::Click(T("cmdOK")),
                               st::Answer(vbOK, kInvalidQuantityMessage), st::Click(T("cmdCancel"))});
            Open(piers, user, kNewBudgetLineTaskTag);
            EXPECT_EQ(piers.OutlineChildren().Count(), 0);
            EXPECT_EQ(piers.Assignments().Count(), 0);
        }
    }
}

// A negative quantity is kept exactly as typed in Text6. The new subtask is marked "2" in Text8.
TEST_F(BudgetLineDialog, ANegativeQuantityIsStored) {
    for (const auto& [typed, stored] : {std::pair<std::string, std::string>{"-5", "-5"}, {"-0.25", "-0.25"}}) {
        SCOPED_TRACE(typed);
        WatchingUser user({st::Pick(T("cmbCostObj"), "MAT.M100 Steel bolts"), st::Type(T("txtBudgetQuantity"), typed),
                           st::Choose(T("optSubtask")), st::Click(T("cmdOK"))});
        Open(piers, user, kNewBudgetLineTaskTag);
        EXPECT_TRUE(Boxes(user).empty());
        ASSERT_EQ(piers.OutlineChildren().Count(), 1);
        msp::Task line = piers.OutlineChildren().Item(1);
        EXPECT_EQ(line.Text(6), stored);
        EXPECT_EQ(line.Text(8), "2");
        // The line is deleted so that the next pass again finds exactly one child under Piers.
        line.Delete();
    }
}

TEST_F(BudgetLineDialog, AQuantityIsReadWithEitherSeparatorAndStoredInTheUsersForm) {
    // The user's decimal separator is set to a comma. Input with either "." or "," must then be
    // read as the same number.
    ASSERT_TRUE(platform::os::RegistrySetString(platform::os::HKEY_CURRENT_USER, platform::os::kInternationalKey,
                                                "sDecimal", ","));
    for (const auto& [typed, value] : {std::pair<std::string, double>{"7.5", 7.5}, {"12,5", 12.5}}) {
        SCOPED_TRACE(typed);
        WatchingUser user({st::Pick(T("cmbCostObj"), "MAT.M100 Steel bolts"), st::Type(T("txtBudgetQuantity"), typed),
                           st::Choose(T("optResAssgnt")), st::Click(T("cmdOK"))});
        Open(piers, user, kNewBudgetLineTaskTag);
        ASSERT_EQ(piers.Assignments().Count(), 1);
        msp::Assignment a = piers.Assignments().Item(1);
        EXPECT_DOUBLE_EQ(a.Units(), value);
        // The stored text uses the user's comma: "7.5" gives "7" plus ",5", which is "7,5", and
        // "12,5" stays "12,5". The assignment's units hold the numeric value.
        EXPECT_EQ(a.Text6(), typed.substr(0, typed.size() - 2) + ",5");
        a.Delete();
    }
}

// ---- storing -------------------------------------------------------------------------------------

TEST_F(BudgetLineDialog, ANewSubtaskGoesAfterTheLastDescendantOneLevelBelow) {
    // Railing sits one level below Welding, so Deck's last descendant is now Railing and not
    // Welding.
    msp::Task railing = Plan().Tasks().Add("Railing", welding.Id() + 1); // below Welding: Deck's last descendant
    railing.SetOutlineLevel(4);
    WatchingUser user({st::Pick(T("cmbCostObj"), "MAT.M200 Concrete"), st::Type(T("txtBudgetQuantity"), "7.5"),
                       st::Choose(T("optSubtask")), st::Click(T("cmdOK"))});
    Open(deck, user, kNewBudgetLineTaskTag);
    // The new Concrete line follows Railing, one level below Deck at level 3, and comes before
    // Piers.
    EXPECT_EQ(Outline(), "Bridge:1 Deck:2 Steel bolts:3 Welding:3 Railing:4 Concrete:3 Piers:2 Spans:2 Concrete:3");
    msp::Task added = Plan().Tasks().Item(railing.Id() + 1);
    // The new line has cost type "1" and code "MAT.M200". It has no line number, quantity 7.5 and
    // unit M3. Text8 is "2" and Text20 is empty.
    EXPECT_EQ(Fields(added), "Concrete|1|MAT.M200||7.5|M3|2||3|");
    EXPECT_EQ(deck.Assignments().Count(), 0);
}

// The labour subtask has no quantity or unit. It carries the chosen employee in its last field.
TEST_F(BudgetLineDialog, ANewLabourSubtaskGetsItsEmployee) {
    WatchingUser user({st::Pick(T("cmbCostType"), "Labor"), st::Pick(T("cmbCostObj"), "LAB.P1.W02 Rigging"),
                       st::Pick(T("cmbEmpTrg"), "EMP.E200 Ole Dahl"), st::Choose(T("optSubtask")),
                       st::Click(T("cmdOK"))});
    Open(piers, user, kNewBudgetLineTaskTag);
    ASSERT_EQ(piers.OutlineChildren().Count(), 1);
    // The file's blank record does not shift the lookup: the second entry is the third record.
    EXPECT_EQ(Fields(piers.OutlineChildren().Item(1)), "Rigging|2|LAB.P1.W02||||2||3|EMP.E200 Ole Dahl");
}

TEST_F(BudgetLineDialog, TheEmployeeIsTheResourceOfExactlyItsName) {
    // A resource whose name contains the chosen one comes first in the plan.
    Resource("EMP.E1 Annabel", "EMP.E9", "Annabel", "");
    Resource("EMP.E1 Anna", "EMP.E1", "Anna", "");
    WatchingUser user({st::Pick(T("cmbCostType"), "Labor"), st::Pick(T("cmbCostObj"), "LAB.W01 Welding"),
                       st::Pick(T("cmbEmpTrg"), "EMP.E1 Anna"), st::Choose(T("optResAssgnt")), st::Click(T("cmdOK"))});
    Open(piers, user, kNewBudgetLineTaskTag);
    ASSERT_EQ(piers.Assignments().Count(), 1);
    msp::Assignment a = piers.Assignments().Item(1);
    EXPECT_EQ(a.ResourceName() + "|" + a.Text13(), "EMP.E1 Anna|EMP.E1");
}

TEST_F(BudgetLineDialog, AnEmployeeTypedThatThePlanLacksIsRefusedAndTheDialogStays) {
    // This message is expected each time the focus leaves the employee box with typed text not in
    // its list: on the option choice, on OK and on Cancel.
    const Step invalid = st::Answer(vbOK, "Please Select a Valid Employee/TradeGroup.");
    for (bool asSubtask : {true, false}) {
        SCOPED_TRACE(asSubtask ? "subtask" : "assignment");
        WatchingUser user({st::Pick(T("cmbCostType"), "Labor"), st::Pick(T("cmbCostObj"), "LAB.W01 Welding"),
                           st::Type(T("cmbEmpTrg"), "EMP.E100 Anna"), st::Choose(T(asSubtask ? "optSubtask" : "optResAssgnt")),
                           invalid, st::Click(T("cmdOK")), invalid, st::Click(T("cmdCancel")), invalid});
        Open(piers, user, kNewBudgetLineTaskTag);
        EXPECT_EQ(piers.OutlineChildren().Count(), 0);
        EXPECT_EQ(piers.Assignments().Count(), 0);
    }
}

// "Materials" is not in the cost type list. Leaving the box gives the invalid message, OK refuses
// for a missing cost type, and Cancel leaves the box once more.
TEST_F(BudgetLineDialog, ACostTypeTypedRatherThanPickedIsRefused) {
    const Step invalid = st::Answer(vbOK, "Please Select a Valid Cost Type.");
    WatchingUser user({st::Pick(T("cmbCostObj"), "MAT.M100 Steel bolts"), st::Type(T("txtBudgetQuantity"), "3"),
                       st::Type(T("cmbCostType"), "Materials"), st::Choose(T("optSubtask")), invalid,
                       st::Click(T("cmdOK")),
                       st::Answer(vbOK, "Please select a Cost Type for creating a Kova budget line"),
                       st::Click(T("cmdCancel")), invalid});
    Open(piers, user, kNewBudgetLineTaskTag);
    EXPECT_EQ(piers.OutlineChildren().Count(), 0);
    EXPECT_EQ(piers.Assignments().Count(), 0);
}

// Piers starts as a milestone. A material assignment makes it task type 2 and clears the
// milestone, and it is given one minute of work.
TEST_F(BudgetLineDialog, ANewMaterialAssignmentMakesTheTaskFixedWork) {
    piers.SetMilestone(true);
    WatchingUser user({st::Pick(T("cmbCostObj"), "MAT.M100 Steel bolts"), st::Type(T("txtBudgetQuantity"), "40"),
                       st::Choose(T("optResAssgnt")), st::Click(T("cmdOK"))});
    Open(piers, user, kNewBudgetLineTaskTag);
    EXPECT_EQ(piers.Type(), 2);
    EXPECT_FALSE(piers.Milestone());
    // A milestone has no work: the task is given a minute of it, so that it stays no milestone.
    EXPECT_DOUBLE_EQ(piers.Work(), 1);
    ASSERT_EQ(piers.Assignments().Count(), 1);
    msp::Assignment a = piers.Assignments().Item(1);
    EXPECT_EQ(a.ResourceName(), "MAT.M100 Steel bolts");
    EXPECT_DOUBLE_EQ(a.Units(), 40);
    // The assignment stores cost type "1", the code, the quantity "40", unit PCS, Text8 "2" and
    // the description "Steel bolts".
    EXPECT_EQ(a.Text2() + "|" + a.Text3() + "|" + a.Text6() + "|" + a.Text7() + "|" + a.Text8() + "|" + a.Text11(),
              "1|MAT.M100|40|PCS|2|Steel bolts");
    EXPECT_EQ(piers.OutlineChildren().Count(), 0);
}

// The labour property is false, so picking Labor switches the proposed form to an assignment. The
// resource assigned is the employee, and the cost object code is stored beside it in Text3.
TEST_F(BudgetLineDialog, ANewLabourAssignmentIsTheEmployeesWithTheCostObjectBeside) {
    SetProperty("KovaLabBudgLnAsSubTask", false);
    WatchingUser user({st::Pick(T("cmbCostType"), "Labor"), st::Pick(T("cmbCostObj"), "LAB.W01 Welding"),
                       st::Pick(T("cmbEmpTrg"), "EMP.E100 Anna Berg"), st::Click(T("cmdOK"))});
    Open(piers, user, kNewBudgetLineTaskTag);
    EXPECT_TRUE(user.sights[0].option.at("optSubtask")); // material first: its default
    EXPECT_TRUE(user.sights[1].option.at("optResAssgnt"));
    ASSERT_EQ(piers.Assignments().Count(), 1);
    msp::Assignment a = piers.Assignments().Item(1);
    EXPECT_EQ(a.ResourceName(), "EMP.E100 Anna Berg");
    EXPECT_DOUBLE_EQ(a.Work(), 240);
    EXPECT_EQ(a.Text2() + "|" + a.Text3() + "|" + a.Text8() + "|" + a.Text11() + "|" + a.Text13(),
              "2|LAB.W01|2|Welding|EMP.E100");
}

TEST_F(BudgetLineDialog, ChangingTheQuantityOfALinkedLineKeepsItsNumberAndName) {
    // A 60-character name checks that saving a linked line leaves its name as it was.
    const std::string longName(60, 'x');
    bolts.SetName(longName);
    WatchingUser user({st::Type(T("txtBudgetQuantity"), "15"), st::Click(T("cmdOK"))});
    Open(bolts, user);
    // Only the quantity changes to 15. Line number 1234, Text8 "3" and Text20 are kept.
    EXPECT_EQ(Fields(bolts), longName + "|1|MAT.M100|1234|15|PCS|3|BR.10_1_1234|3|");
}

TEST_F(BudgetLineDialog, UnderTheERPsOwnershipOnlyAChangedEmployeeIsStored) {
    // Ownership 1: the line belongs to the ERP, so the cost object may be edited in the dialog but
    // not stored.
    SetProperty("OwnershipChBSAndBudgQty", 1);
    // Another cost object alone is not stored: the ERP owns the line.
    WatchingUser unchanged({st::Pick(T("cmbCostObj"), "LAB.P1.W02 Rigging"),
                            st::Pick(T("cmbEmpTrg"), "EMP.E100 Anna Berg"), st::Click(T("cmdOK"))});
    Open(welding, unchanged);
    // With nothing changed yet, OK is disabled as the dialog opens.
    EXPECT_FALSE(unchanged.sights[0].enabled.at("cmdOK"));
    EXPECT_EQ(Fields(welding), "Welding|2|LAB.W01|8|16||3||3|EMP.E100 Anna Berg");

    // Only a changed employee is stored under this ownership; the cost object stays LAB.W01.
    WatchingUser user({st::Pick(T("cmbEmpTrg"), "TRG.T20 Welders"), st::Click(T("cmdOK"))});
    Open(welding, user);
    EXPECT_EQ(Fields(welding), "Welding|2|LAB.W01|8|16||3||3|TRG.T20 Welders");
}

TEST_F(BudgetLineDialog, NoLinkDetachesALineMadeInThePlan) {
    // Spans and Concrete both get an assignment of Anna. Only Concrete's assignment may go when
    // Concrete is detached.
    spans.Assignments().Add(anna.Id(), 1.0);
    concrete.Assignments().Add(anna.Id(), 1.0);
    concrete.SetText20("BR.30_1_");
    WatchingUser user({st::Pick(T("cmbLnkType"), "No Link"), st::Click(T("cmdOK"))});
    Open(concrete, user);
    // "No Link" empties the line's budget fields and sets Text8 to "1"; the employee goes with the
    // line's assignment.
    EXPECT_EQ(Fields(concrete), "Concrete||||||1||3|");
    EXPECT_EQ(spans.Assignments().Count(), 1); // only the line's own assignments go
}

TEST_F(BudgetLineDialog, AnotherCostObjectMakesALinkedLineNewOnlyWhenThePlanOwnsQuantities) {
    // Bolts' fields are reset in every pass because a pass in which the plan owns the quantities
    // changes them.
    for (int32_t ownership : {1, 2, 3, 4}) {
        bolts.SetText3("MAT.M100");
        bolts.SetText4("1234");
        bolts.SetText8("3");
        SetProperty("OwnershipChBSAndBudgQty", ownership);
        app->SelectRow(bolts.Id(), false);
        // This test drives the form directly, without a scripted user. It loads the dialog on the
        // selected row and records the current cost object as the previous one, then saves.
        frmKovabdglines& dialog = DefaultInstance<frmKovabdglines>();
        dialog.Load();
        dialog.PreviousCostObjectText = dialog.cmbCostObj.Text();
        // The list index starts at 0, so index 1 is the second material, Concrete.
        dialog.cmbCostObj.SetListIndex(1); // MAT.M200 Concrete
        dialog.SaveDataToTaskInformation();
        // With ownership 2 or 4 the line becomes a new one: Text8 "2", no line number, and the new
        // code. With ownership 1 or 3 the fields stay as they were.
        const bool planOwns = ownership == 2 || ownership == 4;
        EXPECT_EQ(bolts.Text8(), planOwns ? "2" : "3") << ownership;
        EXPECT_EQ(bolts.Text4(), planOwns ? "" : "1234") << ownership;
        EXPECT_EQ(bolts.Text3(), planOwns ? "MAT.M200" : "MAT.M100") << ownership;
        dialog.Unload();
        // Unloading and releasing the form lets the next pass load a fresh default instance.
        ReleaseUnloadedForms();
    }
}

TEST_F(BudgetLineDialog, AnEmptiedCostTypeComesBackAsMaterialWithItsList) {
    // First a typed, unknown cost type is refused when the focus moves on. Then an emptied cost
    // type gets its own message. Either way, the box ends on Material with the material list.
    WatchingUser user({st::Type(T("cmbCostType"), "Steel"), st::Focus(T("txtBudgetQuantity")),
                       st::Answer(vbOK, "Please Select a Valid Cost Type."), st::Type(T("cmbCostType"), ""),
                       st::Focus(T("txtBudgetQuantity")), st::Answer(vbOK, "Please Select a Cost Type."),
                       st::Click(T("cmdCancel"))});
    Open(piers, user, kNewBudgetLineTaskTag);
    const Sight& last = user.sights.back();
    EXPECT_EQ(last.text.at("cmbCostType"), "Material");
    EXPECT_THAT(last.list.at("cmbCostObj"), ::testing::ElementsAre("MAT.M100 Steel bolts", "MAT.M200 Concrete"));
    for (const std::string& box : Boxes(user)) EXPECT_THAT(box, ::testing::StartsWith("KovaProject - MS Project Integration: "));
}

// With "No Link" chosen, OK stores nothing, although a cost object and a quantity are filled in.
TEST_F(BudgetLineDialog, ANewLineWithNoLinkIsNotStored) {
    const std::string before = Outline();
    WatchingUser user({st::Pick(T("cmbCostObj"), "MAT.M200 Concrete"), st::Type(T("txtBudgetQuantity"), "3"),
                       st::Pick(T("cmbLnkType"), "No Link"), st::Click(T("cmdOK"))});
    Open(piers, user, kNewBudgetLineTaskTag);
    EXPECT_EQ(Outline(), before);
    EXPECT_EQ(piers.Assignments().Count(), 0);
}

TEST_F(BudgetLineDialog, ALinkedLabourLineWithoutEmployeeOffersOneOnceItsCostObjectIsChosen) {
    // Ownership 1 makes the cost object editable. Welding's only assignment, Anna's, is deleted,
    // so the line has no employee.
    SetProperty("OwnershipChBSAndBudgQty", 1);
    welding.Assignments().Item(1).Delete();
    WatchingUser user({st::Pick(T("cmbCostObj"), "LAB.P1.W02 Rigging"), st::Click(T("cmdCancel"))});
    Open(welding, user);
    EXPECT_FALSE(user.sights[0].enabled.at("cmbEmpTrg"));
    // The employee box becomes enabled only after the cost object is picked.
    EXPECT_TRUE(user.sights[1].enabled.at("cmbEmpTrg"));
}

TEST_F(BudgetLineDialog, ANewSubtaskAtTheEndOfThePlanIsOutdentedIntoPlace) {
    // Formwork at level 4 becomes the plan's last row, under Concrete.
    AddTask("Formwork", 4); // below Concrete, the plan's last row
    WatchingUser user({st::Pick(T("cmbCostObj"), "MAT.M100 Steel bolts"), st::Type(T("txtBudgetQuantity"), "2"),
                       st::Choose(T("optSubtask")), st::Click(T("cmdOK"))});
    Open(spans, user, kNewBudgetLineTaskTag);
    // The new line is added after Formwork and placed at level 3, below Spans.
    EXPECT_THAT(Outline(), ::testing::EndsWith("Spans:2 Concrete:3 Formwork:4 Steel bolts:3"));
}

TEST_F(BudgetLineDialog, AResourceTheChargeElementHasAlreadyTurnsBothLinesIntoSubtasks) {
    // Piers already holds a linked assignment of the Steel bolts resource, with line number 7 and
    // quantity 30.
    msp::Assignment linked = piers.Assignments().Add(Plan().Resources().Item("MAT.M100 Steel bolts").Id(), 30.0);
    linked.SetText2("1");
    linked.SetText3("MAT.M100");
    linked.SetText4("7");
    linked.SetText6("30");
    linked.SetText7("PCS");
    linked.SetText8("3");
    linked.SetText11("Steel bolts");
    linked.SetText20("BR.20_1_7");
    WatchingUser user({st::Pick(T("cmbCostObj"), "MAT.M100 Steel bolts"), st::Type(T("txtBudgetQuantity"), "5"),
                       st::Choose(T("optResAssgnt")), st::Click(T("cmdOK"))});
    Open(piers, user, kNewBudgetLineTaskTag);
    // A second assignment of the same resource turns both lines into subtasks. The linked one
    // keeps its number and Text20. The new one gets Text8 "2" and a Text20 without a number,
    // "BR.20_1_".
    EXPECT_EQ(piers.Assignments().Count(), 0);
    ASSERT_EQ(piers.OutlineChildren().Count(), 2);
    EXPECT_EQ(Fields(piers.OutlineChildren().Item(1)), "Steel bolts|1|MAT.M100|7|30|PCS|3|BR.20_1_7|3|");
    EXPECT_EQ(Fields(piers.OutlineChildren().Item(2)), "Steel bolts|1|MAT.M100||5|PCS|2|BR.20_1_|3|");
}

TEST_F(BudgetLineDialog, AnEquipmentLineTurnedIntoASubtaskKeepsItsQuantity) {
    // A linked crane assignment with quantity 200 and work 12000 is set up on Piers, before a new
    // crane line is added as an assignment.
    msp::Assignment linked = piers.Assignments().Add(Plan().Resources().Item("EQP.CR20 Crane").Id(), 0.0);
    linked.SetText2("3");
    linked.SetText3("EQP.CR20");
    linked.SetText4("4");
    linked.SetText6("200");
    linked.SetText8("3");
    linked.SetWork(12000.0);
    WatchingUser user({st::Pick(T("cmbCostType"), "Equipment"), st::Pick(T("cmbCostObj"), "EQP.CR20 Crane"),
                       st::Choose(T("optResAssgnt")), st::Click(T("cmdOK"))});
    Open(piers, user, kNewBudgetLineTaskTag);
    EXPECT_EQ(piers.Assignments().Count(), 0);
    ASSERT_EQ(piers.OutlineChildren().Count(), 2);
    msp::Task moved = piers.OutlineChildren().Item(1);
    // The subtask made from the linked assignment keeps its number 4, its quantity 200, its Text8
    // "3" and its work.
    EXPECT_EQ(moved.Text4() + "|" + moved.Text6() + "|" + moved.Text8(), "4|200|3");
    EXPECT_DOUBLE_EQ(moved.Work(), 12000);

    // A labour line of the same employee: found by the employee's name.
    msp::Assignment labour = spans.Assignments().Add(anna.Id(), 0.0);
    labour.SetText2("2");
    labour.SetText3("LAB.W01");
    labour.SetText4("5");
    labour.SetText6("16");
    labour.SetText8("3");
    WatchingUser second({st::Pick(T("cmbCostType"), "Labor"), st::Pick(T("cmbCostObj"), "LAB.W01 Welding"),
                         st::Pick(T("cmbEmpTrg"), "EMP.E100 Anna Berg"), st::Choose(T("optResAssgnt")),
                         st::Click(T("cmdOK"))});
    Open(spans, second, kNewBudgetLineTaskTag);
    EXPECT_EQ(spans.Assignments().Count(), 0);
    // Spans now has Concrete and two new subtasks. The moved labour line is the second child. Its
    // Text20 is built as "BR.30_2_5" from the work package, cost type 2 and number 5.
    ASSERT_EQ(spans.OutlineChildren().Count(), 3);
    EXPECT_EQ(Fields(spans.OutlineChildren().Item(2)), "|2|LAB.W01|5|16||3|BR.30_2_5|3|EMP.E100 Anna Berg");
}

TEST_F(BudgetLineDialog, AnAssignmentWhoseSubtaskCannotBeMadeKeepsItsLine) {
    // The planning program cannot assign a resource by a name that ends in a blank.
    msp::Resource odd = Resource("EQP.BARGE Pontoon barge ", "EQP.BARGE", "Pontoon barge", "day");
    // The existing linked assignment uses the resource whose name ends in a blank, the one with
    // unit "day".
    msp::Assignment linked = piers.Assignments().Add(odd.Id(), 0.0);
    linked.SetText2("3");
    linked.SetText3("EQP.BARGE");
    linked.SetText4("9");
    linked.SetText8("3");
    linked.SetText20("BR.20_3_9");
    linked.SetWork(960.0);
    WatchingUser user({st::Pick(T("cmbCostType"), "Equipment"), st::Pick(T("cmbCostObj"), "EQP.BARGE Pontoon barge "),
                       st::Choose(T("optResAssgnt")), st::Click(T("cmdOK"))});
    Open(piers, user, kNewBudgetLineTaskTag);
    // The subtasks cannot be made, so no line is converted or added: the single assignment left is
    // the linked one, with its fields and its work of 960.
    ASSERT_EQ(piers.Assignments().Count(), 1);
    msp::Assignment kept = piers.Assignments().Item(1);
    EXPECT_EQ(kept.Text8() + "|" + kept.Text4() + "|" + kept.Text20(), "3|9|BR.20_3_9");
    EXPECT_DOUBLE_EQ(kept.Work(), 960);
    EXPECT_EQ(piers.OutlineChildren().Count(), 0);
}

TEST_F(BudgetLineDialog, TheUnitComesFromTheResourceOfThatVeryName) {
    // Names that contain the chosen one, before and after it in the resource sheet, the search
    // starting at the second row.
    Plan().Resources().Add("MAT.M200 Concrete C50", 2).SetText1("T");
    Plan().Resources().Add("MAT.M200 Concrete C50 fast", 4).SetText1("KG");
    for (const char* other : {"MAT.M100 Steel bolts", "MAT.M200 Concrete C50 fast"}) {
        // Another cost object is picked first, so that picking Concrete really changes the
        // selection; sights[2] is taken after that second pick.
        WatchingUser user({st::Pick(T("cmbCostObj"), other), st::Pick(T("cmbCostObj"), "MAT.M200 Concrete"),
                           st::Click(T("cmdCancel"))});
        Open(piers, user, kNewBudgetLineTaskTag);
        EXPECT_EQ(user.sights[2].text.at("txtBudgetUnit"), "M3") << other;
    }
}

} // namespace
} // namespace Grantry
