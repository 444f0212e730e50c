// The disconnect command through the planning program and the ERP stand-ins, the user's answers
// scripted.
#include <gtest/gtest.h>

#include <filesystem>

#include "dataobjects/ClassRegistration.h"
#include "dataobjects/KovaConnection.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/CoreTestSupport.h"
#include "integration/core/KovaMSP.h"
#include "integration/core/PlanTestSupport.h"
#include "integration/core/frmIntegrationStatus.h"
#include "platform/forms/ScriptedUser.h"
#include "platform/middleware/Errors.h"
#include "platform/middleware/TestBackend.h"
#include "platform/middleware/TestControl.h"

namespace Grantry {
namespace {

namespace automation = platform::automation;
namespace fs = std::filesystem;
namespace msp = platform::msproject;
using automation::CStr;
using automation::Err;
using namespace platform::forms;
using platform::middleware::Fault;
using platform::middleware::TestBackend;

// Fault target for the ERP failure case: it names the link manager's class, whereas the
// unanswered-disconnect test arms its fault with "*" for any class.
constexpr char kLinkManager[] = "ChargeElement.ExternalScheduleLinkManager";

// Company 4711; project BRIDGE's plan MAIN is linked with the plan file `linkedFile`.
std::string Seed(const std::string& linkedFile) {
    // The backend's seed: the one link of BRIDGE/MAIN has an empty node and ownership 1, and
    // `linkedFile` is spliced between the two raw strings as its external schedule, so a fixture
    // decides whether that link names the plan file the tests save.
    return R"({"release": "tt7.1_a", "company": {"number": 4711}, "planningParameters": {"currency": "EUR"},
               "projects": [{"id": "BRIDGE", "plans": [{"id": "MAIN", "links": [
                   {"node": "", "ownership": 1, "externalSchedule": ")" +
           linkedFile + R"("}]}]}]})";
}

// Title and prompt joined by "|", as Boxes() builds them; every run that reaches the command's
// question shows this box first.
constexpr char kQuestionBox[] =
    "Kova Project - MsProject Integration|Disconnect the active MsP Project from Kova ?";
// Shown after a run that wrote messages to the log; the scripts always answer it No, so no viewer
// opens.
constexpr char kOfferBox[] =
    "Kova Project - MsProject Integration|Messages have been added to the log file... "
    "Would you like to view it now?";
// First line of every log the command writes: OpenCommandLog's title after the process marker.
constexpr char kHeader[] = "*** Process *** Disconnect Microsoft Project from Kova Project...";

// Each test gets its own seeded backend and scripted user, and the user stays installed for the
// fixture's lifetime.
class DisconnectProjectTest : public test::PlanFixture {
protected:
    // The default linked file matches the name ConnectedPlan saves under, so the seeded link is
    // this plan's own; DisconnectOtherFileTest passes another name.
    explicit DisconnectProjectTest(const std::string& linkedFile = "Bridge.mpp") : erp(Seed(linkedFile)) {}
    // The base plan is set up and the data objects registered before any ERP call; a scripted
    // user's mismatch becomes a test failure instead of a silent wrong answer, and the application
    // path is a directory under the backend's home, created here.
    void SetUp() override {
        test::PlanFixture::SetUp();
        KovaDataObjects::RegisterKovaDataObjects();
        user.OnFailure([](const std::string& message) { ADD_FAILURE() << message; });
        ApplicationPathCache = (erp.home() / "kova").string();
        fs::create_directories(ApplicationPathCache);
        // The command bars UpdateCommandBarState changes must exist for MenuState and ToolbarState
        // to report anything.
        test::InstallMenuAndToolbar(*app, true);
    }

