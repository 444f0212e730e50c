// The demo backend's master data read back through the resource and calendar classes: every cost
// object, employee, trade group, availability type, calendar and exception date arrives.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dataobjects/KovaCalendarData.h"
#include "dataobjects/KovaResourceData.h"
#include "platform/middleware/TestBackend.h"

using namespace platform::automation;
using namespace KovaDataObjects;
using nlohmann::json;

namespace {

// Reads the whole seed file named at build time by KOVA_DEMO_SEED. A missing file yields empty
// text, and json::parse in the fixture then throws on it.
std::string DemoSeedText() {
    auto file = std::filesystem::path(KOVA_DEMO_SEED);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the codes in the collection's order. An absent collection gives an empty list, so a
// transfer that found nothing matches only an expected empty list.
std::vector<std::string> Codes(const OptionalCollection<KovaResource>& records) {
    std::vector<std::string> out;
    if (records)
        for (const auto& r : *records)
            out.push_back(r->ResourceCodeInMsP);
    return out;
}

} // namespace

// Members are initialised in declaration order, so text is read before seed parses it. The backend
// then serves the same text the expectations are built from.
class DemoMasterDataTest : public ::testing::Test {
protected:
    std::string text = DemoSeedText();
    json seed = json::parse(text);
    platform::middleware::TestBackend erp{text};
    std::string connector = "DEMO";
};

// Expected codes are built per kind in seed order: company-wide cost objects first as
// "<kind>.<code>", then the project's own as "<kind>.<project>.<code>". For example, kind MAT,
// project P1 and code C7 give "MAT.P1.C7". Vectors are compared whole, so order counts as well as
// content.
TEST_F(DemoMasterDataTest, EveryResourceAndCostObjectOfAProject) {
    ASSERT_FALSE(seed["costObjects"].empty());
    const std::string project = seed["projects"][0]["id"];
    KovaResourceData data;
    data.TransferMaterialCostObjects(connector, project, "", true, true);
    data.TransferLaborCostObjects(connector, project, true, true);
    data.TransferSubContractCostObjects(connector, project, "", true, true);
    data.TransferSundryCostObjects(connector, project, "", true, true);
    data.TransferEquipments(connector, project, "", true, true);
    // A single check of the shared error state, made after all five transfers.
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    std::map<std::string, std::vector<std::string>> expected;
    for (const auto& c : seed["costObjects"])
        expected[c["kind"]].push_back(c["kind"].get<std::string>() + "." + c["code"].get<std::string>());
    for (const auto& c : seed["projects"][0]["costObjects"])
        expected[c["kind"]].push_back(c["kind"].get<std::string>() + "." + project + "." +
                                      c["code"].get<std::string>());
    EXPECT_EQ(Codes(data.Materials), expected["MAT"]);
    EXPECT_EQ(Codes(data.Labors), expected["LAB"]);
    EXPECT_EQ(Codes(data.Subcontracts), expected["SUB"]);
    EXPECT_EQ(Codes(data.Sundries), expected["SUN"]);
    EXPECT_EQ(Codes(data.Equipments), expected["EQP"]);

    // Employees are expected as "EMP.<code>" with the name "EMP.<department>.<code> <name>", and
    // trade groups as "TRG.<code>", each in seed order.
    data.TransferEmployees(connector, "");
    data.TransferTradeGroups(connector, project, "");
    std::vector<std::string> employees, names, groups;
    for (const auto& e : seed["employees"]) {
        employees.push_back("EMP." + e["code"].get<std::string>());
        names.push_back("EMP." + e["department"].get<std::string>() + "." + e["code"].get<std::string>() +
                        " " + e["name"].get<std::string>());
    }
    for (const auto& t : seed["tradeGroups"])
        groups.push_back("TRG." + t["code"].get<std::string>());
    EXPECT_EQ(Codes(data.Employees), employees);
    ASSERT_TRUE(data.Employees.has_value());
    // Names and e-mails are compared by index, pairing the i-th employee read with the i-th seed
    // employee.
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ((*data.Employees)[i]->ResourceNameInMsP, names[i]);
        EXPECT_EQ((*data.Employees)[i]->Email, seed["employees"][i]["email"]);
    }
    EXPECT_EQ(Codes(data.TradeGroups), groups);
}

// Availability types are only counted. Each standard week is then read back as day details and
// checked against its seed lines.
TEST_F(DemoMasterDataTest, EveryCalendarWithItsWeekAndExceptions) {
    KovaCalendarData data;
    auto types = data.getAvailabilityType(connector);
    ASSERT_TRUE(types.has_value());
    EXPECT_EQ(types->size(), seed["availabilityTypes"].size());
    for (const auto& week : seed["standardWeeks"]) {
        std::set<std::string> days;
        std::map<std::string, int> linesOfDay;
        for (const auto& line : week["lines"]) {
            days.insert(line["day"].get<std::string>());
            ++linesOfDay[line["day"].get<std::string>()];
            // An interval starting at 00:00 reads as one not in use, and the day's later ones are lost.
            EXPECT_NE(line["start"].get<int>(), 0) << week["availabilityType"] << " day " << line["day"];
        }
        // Each week must read back as seven days, and the days counted as working must equal the
        // seed's distinct days. A day's in-use intervals, those with a non-zero start, must equal
        // its seed lines capped at three. For example, day "2" with two seed lines needs
        // StartTime1 and StartTime2 set and StartTime3 zero.
        auto details = data.getStandardCalendarDetails(connector, week["availabilityType"]);
        ASSERT_TRUE(details.has_value());
        EXPECT_EQ(details->size(), 7u);
        size_t working = 0;
        for (const auto& d : *details) {
            working += d->Working;
            int inUse = (d->StartTime1 != 0) + (d->StartTime2 != 0) + (d->StartTime3 != 0);
            EXPECT_EQ(inUse, std::min(linesOfDay[d->CalDay], 3)) << week["availabilityType"] << " day " << d->CalDay;
        }
        EXPECT_EQ(working, days.size());
    }

    // Calendars are compared with the seed by position, so they must arrive in seed order.
    data.getCalendarList(connector);
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    ASSERT_TRUE(data.Calendars.has_value());
    ASSERT_EQ(data.Calendars->size(), seed["calendars"].size());
    std::set<std::string> names;
    for (size_t i = 0; i < data.Calendars->size(); ++i) {
        KovaCalendar& calendar = *(*data.Calendars)[i];
        const auto& written = seed["calendars"][i];
        EXPECT_EQ(calendar.Code, written["code"]);
        // Parents come first, so a derived calendar's parent already has its name.
        if (written.contains("parent")) { EXPECT_TRUE(names.count(calendar.ParentCalendar)) << calendar.Code; }
        names.insert(calendar.CalendarCodeInMsP);

        // Exception dates go into a set, so a date the seed lists twice is expected only once.
        std::set<std::string> dates;
        if (written.contains("exceptions"))
            for (const auto& e : written["exceptions"])
                dates.insert(e["date"].get<std::string>());
        auto exceptions = calendar.getCalendarExceptions(connector, calendar);
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        ASSERT_TRUE(exceptions.has_value());
        EXPECT_EQ(exceptions->size(), dates.size()) << calendar.Code;
    }
}
