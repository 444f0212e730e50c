/*
 * Tests the transfer of ERP resources and cost objects into the plan's resource sheet, run against
 * the seeded ERP that ConnectFixture serves. SetUp opens the Gantt and resource views, makes P100
 * the current project, sets the locale's list separator to ";", transfers the base calendars and
 * opens the log. Each test calls TransferResourcesAndCostObjects through Transfer with a Switches
 * set, then compares Sheet(), a map from each resource's Text2 code to its Describe line, and the
 * log text with what the seed should give. kEverything is the sheet expected with every switch on,
 * and other tests erase entries from it to build their expectations. OverflowingRecords rewrites
 * the seed so that two numbers fall outside the plan's fields.
 */
#include "integration/connect/ResourcesAndCostObjects.h"

#include <map>
#include <vector>

#include "dataobjects/KovaProjectData.h"
#include "integration/connect/Calendars.h"
#include "integration/connect/ConnectRun.h"
#include "integration/connect/ConnectTestSupport.h"
#include "integration/connect/frmConnectProject.h"
#include "platform/automation/Variant.h"
#include "platform/forms/Form.h"
#include "platform/middleware/TestControl.h"
#include "platform/os/Locale.h"
#include "platform/os/Registry.h"

namespace Grantry::test {
namespace {

using platform::automation::CStr;
using platform::automation::Err;
using platform::middleware::Fault;

// One object of every kind, standard and of project P100 (no project sundries or subcontracts);
// codes 12 and 123 share a leading part; the ";" texts meet a locale whose list separator is ";".
constexpr const char* kSeed = R"json({
  "company": {"number": 7},
  "planningParameters": {"defaultAvailabilityType": "STANDARD"},
  "availabilityTypes": [{"code": "STANDARD"}],
  "standardWeeks": [{"availabilityType": "STANDARD", "lines": [{"day": "2", "start": 800, "end": 1600}]}],
  "calendars": [{"code": "STD"}],
  "costObjects": [
    {"kind": "MAT", "code": "123", "description": "Bolts", "unit": " pc ", "costPrice": 2},
    {"kind": "MAT", "code": "12", "description": "Nuts; zinc", "unit": "pc", "costPrice": 1},
    {"kind": "LAB", "code": "L1", "description": "Fitter", "unit": "h", "costRate": 40},
    {"kind": "SUB", "code": "S;1", "description": "Paint", "unit": "LS", "costPrice": 100},
    {"kind": "SUN", "code": "N1", "description": "Fees", "unit": "LS", "costPrice": 7},
    {"kind": "EQP", "code": "Q1", "description": "Crane", "unit": " h ", "costRate": 180, "calendar": " STD ",
     "availableUnits": 2},
    {"kind": "EQP", "code": "Q2", "description": "Barge", "unit": "d", "costRate": 600, "availableUnits": 3}],
  "employees": [{"code": "E007", "name": "Jones", "department": "D10", "calendar": "STD", "email": " j@x.org "},
                {"code": "E008", "name": "Smith", "department": "D20"}],
  "tradeGroups": [{"code": "T1", "description": "Masons", "costRate": 52, "numberOfEmployees": 6}],
  "projects": [{"id": "P100", "costObjects": [
    {"kind": "MAT", "code": "M9", "description": "Beams", "unit": "t", "costPrice": 9},
    {"kind": "EQP", "code": "Q9", "description": "Own crane", "unit": "h", "costRate": 20, "availableUnits": 1}]}]
})json";

// What one resource of the plan carries, in one line: Name|Text1|Text3|MaxUnits|StandardRate|
// CostPerUse|AccrueAt|EMailAddress|BaseCalendar.
std::string Describe(msp::Resource r) {
    // Numeric fields are read by name and turned to text through CStr, so MaxUnits 2 appears as
    // "2" in the line.
    auto number = [&](const char* field) { return CStr(r.GetField(field)); };
    return r.Name() + "|" + r.Text(1) + "|" + r.Text(3) + "|" + number("MaxUnits") + "|" +
           number("StandardRate") + "|" + number("CostPerUse") + "|" + number("AccrueAt") + "|" +
           r.EMailAddress() + "|" + r.BaseCalendar();
}