    // A plan with the view and every integration property, connected to BRIDGE/MAIN of company
    // `company` unless `project` is empty, saved as `path`.
    void ConnectedPlan(const std::string& project = "BRIDGE", int32_t company = 4711,
                       const std::string& path = "") {
        app->ViewEditSingle("Kova Proj Gantt", true, true, "Entry");
        // Every integration property is added with its initial value, so even a never-connected
        // plan has them all; `before` in the refusal test counts them.
        for (const DocumentPropertyDefinition& d : IntegrationDocumentProperties())
            Properties().Add(d.name, false, d.type, d.initial);
        // An empty `project` leaves the initial values, which is the "plan not connected" case of
        // the refusal test.
        if (!project.empty()) {
            Properties().Item("KovaProject").SetValue(project);
            Properties().Item("KovaProjectPlan").SetValue("MAIN");
            Properties().Item("KovaCompany").SetValue(company);
        }
        // The default path puts the plan in Plans as Bridge.mpp, beside the log LogPath names and
        // the journal the unanswered tests use.
        SaveAs(path.empty() ? erp.home() / "Plans" / "Bridge.mpp" : fs::path(path));
        // A fatal assertion in a helper only leaves the helper; the calling test goes on.
        ASSERT_TRUE(Plan().Saved());
    }
    fs::path LogPath() const { return erp.home() / "Plans" / "Bridge.log"; }
    // The log split on CRLF; a trailing CRLF adds no empty line because the loop ends once `start`
    // reaches the size, so "a\r\nb\r\n" gives {"a", "b"}.
    std::vector<std::string> LogLines() const {
        std::string text = test::ReadFile(LogPath());
        std::vector<std::string> lines;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }
    // Counts the integration's properties still in the plan: 0 after a complete disconnect.
    int IntegrationPropertiesLeft() const {
        int left = 0;
        for (const DocumentPropertyDefinition& d : IntegrationDocumentProperties())
            left += HasProperty(d.name) ? 1 : 0;
        return left;
    }
    // Whether the ERP still holds the schedule link of BRIDGE/MAIN.
    bool LinkInErp() {
        // Its own connection, independent of the command's, so the check works after the command
        // has released its objects.
        KovaDataObjects::KovaConnection connection;
        std::string connector = connection.Connector;
        KovaDataObjects::KovaProjectData data;
        data.ProjectCode = "BRIDGE";
        data.Plan = "MAIN";
        // A nonzero ownership from the ERP means it still holds a link for BRIDGE/MAIN; the error
        // state must stay clear, or a failed query would pass for "no link".
        const bool linked = data.determineCHBSOwnership(connector) != 0;
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        return linked;
    }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        for (const auto& b : user.transcript().Boxes())
            out.push_back(b.box.title + "|" + b.box.prompt);
        return out;
    }
    // `at` throws on a box that was never shown, so a short transcript fails the test instead of
    // reading past the end.
    const MsgBoxSpec& Box(size_t index) const { return user.transcript().Boxes().at(index).box; }
    // Runs the command by its macro name, the way the toolbar reaches it.
    void Disconnect() {
        test::RunAsMacro("disconnectProject");
    }

    // Declared before `user` and `on`: the constructor seeds it first, and members are destroyed
    // in reverse, so `on` uninstalls the user before `user` goes.
    TestBackend erp;
    ScriptedUser user;
    ScopedUser on{user};
};

