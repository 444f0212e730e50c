/*
 * Drives the connect run end to end against a seeded ERP and a scripted user, then checks what
 * reached the ERP, the plan's document properties, its calendars, currency and start, the log and
 * the provided steps. `ConnectRunTest` saves a plan file, opens the ERP connection, the project
 * data and the log as connectProject would, installs the dialog and then swaps each provided step
 * for a recorder of its arguments. `ConnectCommandTest` instead runs the whole connectProject
 * command, so its outcome line and the plan's properties show what the run achieved. A last test
 * round-trips the choices a journal's connect record carries and refuses records whose choices are
 * not whole.
 */
#include "integration/connect/ConnectRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "dataobjects/ClassRegistration.h"
#include "integration/connect/ConnectTestSupport.h"
#include "integration/connect/frmConnectProject.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/KovaMSP.h"
#include "integration/core/frmIntegrationStatus.h"
#include "platform/automation/Variant.h"
#include "platform/forms/ScriptedUser.h"
#include "platform/middleware/TestControl.h"

namespace Grantry {
namespace {

using namespace platform::forms;
using platform::automation::CStr;
using platform::automation::Err;
using platform::middleware::Fault;
using ::testing::HasSubstr;
namespace st = steps;
namespace msp = platform::msproject;

// Project BRIDGE leads with plan MAIN (top TOP, OBS O1 with one child); BLD is not connectable.
// SHIFT is the default availability type and has one ERP calendar, DAY.
constexpr char kSeed[] = R"json({
  "release": "tt7.1_a",
  "company": {"number": 7},
  "planningParameters": {"transferEquipment": 1, "transferLabor": 1, "dateTypeForScheduling": 2,
                         "currency": "NOK", "defaultAvailabilityType": "SHIFT"},
  "availabilityTypes": [{"code": "STANDARD"}, {"code": "SHIFT"}],
  "obs": [{"id": "O1", "description": "Site"}, {"id": "O11", "parent": "O1", "description": "Crew"}],
  "standardWeeks": [
    {"availabilityType": "SHIFT", "lines": [{"day": "2", "start": 600, "end": 1400}]},
    {"availabilityType": "STANDARD", "lines": [{"day": "2", "start": 800, "end": 1600}]}],
  "calendars": [{"code": "DAY", "availabilityType": "SHIFT",
                 "exceptions": [{"date": "2024-12-25", "working": 0}]}],
  "projects": [
    {"id": "BRIDGE", "description": "Lasse bridge", "start": "2024-03-01", "finish": "2024-12-20",
     "leadingPlan": "MAIN", "obs": "O1",
     "plans": [
       {"id": "MAIN", "topChargeElement": "TOP",
        "chargeElements": [{"id": "TOP", "type": 1},
                           {"id": "DES", "type": 4, "parent": "TOP"},
                           {"id": "BLD", "type": 4, "parent": "TOP", "connectable": 2}]}]}]
})json";

// The dialog's confirm button; clicking it runs the connect only when the typed node passes the
// dialog's check.
constexpr char kConnect[] = "frmConnectProject.cmdConnectProject";

// What the steps provided by other units were given.
struct StepCalls {
    // Set only when the run reached the step: an empty optional means the step was never called,
    // which the tests use to tell a skipped step from one called with all switches false.
    std::optional<std::pair<std::string, std::array<bool, 10>>> resources;
    std::optional<std::pair<bool, bool>> labor;
    std::optional<std::string> standardElements;
    std::optional<std::string> projectWhenBuilding; // KovaProject as the structure step found it
    std::optional<platform::automation::Date> startWhenBuilding; // the plan's start, likewise
};