// One flag per kind of transfer, in the order TransferResourcesAndCostObjects and the run's switch
// list take them. All flags false transfers nothing and logs only the opening line.
struct Switches {
    bool equipment = false, tradegroup = false, employee = false, item = false, subcontracting = false,
         sundry = false, projectEquipment = false, projectItem = false, projectSubcontracting = false,
         projectSundry = false;
    // The brace list follows member order, so a new member needs a new value here in the same
    // place.
    static Switches All() { return {true, true, true, true, true, true, true, true, true, true}; }
};

class ResourceTransfer : public ConnectFixture {
protected:
    // OverflowingRecords passes its altered copy of the seed here.
    explicit ResourceTransfer(const char* seed = kSeed) : ConnectFixture(seed) {}
    void SetUp() override {
        ConnectFixture::SetUp();
        app->ViewEditSingle("Kova Proj Gantt", true, true, "Entry");
        app->ViewEditSingle("Kova Proj Resources", true, false, "Entry");
        CurrentProjectData = std::make_shared<KovaDataObjects::KovaProjectData>();
        CurrentProjectData->ProjectCode = "P100";
        // With ";" as the list separator, the ";" in "Nuts; zinc" and "S;1" meets it; kEverything
        // expects those names and codes without it ("Nuts zinc", "SUB.S1").
        ASSERT_TRUE(platform::os::RegistrySetString(platform::os::HKEY_CURRENT_USER,
                                                    platform::os::kInternationalKey, "sList", ";"));
        // Calendars come first, so resources can be given base calendars such as CSTANDARD and
        // CSTANDARD.STD. Err is cleared so an error left by the calendar transfer does not reach
        // the test.
        TransferBaseCalendars("STANDARD", false);
        Err().Clear();
        // The log is opened after the calendar transfer, so LogText starts at "Transferring
        // Resources...".
        OpenLog();
    }
    void TearDown() override {
        platform::forms::DiscardAllForms();
        ConnectFixture::TearDown();
    }

    void Transfer(const Switches& s, const std::string& type = "STANDARD") {
        // The type picks the availability type whose calendars the resources receive.
        TransferResourcesAndCostObjects(type, s.equipment, s.tradegroup, s.employee, s.item, s.subcontracting,
                                        s.sundry, s.projectEquipment, s.projectItem, s.projectSubcontracting,
                                        s.projectSundry);
    }
    // The plan's resources by their code.
    std::map<std::string, std::string> Sheet() {
        // Keyed by Text2, which holds the bare code ("EMP.E007") even where the name carries more
        // ("EMP.D10.E007 ..."). The map sorts by code, so comparisons ignore the plan's order.
        std::map<std::string, std::string> out;
        for (msp::Resource r : Plan().Resources())
            if (r) out[r.Text(2)] = Describe(r);
        return out;
    }
};

// A new resource accrues prorated (3) and has no base calendar of its own.
const std::map<std::string, std::string> kEverything = {
    {"EQP.Q1", "EQP.Q1 Crane|h|Crane|2|180|0|3||CSTANDARD.STD"},
    {"EQP.Q2", "EQP.Q2 Barge|d|Barge|3|600|0|3||CSTANDARD"},
    {"EQP.P100.Q9", "EQP.P100.Q9 Own crane|h|Own crane|1|20|0|3||CSTANDARD"},
    {"TRG.T1", "TRG.T1 Masons||Masons|6|52|0|3||CSTANDARD"},
    {"EMP.E007", "EMP.D10.E007 Jones||Jones|1|0|0|3|j@x.org|CSTANDARD.STD"},
    {"EMP.E008", "EMP.D20.E008 Smith||Smith|1|0|0|3||CSTANDARD"},
    {"MAT.123", "MAT.123 Bolts|pc|Bolts|1|0|2|1||"},
    {"MAT.12", "MAT.12 Nuts zinc|pc|Nuts zinc|1|0|1|1||"},
    {"MAT.P100.M9", "MAT.P100.M9 Beams|t|Beams|1|0|9|1||"},
    {"SUB.S1", "SUB.S1 Paint|LS|Paint|1|0|100|3||"},
    {"SUN.N1", "SUN.N1 Fees|LS|Fees|1|0|7|1||"},
};