TEST_F(DisconnectProjectTest, AConnectedPlanIsUnlinkedInTheErpAndInThePlan) {
    ConnectedPlan();
    ASSERT_TRUE(LinkInErp());
    // Yes to the command's question, then No to the offer to view the log.
    user.Add(steps::Answer(vbYes));
    user.Add(steps::Answer(vbNo));
    Disconnect();

    EXPECT_EQ(Boxes(), (std::vector<std::string>{kQuestionBox, kOfferBox}));
    EXPECT_EQ(Box(0).Buttons(), vbYesNo);
    EXPECT_EQ(Box(0).Icon(), vbQuestion);
    // The second button is the default because of vbDefaultButton2, so pressing Enter declines.
    EXPECT_EQ(Box(0).DefaultButton(), 2);
    EXPECT_TRUE(Box(0).Foreground());
    EXPECT_EQ(user.transcript().Progress("frmIntegrationStatus.lblStatus"),
              std::vector<std::string>{"Disconnecting from Kova Project BRIDGE..."});
    // The header, the disconnect itself and the save's own line, in that order: nothing else is
    // logged on the way.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{kHeader, "Disconnected from KovaProject : BRIDGE",
                                                    "The Microsoft Project file is saved"}));
    EXPECT_FALSE(LinkInErp());
    EXPECT_EQ(IntegrationPropertiesLeft(), 0);
    EXPECT_TRUE(Plan().Saved());
    // After the properties go, UpdateCommandBarState leaves the bars in their disconnected state.
    EXPECT_EQ(test::MenuState(*app), "1000001") << "only the connect item (and About)";
    EXPECT_EQ(test::ToolbarState(*app), "111100");
    EXPECT_FALSE(IsFormLoaded<frmIntegrationStatus>());
    // The command released its objects on the way out, the connection included.
    EXPECT_FALSE(MSProjectApplication);
    EXPECT_FALSE(CurrentConnection);
    EXPECT_TRUE(user.Finish());
}

// Removal in order stops at the first property the plan lacks; the disconnected plan must still lose
// all the others, or it would stay connected to a link the ERP no longer has.
TEST_F(DisconnectProjectTest, APlanLackingSomePropertiesStillLosesTheRest) {
    ConnectedPlan();
    // Two properties removed and the plan saved, so the in-order removal hits a missing one and
    // DeleteRemainingProperties has to clear the rest.
    Properties().Item("KovaProjectDescription").Delete();
    Properties().Item("OBSCode").Delete();
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    app->FileSave();
    user.Add(steps::Answer(vbYes));
    user.Add(steps::Answer(vbNo));
    Disconnect();
    EXPECT_EQ(IntegrationPropertiesLeft(), 0);
    EXPECT_FALSE(LinkInErp());
    EXPECT_EQ(test::MenuState(*app), "1000001");
    // The save still happened although the in-order removal failed.
    EXPECT_EQ(LogLines().back(), "The Microsoft Project file is saved");
    EXPECT_TRUE(user.Finish());
}

// A connected plan that names no company of its own is disconnected as one of the connection's
// company; one naming another company stays refused.
TEST_F(DisconnectProjectTest, APlanThatNamesNoCompanyCanStillBeDisconnected) {
    // Three ways of naming no company: "" leaves the property deleted, because the Add is skipped;
    // "0" is numeric but zero; "x" is not numeric. Each takes CheckDisconnectCompany's path that
    // accepts the connection's company.
    for (const char* company : {"", "0", "x"}) {
        SCOPED_TRACE(company);
        // Each iteration starts from a reset backend and a new plan, because the previous
        // iteration removed the link.
        erp.Control().Reset();
        app->FileCloseAll(msp::pjDoNotSave);
        app->FileNew(false);
        ConnectedPlan();
        Properties().Item("KovaCompany").Delete();
        // A property rewritten by hand as text.
        if (*company) Properties().Add("KovaCompany", false, msp::msoPropertyTypeString, std::string(company));
        ASSERT_EQ(Err().Number, 0) << Err().Description;
        app->FileSave();
        // The link is made again only when the reset did not bring it back, so the iteration
        // always starts linked.
        if (!LinkInErp()) {
            KovaDataObjects::KovaConnection connection;
            std::string connector = connection.Connector;
            KovaDataObjects::KovaProjectData data;
            data.updateConnectionInfoInKova(connector, "BRIDGE", "MAIN", "", 1, "Bridge.mpp");
        }
        ASSERT_TRUE(LinkInErp()) << Err().Description;
        // Earlier iterations' boxes are dropped, so Boxes() covers this run only.
        user.transcript().Clear();
        user.Add(steps::Answer(vbYes));
        user.Add(steps::Answer(vbNo));
        Disconnect();
        EXPECT_EQ(Boxes(), (std::vector<std::string>{kQuestionBox, kOfferBox}));
        EXPECT_FALSE(LinkInErp());
        EXPECT_EQ(IntegrationPropertiesLeft(), 0);
        EXPECT_TRUE(user.Finish());
    }
}