// `calls` and `failure` are fresh for each test, as gtest builds a new fixture object per test.
class ConnectRunTest : public test::ConnectFixture {
protected:
    ConnectRunTest() : ConnectFixture(kSeed) {}
    void SetUp() override {
        ConnectFixture::SetUp();
        KovaDataObjects::RegisterKovaDataObjects();
        // The plan is saved under the ERP home so it has a file path; the OBS file is written
        // beside it as Bridge.obs, and the connect record's plan-file stamp has a real file to
        // read.
        std::filesystem::create_directories(erp.home() / "plans");
        app->FileSaveAs((erp.home() / "plans" / "Bridge.mpp").string());
        // As connectProject leaves the plan before it shows the dialog.
        for (const DocumentPropertyDefinition& d : IntegrationDocumentProperties())
            Plan().CustomDocumentProperties().Add(d.name, false, d.type, d.initial);
        // The run expects the command's objects to be set up already: the Kova connection, an
        // empty project data object for the dialog to fill, and an open log for PrintLog and the
        // log checks.
        ASSERT_TRUE(OpenKovaConnection()) << Err().Description;
        CurrentProjectData = std::make_shared<KovaDataObjects::KovaProjectData>();
        OpenLog();
        ASSERT_EQ(Err().Number, 0) << Err().Description;

        // Must come before the hook assignments below: the install sets the real labour,
        // standard-element and structure steps, and these recorders overwrite them.
        InstallConnectDialog();
        ConnectRunSteps& hooks = ConnectRunHooks();
        // Receives the ten switches in the order 0, 1, 2, 3, 5, 6, 8, 9, 11, 12 of the dialog's
        // list, so position 6 of the array is switch 8.
        hooks.transferResourcesAndCostObjects = [this](const std::string& type,
                                                       const std::array<bool, 10>& s) {
            calls.resources = {type, s};
        };
        hooks.writeLaborCostObjectsFile = [this](bool labor, bool project) {
            calls.labor = {labor, project};
        };
        hooks.transferStandardChargeElements = [this](const std::string& company) {
            calls.standardElements = company;
        };
        // Reading the plan here shows the order of the run: the structure step only sees
        // KovaProject and the ERP start if the properties and the project summary were written
        // before it.
        hooks.buildStructure = [this](const ConnectChoices&) {
            calls.projectWhenBuilding = Property("KovaProject");
            calls.startWhenBuilding = Plan().Start();
        };
    }
    void TearDown() override {
        // Hooks and the dialog callbacks are process-wide, so clearing them keeps one test's
        // recorders from running in the next.
        ConnectRunHooks() = {};
        ShowConnectDialog = nullptr;
        frmConnectProject::ConnectRun = nullptr;
        DiscardAllForms();
        ConnectFixture::TearDown();
    }

    // Shows the dialog as connectProject does and lets `user` drive it.
    void Run(ScriptedUser& user) {
        // A script step that does not match what the program shows becomes a test failure rather
        // than a hang or a silent pass.
        user.OnFailure([](const std::string& message) { ADD_FAILURE() << message; });
        ScopedUser on(user);
        ShowConnectDialog();
        // Read right after the dialog ends, because ShowConnectDialog restores the error state the
        // run left, which is how connectProject learns of a failed recording.
        failure = Err().Number;
        EXPECT_TRUE(user.Finish());
    }

    std::string Property(const std::string& name) const {
        return CStr(Plan().CustomDocumentProperties().Item(name).Value());
    }
    std::vector<std::string> CalendarNames() const {
        std::vector<std::string> names;
        for (msp::Calendar c : Plan().BaseCalendars())
            names.push_back(c.Name());
        return names;
    }
    bool HasCalendar(const std::string& name) const {
        for (const std::string& n : CalendarNames())
            if (n == name) return true;
        return false;
    }
    // The ownership the ERP's link records for this plan file on MAIN and `node`; 0 for none.
    int32_t LinkOwnership(const std::string& node) {
        // Queries the link by this plan file's name, so a link made under another file name reads
        // as no link.
        KovaDataObjects::KovaProjectData check;
        check.ProjectCode = "BRIDGE";
        check.Plan = "MAIN";
        check.ConnectedCE = node;
        check.ESProject = Plan().Name();
        // Any lookup error is cleared so a missing link does not leave a failure for the next
        // check.
        int32_t ownership = check.determineCHBSOwnership(BOIConnector);
        Err().Clear();
        return ownership;
    }

    StepCalls calls;
    int32_t failure = 0;
};