TEST_F(ResourceTransfer, EveryKindWithItsCodeNameFieldsAndCalendar) {
    // Alerts are on before the run, so the check after it shows that the transfer turns them back
    // on.
    ASSERT_TRUE(app->DisplayAlerts());
    Transfer(Switches::All());
    EXPECT_EQ(Sheet(), kEverything);
    // Sheet collapses resources that share a Text2, so the count check catches duplicates the map
    // would hide.
    EXPECT_EQ(Plan().Resources().Count(), static_cast<int32_t>(kEverything.size()));
    // The transfer leaves the Gantt view current, not the resource view it works in.
    EXPECT_EQ(Plan().CurrentView(), "Kova Proj Gantt");
    // The program's own prompts are off during the transfer only.
    EXPECT_TRUE(app->DisplayAlerts());
    // The order is equipment, trade groups, employees, material, subcontracting, sundry, each
    // standard kind before its project kind. A note appears only for the two project kinds the
    // seed leaves empty.
    EXPECT_EQ(LogText(),
              "Transferring Resources...\r\n"
              "   Standard Equipment...\r\n   Transferring Project Equipment\r\n"
              "   Trade Groups...\r\n   Employees...\r\n"
              "   Standard Material...\r\n   Transferring Project Materials\r\n"
              "   Standard Subcontracting...\r\n   Transferring Project Subcontracting\r\n"
              "     Note: no project subcontracting cost objects found\r\n"
              "   Standard Sundry Cost Object...\r\n   Transferring Project Sundry Cost Objects\r\n"
              "     Note: no project sundry cost objects found\r\n");
}

// A second run finds every resource by its code (employees by Text2, whatever their name says now)
// and only writes names and fields again; 12 is not taken for 123 although "contains" matches both.
TEST_F(ResourceTransfer, ASecondRunRewritesTheSameResources) {
    Transfer(Switches::All());
    for (msp::Resource r : Plan().Resources()) {
        if (!r) continue;
        // A changed description keeps the code in the name; an employee's name may lose it.
        const std::string code = r.Text(2);
        // An employee's new name keeps nothing of its code, e.g. "renamed3". Other names keep the
        // code in front, e.g. "MAT.12 old", so a lookup by name prefix would also match "MAT.123
        // old".
        r.SetName(code.rfind("EMP.", 0) == 0 ? "renamed" + std::to_string(r.Id()) : code + " old");
        // Text3 is spoiled too, so the second run has to write it again to match kEverything.
        r.SetText(3, "stale");
    }
    Transfer(Switches::All());
    EXPECT_EQ(Sheet(), kEverything);
    // An equal count shows that the second run created no resources, only rewrote them.
    EXPECT_EQ(Plan().Resources().Count(), static_cast<int32_t>(kEverything.size()));
}