// Every refusal leaves the plan's properties and the ERP's link as they were.
TEST_F(DisconnectProjectTest, RefusalsLeaveTheConnectionAsItWas) {
    // One refusal: the plan's project, the user's scripted answers, an optional backend setup, the
    // log lines expected after the header, and whether the command counts as failed.
    struct Case {
        const char* name;
        std::string project; // "" = never connected (company 0)
        std::vector<Step> answers;
        std::function<void(TestBackend&)> arrange;
        std::vector<std::string> logTail; // after the header; empty = no log at all
        bool failed;                      // the command ended failed (a refusal has not)
    } cases[] = {
        {"No at the question", "BRIDGE", {steps::Answer(vbNo)}, nullptr, {}, false},
        {"plan not connected",
         "",
         {steps::Answer(vbYes), steps::AnswerContaining(vbOK, "Cannnot continue with the Process")},
         nullptr,
         {},
         false},
        {"ERP failure",
         "BRIDGE",
         {steps::Answer(vbYes), steps::Answer(vbNo)},
         [](TestBackend& erp) {
             // Makes the link removal fail; the log tail shows the command's message with the
             // fault's description after it, and the command counts as failed.
             erp.Control().ArmFault(Fault::Error(kLinkManager, "showExternalScheduleLink", 70, 0,
                                                 platform::middleware::MessageDescription("Down")));
         },
         {"   The ExternalScheduleLink could not be Removed for the ESP Project.", "Down"},
         true},
    };
    // Each case gets a fresh plan and no log file, so an absent log proves the command wrote none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->FileCloseAll(msp::pjDoNotSave);
        app->FileNew(false);
        fs::remove(LogPath());
        ConnectedPlan(c.project);
        const int before = IntegrationPropertiesLeft();
        user.transcript().Clear();
        for (const Step& s : c.answers)
            user.Add(s);
        if (c.arrange) c.arrange(erp);
        // A refusal leaves the failure count unchanged; only the ERP failure raises it by one.
        const int32_t failed = FailedCommands();
        Disconnect();
        // Faults are cleared before LinkInErp, which would otherwise hit the same fault.
        erp.Control().ClearFaults();
        EXPECT_EQ(FailedCommands(), failed + (c.failed ? 1 : 0));

        EXPECT_EQ(Boxes().at(0), kQuestionBox);
        EXPECT_EQ(IntegrationPropertiesLeft(), before);
        EXPECT_EQ(HasProperty("KovaProject") ? automation::CStr(Properties().Item("KovaProject").Value())
                                             : "",
                  c.project);
        // Every case leaves the seeded link in the ERP.
        EXPECT_TRUE(LinkInErp());
        if (c.logTail.empty()) {
            EXPECT_FALSE(fs::exists(LogPath()));
        } else {
            std::vector<std::string> expected{kHeader};
            expected.insert(expected.end(), c.logTail.begin(), c.logTail.end());
            EXPECT_EQ(LogLines(), expected);
            EXPECT_EQ(Boxes().back(), kOfferBox);
        }
        EXPECT_FALSE(IsFormLoaded<frmIntegrationStatus>());
        EXPECT_TRUE(user.Finish());
    }
}

TEST_F(DisconnectProjectTest, WithNoPlanOpenOnlyTheNoPlanMessageShows) {
    app->FileCloseAll(msp::pjDoNotSave);
    // With no plan, RequireOpenPlan's message is the only box; the question is never asked.
    user.Add(steps::AnswerContaining(vbOK, "No active project found"));
    // The macros call it late-bound.
    automation::Object command = automation::MakeObject<KovaMSP>();
    automation::Call(command, "disconnectProject");
    // The late-bound call leaves no error behind.
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(user.Finish());
}