TEST_F(ConnectRunTest, ConnectsThePlanWithTheDialogsChoices) {
    ScriptedUser user({st::PickTab("frmConnectProject.tsrConnect", "&Budget"),
                       st::Choose("frmConnectProject.optLabSubTask"), st::Untick("frmConnectProject.chkSort"),
                       st::Click(kConnect)});
    // Only the tab, the labour sub-task option and the sort box change; every other choice is what
    // the seed's planning parameters preset.
    Run(user);
    EXPECT_EQ(failure, 0) << Err().Description;

    // The connection, in the ERP and in the plan.
    EXPECT_EQ(LinkOwnership("TOP"), 1);
    // Of the resource kinds, equipment, labour, standard charge elements, project equipment and
    // project labour are True, as the seed's transfer settings preset them; "2" is the seed's
    // scheduling date type and "7" its company number.
    const std::vector<std::pair<std::string, std::string>> properties = {
        {"KovaCompany", "7"},
        {"KovaProject", "BRIDGE"},
        {"KovaProjectDescription", "Lasse bridge"},
        {"KovaProjectPlan", "MAIN"},
        {"KovaConnectionNode", "TOP"},
        {"OBSCode", "O1"},
        {"OwnershipChBSAndBudgQty", "1"},
        {"KovaScheduleBase", "2"},
        {"KovaAvailabilityType", "SHIFT"},
        {"KovaTransferEquipment", "True"},
        {"KovaTransferTradegroup", "False"},
        {"KovaTransferLabor", "True"},
        {"KovaTransferStandardChargeElement", "True"},
        {"KovaTransferProjectEquipment", "True"},
        {"KovaTransferProjectLabor", "True"},
        {"KovaTransferProjectItem", "False"},
        {"KovaLabBudgLnAsSubTask", "True"},
        {"KovaMatBudgLnAsSubTask", "False"},
        {"KovaTransferChargeStructure", "True"},
        {"SortTasksOnCECode", "False"},
    };
    for (const auto& [name, value] : properties)
        EXPECT_EQ(Property(name), value) << name;

    // Master data: calendars, the project calendar, the currency and the OBS file.
    EXPECT_TRUE(HasCalendar("CSHIFT"));
    EXPECT_TRUE(HasCalendar("CSHIFT.DAY"));
    EXPECT_EQ(Plan().Calendar().Name(), "CSHIFT");
    EXPECT_EQ(Plan().CurrencySymbol(), "NOK");
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(erp.home() / "plans" / "Bridge.obs", ec), 2u * 38u) << ec.message();

    // The provided steps got their switches; the structure step ran after the connection was written.
    ASSERT_TRUE(calls.resources);
    EXPECT_EQ(calls.resources->first, "SHIFT");
    // Worked from the mapping: switch 0 (equipment) is position 0 and switch 8 (project equipment)
    // is position 6; all other positions stay false.
    EXPECT_EQ(calls.resources->second,
              (std::array<bool, 10>{true, false, false, false, false, false, true, false, false, false}));
    // The labour step takes switches 4 and 10, both preset on.
    EXPECT_EQ(calls.labor, std::make_optional(std::make_pair(true, true)));
    // Switch 7 is on, so the standard-element step runs, given the company as the dialog shows it.
    EXPECT_EQ(calls.standardElements, std::make_optional(std::string("7")));
    // The structure step ran and saw the connection already written.
    EXPECT_EQ(calls.projectWhenBuilding, std::make_optional(std::string("BRIDGE")));
    // The plan is scheduled from the ERP project's start (a date alone: from 08:00) before the
    // structure's tasks come in.
    const platform::automation::Date start = platform::automation::Date::FromParts(2024, 3, 1, 8, 0, 0);
    // The seed gives the project a date without a time of day, so ScheduleStart moves it to 08:00
    // of that day before handing it to the project summary.
    EXPECT_EQ(Plan().Start(), start);
    EXPECT_EQ(calls.startWhenBuilding, std::make_optional(start));

    // Progress, in the window and in the log; both windows are gone.
    const std::vector<std::string> shown = user.transcript().Progress("frmIntegrationStatus.lblStatus");
    // Only these two texts are checked in the window; the label is repainted for every step, so
    // each is looked for in any state it showed.
    for (const char* text : {"Establishing Connection between Kova and Microsoft Project ...",
                             "Transferring Standard Charge Elements ..."}) {
        bool seen = false;
        for (const std::string& state : shown)
            seen = seen || state.find(text) != std::string::npos;
        EXPECT_TRUE(seen) << text;
    }
    const std::string log = LogText();
    // Each search starts at the last match, so the lines must appear in this order, each ending
    // with CRLF.
    size_t at = 0;
    for (const char* line :
         {"Establishing Connection between Kova and Microsoft Project ...\r\n",
          "Transferring OBS Elements ...\r\n", "Transferring Base Calendars ...\r\n",
          "Transferring Resources/Cost Objects...\r\n", "Transferring Standard Charge Elements ...\r\n"}) {
        size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " in order in\n" << log;
        if (found != std::string::npos) at = found;
    }
    // Both windows are unloaded by CloseRunWindows at the end of a successful run.
    EXPECT_FALSE(IsFormLoaded<frmConnectProject>());
    EXPECT_FALSE(IsFormLoaded<frmIntegrationStatus>());
}

