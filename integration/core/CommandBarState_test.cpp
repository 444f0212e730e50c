// The integration's menu and toolbar follow the active plan, also when a plan is activated.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "integration/core/CommandFrame.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/KovaMSP.h"
#include "integration/core/PlanTestSupport.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/forms/ScriptedUser.h"
#include "platform/os/TestSupport.h"

namespace Grantry {
namespace {

namespace automation = platform::automation;
namespace msp = platform::msproject;
using automation::Err;

class CommandBarStateTest : public test::PlanFixture {
protected:
    // Temporary Kova home; the journal test saves its plan there, so the plan's journal lies in
    // this folder too.
    platform::os::TempKovaHome home;
};

// Each case runs twice, first with every menu item and toolbar button switched on and then with
// all switched off, so an expected '1' or '0' cannot come from what was left over.
TEST_F(CommandBarStateTest, TheStateFollowsConnectionAndOwnership) {
    struct Case {
        const char* name;
        std::function<void(msp::CustomDocumentProperties)> plan;
        // One character per item, '1' enabled and '0' disabled; the character for item 7 is
        // replaced by the state set before the run.
        const char* menu;    // items 1 to 7; item 7 keeps its state
        const char* toolbar; // buttons 1 to 6
    } cases[] = {
        {"no properties", [](auto) {}, "1000001", "111100"},
        {"not connected", [](auto p) { p.Add("KovaProject", false, kPropertyText, ""); }, "1000001",
         "111100"},
        {"owned by the ERP",
         [](auto p) {
             p.Add("KovaProject", false, kPropertyText, "BRIDGE");
             // In these cases, ownership 1 or 3 leaves toolbar buttons 1 to 4 off, like a
             // connected plan with no ownership property; ownership 2 or 4 turns all six buttons
             // on.
             p.Add("OwnershipChBSAndBudgQty", false, kPropertyNumber, int32_t(1));
         },
         "1111111", "000011"},
        {"owned here",
         [](auto p) {
             p.Add("KovaProject", false, kPropertyText, "BRIDGE");
             p.Add("OwnershipChBSAndBudgQty", false, kPropertyNumber, int32_t(2));
         },
         "1111111", "111111"},
        {"being transferred to the ERP",
         [](auto p) {
             p.Add("KovaProject", false, kPropertyText, "BRIDGE");
             p.Add("OwnershipChBSAndBudgQty", false, kPropertyNumber, int32_t(3));
         },
         "1111111", "000011"},
        {"being transferred here",
         [](auto p) {
             p.Add("KovaProject", false, kPropertyText, "BRIDGE");
             p.Add("OwnershipChBSAndBudgQty", false, kPropertyNumber, int32_t(4));
         },
         "1111111", "111111"},
        {"connected without ownership", [](auto p) { p.Add("KovaProject", false, kPropertyText, "BRIDGE"); },
         "1111111", "000011"},
    };
    test::InstallMenuAndToolbar(*app, true);
    for (const Case& c : cases) {
        for (bool before : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (before ? ", all on before" : ", all off before"));
            // Every item under the File bar's Kova menu gets the same state as the toolbar buttons
            // below.
            for (msp::CommandBarControl item :
                 app->CommandBars("File").Controls().Item("&KovaProject").Controls())
                item.SetEnabled(before);
            for (msp::CommandBarControl button : app->CommandBars("KovaProjectToolBar").Controls())
                button.SetEnabled(before);
            // Each run gets a new plan, and the case then adds its own properties to it.
            app->FileNew(false);
            c.plan(Properties());
            UpdateCommandBarState();
            EXPECT_EQ(Err().Number, 0);
            std::string menu = c.menu;
            // Item 7 is expected to keep its prior state: "1000001" in an all-off run becomes
            // "1000000".
            menu[6] = before ? '1' : '0';
            EXPECT_EQ(test::MenuState(*app), menu);
            EXPECT_EQ(test::ToolbarState(*app), c.toolbar);
        }
    }
}

TEST_F(CommandBarStateTest, WithoutTheMenuTheToolbarKeepsItsStateToo) {
    // No menu is installed, and UpdateCommandBarState is expected to leave the toolbar all off,
    // not "000011" as for a connected plan with the menu.
    test::InstallMenuAndToolbar(*app, false, false);
    Properties().Add("KovaProject", false, kPropertyText, "BRIDGE");
    UpdateCommandBarState();
    EXPECT_EQ(Err().Number, 0);
    EXPECT_EQ(test::ToolbarState(*app), "000000");
}

TEST_F(CommandBarStateTest, AMissingToolbarLeavesTheMenuToBeSet) {
    test::InstallMenuAndToolbar(*app, false);
    // The toolbar is deleted, yet the menu is still expected to be set: only item 1 is on for a
    // plan with no properties.
    app->CommandBars("KovaProjectToolBar").Delete();
    UpdateCommandBarState();
    EXPECT_EQ(Err().Number, 0);
    EXPECT_EQ(test::MenuState(*app), "1000000");
}

class KovaProjectOpenTest : public CommandBarStateTest {
protected:
    // The command class is registered, so CreateObject by its ProgId resolves to KovaMSP; TearDown
    // unregisters it.
    void SetUp() override {
        CommandBarStateTest::SetUp();
        RegisterKovaMSP("/opt/kova/Grantry.exe");
        test::InstallMenuAndToolbar(*app, false);
    }
    void TearDown() override {
        UnregisterKovaMSP();
        CommandBarStateTest::TearDown();
    }
    // Whether the planner was told of the journal at an earlier activation of this process.
    bool FinishedAtOpenToldBefore() const { return told_; }
    // Set after the first run without a command, because only that run is expected to show the
    // box.
    bool told_ = false;
};

TEST_F(KovaProjectOpenTest, ActivatingAPlanSetsTheStateAndReleasesNothingOfARunningCommand) {
    for (bool commandRunning : {false, true}) {
        SCOPED_TRACE(commandRunning ? "inside a command" : "no command");
        // A non-null application stands for a command in progress, and KovaProjectOpen must leave
        // it attached; a null one must stay null.
        MSProjectApplication = commandRunning ? app : nullptr;
        app->FileNew(false);
        Properties().Add("KovaProject", false, kPropertyText, "BRIDGE");
        automation::Object command = automation::CreateObject(kKovaMSPProgId);
        automation::Call(command, "KovaProjectOpen");
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        // For a connected plan on opening, item 7 is expected off and only the last two toolbar
        // buttons on.
        EXPECT_EQ(test::MenuState(*app), "1111110");
        EXPECT_EQ(test::ToolbarState(*app), "000011");
        EXPECT_EQ(MSProjectApplication, commandRunning ? app : nullptr);
    }
}

// A plan activated with a cut run's journal beside it: the activation says once what waits (Kova cannot
// be reached here), unless a command is running, whose doors finish it; the journal stays either way.
TEST_F(KovaProjectOpenTest, AJournalBesideThePlanIsLeftToTheDoorsWhileACommandRuns) {
    // Saving the plan gives it a folder, which GetJournalFilePath needs; Bridge.jnl is then
    // written beside Bridge.mpp.
    const std::filesystem::path plan = home.path() / "Bridge.mpp";
    app->FileNew(false);
    app->FileSaveAs(plan.string());
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    const std::string journal = (home.path() / "Bridge.jnl").string();
    std::string error;
    // One create-line record for task 12, so WhatWaits has a budget line to name in the box.
    ASSERT_TRUE(AppendJournalRecords(journal, "Bridge.mpp", {JournalRecord(kJournalCreateLine).Set("task", 12)}, error))
        << error;
    // Expected boxes in order: none inside a command, one at the first activation without a
    // command, and none after that, since each journal is told only once per process.
    for (bool commandRunning : {true, false, false}) {
        SCOPED_TRACE(commandRunning ? "inside a command" : "no command");
        platform::forms::ScriptedUser user;
        platform::forms::ScopedUser on{user};
        // The scripted user answers OK to the box whose text says Kova cannot be reached; any box
        // not scripted makes Finish fail.
        if (!commandRunning && !FinishedAtOpenToldBefore())
            user.Add(platform::forms::steps::AnswerContaining(
                platform::forms::vbOK, "cannot be finished now: Kova cannot be reached"));
        NoteCommandRunning(commandRunning);
        automation::Object command = automation::CreateObject(kKovaMSPProgId);
        automation::Call(command, "KovaProjectOpen");
        NoteCommandRunning(false);
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        EXPECT_TRUE(user.Finish()) << (user.Failures().empty() ? "" : user.Failures()[0]);
        // The journal must survive every run, whether the box was shown or skipped.
        EXPECT_TRUE(std::filesystem::exists(journal));
        told_ = told_ || !commandRunning;
    }
}

TEST_F(KovaProjectOpenTest, WithoutThePlanningProgramTheFailureReachesTheCaller) {
    // With the planning program gone, the call is expected to leave a nonzero error and no
    // attached application.
    msp::QuitApplication();
    MSProjectApplication.reset();
    automation::Object command = automation::CreateObject(kKovaMSPProgId);
    automation::Call(command, "KovaProjectOpen");
    EXPECT_NE(Err().Number, 0);
    EXPECT_EQ(MSProjectApplication, nullptr);
}

} // namespace
} // namespace Grantry