// A server plan is offered the deletion of its side files whichever way the command went.
TEST_F(DisconnectProjectTest, AServerPlanIsOfferedItsSideFilesDeletion) {
    // The disconnect is declined, yet the side-file question still comes: disconnectProject asks
    // it after the whole confirmed branch, whichever way that went.
    ConnectedPlan("BRIDGE", 4711, "<>/Kova Plans/Bridge.mpp");
    user.Add(steps::Answer(vbNo));
    user.Add(steps::AnswerContaining(vbNo, "Do you want to delete the .lco, .bce and .log files"));
    Disconnect();
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Box(1).title, "Confirm Deletion");
    // Nothing was removed, so every property ConnectedPlan added is still there.
    EXPECT_EQ(IntegrationPropertiesLeft(), 39);
    EXPECT_TRUE(user.Finish());
}

class DisconnectOtherFileTest : public DisconnectProjectTest {
protected:
    DisconnectOtherFileTest() : DisconnectProjectTest("Other.mpp") {}
};

// The link names Other.mpp, so the ERP reports it as another file's: Valid_Project is false and
// the critical box, the log line and the failure note follow.
TEST_F(DisconnectOtherFileTest, ALinkOfAnotherPlanFileIsNotRemoved) {
    ConnectedPlan();
    user.Add(steps::Answer(vbYes));
    // OK to the critical box that names the linked file.
    user.Add(steps::Answer(vbOK));
    user.Add(steps::Answer(vbNo));
    const int32_t failed = FailedCommands();
    Disconnect();
    EXPECT_EQ(FailedCommands(), failed + 1);
    EXPECT_EQ(LastCommandFailure(), "Disconnect from KovaProject : BRIDGE Aborted... ");
    ASSERT_EQ(Boxes(),
              (std::vector<std::string>{kQuestionBox,
                                        "Kova Project - MsProject Integration|The Current Project "
                                        "is not linked to Kova. The connection is made with Other.mpp",
                                        kOfferBox}));
    EXPECT_EQ(Box(1).Icon(), vbCritical);
    EXPECT_EQ(Box(1).Buttons(), vbOKOnly);
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{kHeader, "Disconnect from KovaProject : BRIDGE Aborted... "}));
    EXPECT_TRUE(LinkInErp());
    // The plan keeps all its properties and the ERP its link.
    EXPECT_EQ(IntegrationPropertiesLeft(), 39);
    EXPECT_TRUE(user.Finish());
}

// A disconnect journaled without Kova's answer, the plan still connected: the next command asks Kova
// whether it still holds the plan's link and says what it found. Taken, every command but Disconnect
// says so and stops; not taken, Disconnect runs as ever.
class UnansweredDisconnectTest : public DisconnectProjectTest {
protected:
    // Each test starts with a connected plan, FinishDisconnectRecords as the recovery, and a
    // journal holding a disconnect intent with no Disconnected answer after it.
    void SetUp() override {
        DisconnectProjectTest::SetUp();
        ConnectedPlan();
        JournalRecovery() = FinishDisconnectRecords;
        std::string error;
        ASSERT_TRUE(AppendJournalRecords(Journal().string(), "Bridge.mpp",
                                         {JournalRecord(kJournalDisconnect)
                                              .Set("project", "BRIDGE")
                                              .Set("plan", "MAIN")
                                              .Set("file", "Bridge.mpp")},
                                         error, true))
            << error;
    }
    fs::path Journal() const { return erp.home() / "Plans" / "Bridge.jnl"; }
    std::string Log() const { return test::ReadFile(LogPath()); }
};