TEST_F(ConnectRunTest, WithoutTypeTransfersOrStructureTheDefaultsHold) {
    // Clears the availability type, turns off the resource transfer box and the create-structure
    // box, leaving the run to its defaults.
    ScriptedUser user({st::PickTab("frmConnectProject.tsrConnect", "&Resources"),
                       st::Type("frmConnectProject.cboAvailabilityType", ""),
                       st::Untick("frmConnectProject.chkResourcesToProject"),
                       st::PickTab("frmConnectProject.tsrConnect", "&Budget"),
                       st::Untick("frmConnectProject.chkCreateActivity"), st::Click(kConnect)});
    Run(user);
    EXPECT_EQ(failure, 0) << Err().Description;
    EXPECT_EQ(Property("KovaProject"), "BRIDGE");
    // An empty type has the availability calendar the calendar transfer makes for it.
    EXPECT_TRUE(HasCalendar("CAVAILABLE"));
    // AvailabilityCalendarName turns an empty type into "CAVAILABLE"; "C" alone would name no
    // calendar and fail the project summary.
    EXPECT_EQ(Plan().Calendar().Name(), "CAVAILABLE");
    EXPECT_EQ(Property("KovaAvailabilityType"), "");
    for (const char* name :
         {"KovaTransferEquipment", "KovaTransferLabor", "KovaTransferStandardChargeElement",
          "KovaTransferProjectEquipment", "KovaTransferChargeStructure"})
        EXPECT_EQ(Property(name), "False") << name;
    ASSERT_TRUE(calls.resources);
    EXPECT_EQ(calls.resources->first, "");
    // With the resource transfer box unticked all ten switches reach the step false, but the step
    // is still called.
    EXPECT_EQ(calls.resources->second, (std::array<bool, 10>{}));
    EXPECT_EQ(calls.labor, std::make_optional(std::make_pair(false, false)));
    EXPECT_FALSE(calls.standardElements);
    // createStructure is false, so buildStructure is never called.
    EXPECT_FALSE(calls.projectWhenBuilding);
    EXPECT_THAT(LogText(), ::testing::Not(HasSubstr("Transferring Standard Charge Elements")));
}

// A resource kind chosen alone lands in its own property and in no other.
TEST_F(ConnectRunTest, AResourceKindChosenAloneIsWrittenToItsOwnPropertyOnly) {
    // Indexed like the dialog's list and the transfer array: entry i is the property that switch i
    // is written to.
    const char* properties[] = {
        "KovaTransferEquipment",        "KovaTransferTradegroup",           "KovaTransferEmployee",
        "KovaTransferItem",             "KovaTransferLabor",                "KovaTransferSubcontracting",
        "KovaTransferSundry",           "KovaTransferStandardChargeElement", "KovaTransferProjectEquipment",
        "KovaTransferProjectItem",      "KovaTransferProjectLabor",         "KovaTransferProjectSubcontracting",
        "KovaTransferProjectSundry"};
    // Index 11 is project subcontracting in the list above.
    const int chosen = 11;
    // The kinds the ERP's planning parameters choose are taken away, the project subcontracting chosen.
    std::vector<platform::forms::Step> steps = {st::PickTab("frmConnectProject.tsrConnect", "&Resources")};
    // Picking an item flips it: the five preset kinds 0, 4, 7, 8 and 10 are turned off and 11 is
    // turned on.
    for (int item : {0, 4, 7, 8, 10, chosen}) steps.push_back(st::Pick("frmConnectProject.lstResources", item));
    steps.push_back(st::Click(kConnect));
    ScriptedUser user(steps);
    Run(user);
    EXPECT_EQ(failure, 0) << Err().Description;
    // Only index 11 may read True; a switch written to a neighbouring property would show here.
    for (int i = 0; i < 13; ++i) EXPECT_EQ(Property(properties[i]), i == chosen ? "True" : "False") << properties[i];
}

