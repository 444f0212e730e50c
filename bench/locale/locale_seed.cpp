// Writes an ERP seed from the demo seed for the commands that turn numbers and times into text one at a
// time: twenty calendars with many exceptions each, a small project CAL to connect a plan to them, and
// in the demo project BRIDGE many material lines on Foundations (BR21) and many equipment lines, each
// with a cost object of its own, on Superstructure (BR22).
//
//   locale-seed DEMO_SEED OUT_SEED LINES ASSIGNMENTS EXCEPTIONS
//
// The output depends on the three numbers only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

constexpr int kCalendars = 20;

std::string Format(const char* format, int a) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, a);
    return buffer;
}

// "YYYY-MM-DD" of the day `n` days after 1 January 2024.
std::string DayAfterNewYear2024(int n) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 2024, month = 0, day = n;
    for (;;) {
        const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        const int length = lengths[month] + (month == 1 && leap ? 1 : 0);
        if (day < length) break;
        day -= length;
        if (++month == 12) month = 0, ++year;
    }
    char text[40]; // room for any three numbers, as the compiler counts them
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month + 1, day + 1);
    return text;
}

// One exception a day from 1 January 2024: a day off, a morning, an afternoon or a day to midnight, the
// times shifted a little from calendar to calendar.
json Exceptions(int calendar, int count) {
    json list = json::array();
    const int shift = (calendar % 4) * 15;
    for (int n = 0; n < count; ++n) {
        json e = {{"date", DayAfterNewYear2024(n)}};
        switch ((n + calendar) % 4) {
        case 0: e["working"] = 0; break;
        case 1: e.update({{"working", 1}, {"start", 700 + shift}, {"end", 1130}}); break;
        case 2: e.update({{"working", 1}, {"start", 1300}, {"end", 1815 + shift}}); break;
        default: e.update({{"working", 1}, {"start", 600 + shift}, {"end", 2400}}); break;
        }
        list.push_back(e);
    }
    return list;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: locale-seed DEMO_SEED OUT_SEED LINES ASSIGNMENTS EXCEPTIONS\n";
        return 2;
    }
    const int lines = std::atoi(argv[3]), assignments = std::atoi(argv[4]), exceptions = std::atoi(argv[5]);
    std::ifstream in(argv[1]);
    json seed = json::parse(in, nullptr, false);
    if (seed.is_discarded() || !seed.contains("projects") || !seed.contains("calendars")) {
        std::cerr << argv[1] << " is not an ERP seed\n";
        return 1;
    }
    for (int k = 1; k <= kCalendars; ++k)
        seed["calendars"].push_back({{"code", Format("K%02d", k)},
                                     {"start", "2024-01-01"},
                                     {"end", "2027-12-31"},
                                     {"exceptions", Exceptions(k, exceptions)}});
    json elements = json::array();
    elements.push_back({{"id", "CY"}, {"description", "Calendar yard"}, {"type", 1}});
    elements.push_back({{"id", "CY10"}, {"description", "Yard works"}, {"type", 4}, {"parent", "CY"},
                        {"start", "2024-03-01 08:00"}, {"finish", "2024-12-20 17:00"}});
    json plan = {{"id", "MAIN"}, {"description", "Main schedule"}, {"topChargeElement", "CY"},
                 {"chargeElements", elements}};
    seed["projects"].push_back({{"id", "CAL"},
                                {"description", "Calendar yard"},
                                {"start", "2024-03-01 08:00"},
                                {"finish", "2024-12-20 17:00"},
                                {"leadingPlan", "MAIN"},
                                {"plans", json::array({plan})}});
    for (json& project : seed["projects"]) {
        if (project["id"] != "BRIDGE") continue;
        for (int i = 1; i <= assignments; ++i)
            project["costObjects"].push_back({{"kind", "EQP"},
                                              {"code", Format("Q%04d", i)},
                                              {"description", Format("Machine %d", i)},
                                              {"unit", "h"},
                                              {"costRate", 80 + i % 50},
                                              {"availableUnits", 1}});
        for (json& plan : project["plans"]) {
            if (plan["id"] != "MAIN") continue;
            for (int i = 0; i < lines; ++i) {
                const double quantity = 10 + i % 97 + 0.25 * (i % 4);
                plan["budgetLines"].push_back({{"chargeElement", "BR21"},
                                               {"costType", 1},
                                               {"costObject", "CONCRETE"},
                                               {"quantity", quantity},
                                               {"requiredQuantity", quantity},
                                               {"costAmount", quantity * 145},
                                               {"start", "2024-08-01 08:00"},
                                               {"finish", "2024-11-29 17:00"}});
            }
            for (int i = 1; i <= assignments; ++i) {
                const double hours = 4 + i % 37 + 0.5 * (i % 2);
                plan["budgetLines"].push_back({{"chargeElement", "BR22"},
                                               {"costType", 3},
                                               {"costObject", Format("Q%04d", i)},
                                               {"costObjectProject", "BRIDGE"},
                                               {"duration", hours / 8},
                                               {"requiredDuration", hours},
                                               {"costAmount", hours * (80 + i % 50)},
                                               {"start", "2024-12-02 08:00"},
                                               {"finish", "2025-06-13 17:00"}});
            }
        }
    }
    std::ofstream out(argv[2]);
    out << seed.dump(1) << "\n";
    return out ? 0 : 1;
}