TEST_F(UnansweredDisconnectTest, TakenByKovaOtherCommandsSaySoAndStop) {
    // With no link rows, the recovery finds none for this plan, logs that Kova took the disconnect
    // and notes it as taken; the other command then stops with one OK box and counts as failed.
    erp.Open()->Run("DELETE FROM external_schedule_link", {});
    user.Add(steps::Answer(vbOK));
    const int32_t failed = FailedCommands();
    test::RunAsMacro("ConvertAssignmentsToTask");
    EXPECT_TRUE(user.Finish());
    EXPECT_EQ(FailedCommands(), failed + 1);
    EXPECT_EQ(Box(0).prompt,
              "Kova Project BRIDGE no longer holds the link of this plan: a Disconnect of it was taken by Kova, and "
              "the plan was not saved without its connection. Choose Disconnect to finish it; nothing else is done "
              "on this plan until then.");
    // The plan's charge element property is empty here, hence "charge element :" with nothing
    // after it.
    EXPECT_NE(Log().find("   The disconnect from Kova Project BRIDGE of a run of this plan that was not saved has no "
                         "answer from Kova, and Kova holds no External Schedule link of Bridge.mpp to project BRIDGE, "
                         "plan MAIN, charge element : Kova took it.\r\n"),
              std::string::npos)
        << Log();
    // The plan keeps its connection and the journal stays until Disconnect finishes.
    EXPECT_TRUE(HasProperty("KovaProject"));
    EXPECT_TRUE(fs::exists(Journal()));
}

// The link is still held, so the recovery logs that Kova did not take the disconnect, and the new
// run then removes the link in the same log.
TEST_F(UnansweredDisconnectTest, NotTakenDisconnectRunsAsEver) {
    user.Add(steps::Answer(vbYes));
    user.Add(steps::Answer(vbNo));
    test::RunAsMacro("disconnectProject");
    EXPECT_TRUE(user.Finish());
    EXPECT_NE(Log().find("has no answer from Kova, and Kova still holds the External Schedule link of Bridge.mpp to "
                         "project BRIDGE, plan MAIN, charge element : Kova did not take it, and the plan stays "
                         "connected.\r\n*** Process *** Disconnect Microsoft Project from Kova Project...\r\n"
                         "Disconnected from KovaProject : BRIDGE\r\n"),
              std::string::npos)
        << Log();
    EXPECT_FALSE(LinkInErp());
    EXPECT_EQ(IntegrationPropertiesLeft(), 0);
    // A completed disconnect leaves no journal behind.
    EXPECT_FALSE(fs::exists(Journal()));
}

// Kova cannot be asked whether it took the earlier disconnect: every command but Disconnect says that Kova
// could not be asked, never that it took it, and stops; the plan, its journal and Kova's link stay. Once
// Kova answers, the next command asks it and finds the link still held.
TEST_F(UnansweredDisconnectTest, KovaNotAskedOtherCommandsSaySoAndStop) {
    // The id is kept so the fault can be disarmed later; while armed, the link cannot be read, and
    // the recovery takes the "not known" path.
    const int fault = erp.Control().ArmFault(Fault::Error("*", "showExternalScheduleLink", 9, 0, "Link table locked"));
    user.Add(steps::Answer(vbOK));
    const int32_t failed = FailedCommands();
    test::RunAsMacro("ConvertAssignmentsToTask");
    EXPECT_TRUE(user.Finish());
    EXPECT_EQ(FailedCommands(), failed + 1);
    EXPECT_EQ(Box(0).prompt,
              "A Disconnect of this plan from Kova Project BRIDGE was cut off before Kova's answer was recorded, and "
              "the plan was not saved without its connection. Whether Kova took it is not known: could not ask Kova "
              "(Link table locked). Nothing else is done on this plan until Kova can be asked: run the command "
              "again once Kova answers, or choose Disconnect to finish it.");
    EXPECT_EQ(LastCommandFailure(), Box(0).prompt);
    EXPECT_NE(Log().find("   A run of this plan that was not saved could not be finished: "), std::string::npos) << Log();
    // The recovery never claims that Kova took the disconnect when it could not ask.
    EXPECT_EQ(Log().find("took it"), std::string::npos) << Log();
    EXPECT_TRUE(HasProperty("KovaProject"));
    EXPECT_TRUE(fs::exists(Journal()));
    erp.Control().DisarmFault(fault);
    // The failed read removed nothing: the one seeded link is still there.
    EXPECT_EQ(CStr(erp.Open()->Scalar("SELECT count(*) FROM external_schedule_link")), "1");

    // Now that Kova answers, Disconnect finds the link held, removes it and clears the plan.
    user.Add(steps::Answer(vbYes));
    user.Add(steps::Answer(vbNo));
    test::RunAsMacro("disconnectProject");
    EXPECT_TRUE(user.Finish());
    EXPECT_NE(Log().find("Kova still holds the External Schedule link of Bridge.mpp"), std::string::npos) << Log();
    EXPECT_EQ(CStr(erp.Open()->Scalar("SELECT count(*) FROM external_schedule_link")), "0");
    EXPECT_EQ(IntegrationPropertiesLeft(), 0);
}