// Each parameter is an ERP timestamp and the text the log shows for it.
class ConnectRunStartTest : public ConnectRunTest, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(ConnectRunStartTest, AProjectStartThePlanCannotHoldIsLoggedAndTheConnectGoesOn) {
    const auto [stamp, start] = GetParam();
    // The ERP's start stamp is written directly into its project table before the dialog reads it.
    erp.Open()->Exec(std::string("UPDATE project SET start_ts = '") + stamp + "' WHERE project_id = 'BRIDGE'");
    const platform::automation::Date before = Plan().Start();
    ScriptedUser user({st::Click(kConnect)});
    Run(user);
    EXPECT_EQ(failure, 0) << Err().Description;
    // ScheduleStart returns nothing for a date outside the scheduling range, so the project
    // summary keeps the plan's start.
    EXPECT_EQ(Plan().Start(), before);
    EXPECT_THAT(LogText(), HasSubstr(std::string("The start ") + start +
                                     " of Kova Project BRIDGE is outside the dates Microsoft Project "
                                     "schedules (1984-01-01 to 2149-12-31); the plan keeps its own start."));
    // The structure step still runs and sees the plan's own start.
    EXPECT_EQ(calls.startWhenBuilding, std::make_optional(before));
    EXPECT_EQ(Property("KovaProject"), "BRIDGE");
}

INSTANTIATE_TEST_SUITE_P(Dates, ConnectRunStartTest, ::testing::Values(std::pair{"19500102080000", "1950-01-02 08:00:00"},
                                           std::pair{"22000301080000", "2200-03-01 08:00:00"}),
                         [](const auto& info) { return "Year" + std::string(info.param.first).substr(0, 4); });

// A start the data library reads as none (1901 or earlier, as the ERP's empty date is) leaves the plan
// its own start, and the log says the project gave none.
TEST_F(ConnectRunTest, AProjectStartReadAsNoneIsLoggedAndThePlanKeepsItsOwn) {
    // A start in 1900 is read by the data library as an empty date, so ScheduleStart takes its
    // IsZero branch.
    erp.Open()->Exec("UPDATE project SET start_ts = '19000301080000' WHERE project_id = 'BRIDGE'");
    const platform::automation::Date before = Plan().Start();
    ScriptedUser user({st::Click(kConnect)});
    Run(user);
    EXPECT_EQ(failure, 0) << Err().Description;
    // The IsZero branch logs and returns nothing before the range check, so no range message
    // appears.
    EXPECT_EQ(Plan().Start(), before);
    EXPECT_THAT(LogText(), HasSubstr("Kova Project BRIDGE gives no start date (one of 1901 or earlier reads as "
                                     "none); the plan keeps its own start."));
    EXPECT_EQ(calls.startWhenBuilding, std::make_optional(before));
    EXPECT_EQ(Property("KovaProject"), "BRIDGE");
}

TEST_F(ConnectRunTest, ANodeTheStructureRefusesStartsNoRun) {
    // The dialog refuses BLD, a node the seed marks not connectable, and stays open; the cancel
    // then closes it without a run.
    ScriptedUser user({st::Type("frmConnectProject.txtConnectionNode", "BLD"), st::Click(kConnect),
                       st::Click("frmConnectProject.cmdCancel")});
    Run(user);
    EXPECT_EQ(failure, 0);
    // The refusal shows no message box.
    EXPECT_TRUE(user.transcript().Boxes().empty());
    EXPECT_FALSE(HasCalendar("CSHIFT"));
    EXPECT_NE(Plan().CurrencySymbol(), "NOK");
    // No link was recorded for BLD.
    EXPECT_EQ(LinkOwnership("BLD"), 0);
    EXPECT_FALSE(calls.resources);
    EXPECT_THAT(LogText(), ::testing::Not(HasSubstr("Establishing Connection")));
}