TEST_F(ResourceTransfer, EachSwitchBringsItsOwnObjects) {
    // Builds a Switches with just the member named by the pointer to member set.
    auto with = [](bool Switches::*s) {
        Switches out;
        out.*s = true;
        return out;
    };
    struct Case {
        const char* name;
        Switches switches;
        std::vector<std::string> codes;
        const char* note; // expected in the log, or nullptr for none
    } cases[] = {
        {"none", {}, {}, nullptr},
        {"equipment", with(&Switches::equipment), {"EQP.Q1", "EQP.Q2"}, nullptr},
        {"project equipment", with(&Switches::projectEquipment), {"EQP.P100.Q9"}, nullptr},
        {"trade groups", with(&Switches::tradegroup), {"TRG.T1"}, nullptr},
        {"employees", with(&Switches::employee), {"EMP.E007", "EMP.E008"}, nullptr},
        {"material", with(&Switches::item), {"MAT.12", "MAT.123"}, nullptr},
        {"project material", with(&Switches::projectItem), {"MAT.P100.M9"}, nullptr},
        {"subcontracting", with(&Switches::subcontracting), {"SUB.S1"}, nullptr},
        {"project subcontracting",
         with(&Switches::projectSubcontracting),
         {},
         "     Note: no project subcontracting cost objects found"},
        {"sundry", with(&Switches::sundry), {"SUN.N1"}, nullptr},
        {"project sundry",
         with(&Switches::projectSundry),
         {},
         "     Note: no project sundry cost objects found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plan is emptied before each case. A snapshot is walked so that deleting does not
        // disturb the iteration.
        for (msp::Resource r : Plan().Resources().Snapshot())
            if (r) r.Delete();
        // Closing and reopening the log leaves LogText with this case's lines only.
        platform::os::CloseFile(platform::os::LogFileNumber);
        OpenLog();
        Transfer(c.switches);
        std::vector<std::string> codes;
        // Codes come out sorted, so "MAT.12" comes before "MAT.123", and the expected lists are
        // written in that order.
        for (const auto& [code, line] : Sheet())
            codes.push_back(code);
        EXPECT_EQ(codes, c.codes);
        std::string log = LogText();
        // A note must appear exactly when the case expects one, and the streamed log shows what
        // was found.
        EXPECT_EQ(log.find("Note:") != std::string::npos, c.note != nullptr) << log;
        if (c.note) { EXPECT_NE(log.find(c.note), std::string::npos) << log; }
        // With all switches off, the log holds only the opening line.
        if (c.codes.empty() && !c.note) { EXPECT_EQ(log, "Transferring Resources...\r\n"); }
    }
}

TEST_F(ResourceTransfer, AnEmptyAvailabilityTypeGivesTheAvailableCalendar) {
    // Calendars are transferred again for an empty type, which the expectations below show naming
    // calendars CAVAILABLE.
    TransferBaseCalendars("", false);
    Err().Clear();
    Switches s;
    s.equipment = true;
    Transfer(s, "");
    EXPECT_EQ(Plan().Resources().Item("EQP.Q2 Barge").BaseCalendar(), "CAVAILABLE");
    // Q1 names its own calendar " STD " in the seed. It comes out trimmed under the available
    // calendar, while Q2 gets the plain one.
    EXPECT_EQ(Plan().Resources().Item("EQP.Q1 Crane").BaseCalendar(), "CAVAILABLE.STD");
}

TEST_F(ResourceTransfer, AKindTheErpCannotListIsLoggedAndTheOthersStillCome) {
    // Reading a department raises error 70, which makes the employee listing fail as a whole.
    erp.Control().ArmFault(
        Fault::Error("Employees.Employee", "getDepartment", 70, 0, "Department unreadable"));
    Transfer(Switches::All());
    std::map<std::string, std::string> expected = kEverything;
    expected.erase("EMP.E007");
    expected.erase("EMP.E008");
    EXPECT_EQ(Sheet(), expected);
    const std::string log = LogText();
    // The error's description is logged between the employees line and the next kind's line, and
    // the run goes on.
    EXPECT_NE(log.find("   Employees...\r\nDepartment unreadable\r\n   Standard Material..."),
              std::string::npos)
        << log;
    // The transfer leaves no error behind for its caller.
    EXPECT_EQ(Err().Number, 0);
}

// The last material's cost price and the last equipment's units do not fit the plan's fields: those two
// records are left out and named in the log, and everything else comes.
class OverflowingRecords : public ResourceTransfer {
protected:
    // The seed lives in a function-local static, so the pointer handed to ConnectFixture stays
    // valid for every test.
    OverflowingRecords() : ResourceTransfer(Seed().c_str()) {}
    static const std::string& Seed() {
        static const std::string seed = [] {
            std::string s = kSeed;
            auto replace = [&](const std::string& from, const std::string& to) {
                // Only the first match is replaced; if the text is not found the seed is left as
                // it is.
                size_t at = s.find(from);
                if (at != std::string::npos) s.replace(at, from.size(), to);
            };
            // "costPrice": 1} first matches material 12 ("costPrice": 100} has "00" before its
            // brace). 1e308 is near the largest double.
            replace("\"costPrice\": 1}", "\"costPrice\": 1e308}");
            // Q2 is the only object with 3 available units, so only it gets the huge count.
            replace("\"costRate\": 600, \"availableUnits\": 3}", "\"costRate\": 600, \"availableUnits\": 3e9}");
            return s;
        }();
        return seed;
    }
};

TEST_F(OverflowingRecords, ANumberThatDoesNotFitCostsItsRecordOnlyAndIsLogged) {
    Transfer(Switches::All());
    std::map<std::string, std::string> expected = kEverything;
    expected.erase("MAT.12");
    expected.erase("EQP.Q2");
    EXPECT_EQ(Sheet(), expected);
    const std::string log = LogText();
    // The rejected equipment is named in the lines right after the project equipment header.
    EXPECT_NE(log.find("   Transferring Project Equipment\r\n"
                       "     Not transferred: EQP.Q2 Barge (the available units out of range)\r\n"),
              std::string::npos)
        << log;
    // The logged name is the ERP's description with its ";", not the cleaned plan name.
    EXPECT_NE(log.find("     Not transferred: MAT.12 Nuts; zinc (the cost price out of range)\r\n"),
              std::string::npos)
        << log;
    // The conversion failure is reported in the record's own words, never as a raw overflow error.
    EXPECT_EQ(log.find("Overflow"), std::string::npos) << log;
    EXPECT_EQ(Err().Number, 0);
}

TEST_F(ResourceTransfer, TheListSeparatorComesFromTheLocale) {
    EXPECT_EQ(GetListSeparator(), ";");
    // A separator longer than one character comes back whole.
    ASSERT_TRUE(platform::os::RegistrySetString(platform::os::HKEY_CURRENT_USER,
                                                platform::os::kInternationalKey, "sList", "||"));
    EXPECT_EQ(GetListSeparator(), "||");
}

TEST_F(ResourceTransfer, TheConnectRunCallsTheTransferWithItsSwitches) {
    // Installs the run's steps so the test can call the transfer hook as the run would.
    InstallConnectRun();
    ConnectRunSteps& steps = ConnectRunHooks();
    ASSERT_TRUE(steps.transferResourcesAndCostObjects);
    // Trade groups alone, then project material alone: the order of the run's switches.
    steps.transferResourcesAndCostObjects(
        "STANDARD", {false, true, false, false, false, false, false, false, false, false});
    steps.transferResourcesAndCostObjects(
        "STANDARD", {false, false, false, false, false, false, false, true, false, false});
    // The hooks and the run pointer are cleared so later tests do not find them installed.
    ConnectRunHooks() = {};
    frmConnectProject::ConnectRun = nullptr;
    std::vector<std::string> codes;
    for (const auto& [code, line] : Sheet())
        codes.push_back(code);
    // Both calls' resources are present: the second run added to the sheet without removing what
    // the first brought.
    EXPECT_EQ(codes, (std::vector<std::string>{"MAT.P100.M9", "TRG.T1"}));
}

} // namespace
} // namespace Grantry::test