// Kova still holds this plan file's link, whatever ownership it records, a damaged one too: the earlier
// disconnect was not taken, and Disconnect runs as ever.
class UnansweredDisconnectOwnershipTest : public UnansweredDisconnectTest,
                                          public ::testing::WithParamInterface<int32_t> {};

TEST_P(UnansweredDisconnectOwnershipTest, ThisPlansLinkIsHeldWhateverItsOwnership) {
    // The seeded link's ownership is changed to each parameter; the recovery counts this plan
    // file's link as held whatever ownership it records.
    erp.Open()->Run("UPDATE external_schedule_link SET ownership = ?", {GetParam()});
    user.Add(steps::Answer(vbYes));
    user.Add(steps::Answer(vbNo));
    test::RunAsMacro("disconnectProject");
    EXPECT_TRUE(user.Finish());
    EXPECT_NE(Log().find("has no answer from Kova, and Kova still holds the External Schedule link of Bridge.mpp to "
                         "project BRIDGE, plan MAIN, charge element : Kova did not take it, and the plan stays "
                         "connected.\r\n"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("Kova took it"), std::string::npos) << Log();
    // After the recovery, the disconnect still removes the link.
    EXPECT_EQ(CStr(erp.Open()->Scalar("SELECT count(*) FROM external_schedule_link")), "0");
    EXPECT_EQ(IntegrationPropertiesLeft(), 0);
}

// Ownerships other than the seeded 1.
INSTANTIATE_TEST_SUITE_P(Ownerships, UnansweredDisconnectOwnershipTest, ::testing::Values(0, 2, -1, 7));

// Kova answered the earlier disconnect (it removed the link), and another plan file of the same name was
// connected since: Disconnect finishes this plan without asking Kova again, and the newer link stays.
TEST_F(UnansweredDisconnectTest, TakenByKovaDisconnectLeavesALinkMadeSince) {
    // A Disconnected record after the intent marks the earlier run as answered, so the recovery
    // does not ask Kova; FinishedThisCommand then makes disconnectProject skip the ERP call and
    // leave the seeded link.
    std::string error;
    ASSERT_TRUE(AppendJournalRecords(Journal().string(), "Bridge.mpp",
                                     {JournalRecord(kJournalDisconnected).Set("project", "BRIDGE")}, error, false))
        << error;
    ASSERT_TRUE(LinkInErp()) << "the link of the file connected since";
    user.Add(steps::Answer(vbYes));
    user.Add(steps::Answer(vbNo));
    test::RunAsMacro("disconnectProject");
    EXPECT_TRUE(user.Finish());
    EXPECT_NE(Log().find("was taken by Kova: Kova no longer holds the plan's link"), std::string::npos) << Log();
    EXPECT_NE(Log().find("   Kova is not asked again: it removed the plan's link in the earlier run.\r\n"
                         "Disconnected from KovaProject : BRIDGE\r\n"),
              std::string::npos)
        << Log();
    // The seeded link stays in the ERP while the plan loses its properties and its journal.
    EXPECT_TRUE(LinkInErp());
    EXPECT_EQ(IntegrationPropertiesLeft(), 0);
    EXPECT_FALSE(fs::exists(Journal()));
}

} // namespace
} // namespace Grantry