TEST_F(ConnectRunTest, ARefusedRecordingKeepsTheMasterDataButNoConnection) {
    // Makes the ERP's link manager fail, so RecordConnectionInKova raises and the run takes its
    // failure branch.
    erp.Control().ArmFault(Fault::Error("ChargeElement.ExternalScheduleLinkManager", "*", 5));
    ScriptedUser user(
        {st::Click(kConnect), st::Answer(vbOK, "Connection not established with Kova Project"),
         st::Answer(vbOK, "A Connection can not be made to the selected Charge Element : TOP\r\n\r\n"
                          "Please check if any External Schedule links already exist for this "
                          "project")});
    Run(user);
    // connectProject sees the failure.
    EXPECT_NE(failure, 0);
    // The two critical boxes of the failure branch, both titled with the integration's message
    // title.
    ASSERT_EQ(user.transcript().Boxes().size(), 2u);
    for (const auto& box : user.transcript().Boxes()) {
        EXPECT_EQ(box.box.Icon(), vbCritical);
        EXPECT_EQ(box.box.title, "Kova Project - MsProject Integration");
    }
    erp.Control().ClearFaults();
    // The connection properties are written only after a successful recording, so they stay empty.
    EXPECT_EQ(Property("KovaProject"), "");
    EXPECT_EQ(Property("KovaProjectPlan"), "");
    // Master data steps run before the recording and are not undone.
    EXPECT_TRUE(calls.resources) << "the master data came before the recording";
    EXPECT_TRUE(HasCalendar("CSHIFT"));
    EXPECT_EQ(Plan().CurrencySymbol(), "NOK");
    // The run returns before the structure step.
    EXPECT_FALSE(calls.projectWhenBuilding);
    EXPECT_FALSE(IsFormLoaded<frmConnectProject>());
    EXPECT_FALSE(IsFormLoaded<frmIntegrationStatus>());
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("Transferring Base Calendars ...\r\n"));
    // The failure's own text follows the last step in the log.
    EXPECT_THAT(
        log, ::testing::ContainsRegex("Transferring Standard Charge Elements \\.\\.\\.\r\n   [^\r\n]+\r\n"));
}

// The command with the dialog installed as the programs install it: its outcome follows the run's.
class ConnectCommandTest : public test::ConnectFixture {
protected:
    ConnectCommandTest() : ConnectFixture(kSeed) {}
    void SetUp() override {
        ConnectFixture::SetUp();
        KovaDataObjects::RegisterKovaDataObjects();
        // Shows the integration's Gantt view in the plan before the command runs.
        app->ViewEditSingle("Kova Proj Gantt", true, true, "Entry");
        for (const DocumentPropertyDefinition& d : IntegrationDocumentProperties())
            Plan().CustomDocumentProperties().Add(d.name, false, d.type, d.initial);
        std::filesystem::create_directories(erp.home() / "plans");
        app->FileSaveAs((erp.home() / "plans" / "Bridge.mpp").string());
        ASSERT_EQ(Err().Number, 0) << Err().Description;
        InstallConnectDialog();
    }
    void TearDown() override {
        ShowConnectDialog = nullptr;
        frmConnectProject::ConnectRun = nullptr;
        DiscardAllForms();
        ConnectFixture::TearDown();
    }
};

TEST_F(ConnectCommandTest, TheCommandReportsWhatTheRunAchieved) {
    // Two runs on the same plan: first a refused recording, then a successful one.
    struct Case {
        const char* title;
        bool refused;
        const char* outcome;
        const char* project;
    } cases[] = {
        // A refused recording leaves the plan unconnected, so the same plan can connect next.
        {"Refused", true, "Connection to Kova Project failed.........", ""},
        {"Connected", false, "Connection Established with Kova Project : BRIDGE", "BRIDGE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Saves at the start of each case, so the second case connects the plan as the refused run
        // left it.
        app->FileSave(); // what the refused run changed in the plan
        if (c.refused)
            erp.Control().ArmFault(Fault::Error("ChargeElement.ExternalScheduleLinkManager", "*", 5));
        std::vector<Step> script = {st::Click(kConnect)};
        if (c.refused) {
            script.push_back(st::Answer(vbOK, "Connection not established with Kova Project"));
            script.push_back(st::AnswerContaining(vbOK, "Please check if any External Schedule links"));
        }
        // The command ends by offering the log; the script declines it.
        script.push_back(st::Answer(vbNo, kLogOfferMessage));
        ScriptedUser user(script);
        user.OnFailure([](const std::string& message) { ADD_FAILURE() << message; });
        {
            ScopedUser on(user);
            // Runs the whole command, which shows the dialog through ShowConnectDialog and then
            // writes its outcome line from the error state the run left.
            KovaMSP().connectProject();
        }
        EXPECT_TRUE(user.Finish());
        erp.Control().ClearFaults();
        // The log is read from the file beside the plan, as the command leaves it.
        std::ifstream in(erp.home() / "plans" / "Bridge.log", std::ios::binary);
        std::ostringstream log;
        log << in.rdbuf();
        EXPECT_THAT(log.str(), HasSubstr("Transferring Base Calendars ...\r\n"));
        EXPECT_THAT(log.str(), HasSubstr(std::string(c.outcome) + "\r\n"));
        EXPECT_EQ(CStr(Plan().CustomDocumentProperties().Item("KovaProject").Value()), c.project);
    }
}


// A connect record carries the run's choices so that a cut connect is completed as it was chosen: read
// back, they are the run's; a record of an earlier version, or one whose choices are not whole, gives
// none, and the connect is not completed with guessed ones.
TEST(ConnectChoicesRecord, ReadBackAsRunOrNotAtAll) {
    // Every field is set away from its default where it can be, so a field that is not read back
    // shows as a mismatch.
    ConnectChoices run;
    // The spaces must survive the round trip: the node is stored and read back untrimmed.
    run.node = " BR ";
    run.ownership = 2;
    run.ownershipText = "MsP";
    run.availabilityType = "SHIFT";
    run.transfer = {true, false, true, false, false, true, false, true, false, false, true, false, true};
    run.labSubTask = run.sunSubTask = true;
    run.createStructure = true;
    run.scheduleBase = 2;
    run.currency = "NOK";
    run.defaultKovaStructure = true;
    run.company = "7";
    JournalRecord whole(kJournalConnect);
    // AddConnectChoices does not write "ownership", yet ConnectChoicesOf requires it, so the
    // record gets it separately as a connect record does.
    whole.Set("ownership", run.ownership);
    AddConnectChoices(whole, run);
    ConnectChoices read;
    ASSERT_TRUE(ConnectChoicesOf(whole, read));
    EXPECT_EQ(read.node, run.node);
    EXPECT_EQ(read.ownership, 2);
    EXPECT_EQ(read.ownershipText, "MsP");
    EXPECT_EQ(read.availabilityType, "SHIFT");
    EXPECT_EQ(read.transfer, run.transfer);
    EXPECT_EQ(std::vector<bool>({read.matSubTask, read.labSubTask, read.eqpSubTask, read.subSubTask, read.sunSubTask}),
              std::vector<bool>({false, true, false, false, true}));
    EXPECT_TRUE(read.createStructure);
    // `sort` was left at its default, so it must read back false.
    EXPECT_FALSE(read.sort);
    EXPECT_EQ(read.scheduleBase, 2);
    EXPECT_EQ(read.currency, "NOK");
    EXPECT_TRUE(read.defaultKovaStructure);
    EXPECT_EQ(read.company, "7");

    struct Case {
        const char* what;
        const char* field;
        const char* value; // nullptr: the field is left out
    };
    // Each case takes one field of the whole record away or replaces it, and ConnectChoicesOf must
    // refuse the result.
    const Case cases[] = {
        {"an earlier version's record", "shown", nullptr},
        {"twelve transfer switches", "transfer", "101001010010"},
        {"a switch that is no flag", "subtasks", "01201"},
        {"an ownership of no owner", "ownership", "3"},
        {"a schedule base that is no number", "schedulebase", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JournalRecord record(kJournalConnect);
        // Copies every field of the whole record but the one the case changes.
        for (const auto& [name, value] : whole.fields)
            if (name != c.field) record.Set(name, value);
        // "transfer" needs exactly 13 flags, "subtasks" only 0s and 1s, ownership 1 or 2, and the
        // schedule base a number that CLng accepts.
        if (c.value) record.Set(c.field, c.value);
        ConnectChoices none;
        // A refused record gives false; the choices object is not to be used then.
        EXPECT_FALSE(ConnectChoicesOf(record, none));
        Err().Clear();
    }
}

} // namespace
} // namespace Grantry
