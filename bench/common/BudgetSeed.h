// The large project the budget benches start from: project BIG, plan MAIN, a top element T, cost
// accounts of 40 work packages each, and waiting budget lines of all five cost types spread over the
// work packages (labour lines with an employee, a trade group or neither).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bench {

inline std::string Code(const char* prefix, int i) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%s%04d", prefix, i);
    return buffer;
}

// Project BIG, plan MAIN: a top element, accounts of 40 work packages each, and the lines spread
// over the work packages, every cost type and labour line kind (employee, trade group, neither).
// extraCostObjects: so many more cost objects of each kind, and employees, that no line names (as an ERP
// of many resources holds them); they come into the plan as resources like the others.
inline nlohmann::json MakeSeed(int elements, int lines, int extraCostObjects = 0) {
    nlohmann::json seed = {{"release", "tt7.1_a"}, {"company", {{"number", 7}}}};
    seed["costObjects"] = nlohmann::json::array({
        {{"kind", "MAT"}, {"code", "CONCRETE"}, {"description", "Concrete"}, {"unit", "m3"}, {"costPrice", 145}},
        {{"kind", "MAT"}, {"code", "REBAR"}, {"description", "Rebar"}, {"unit", "t"}, {"costPrice", 980}},
        {{"kind", "LAB"}, {"code", "W01"}, {"description", "Site hour"}, {"unit", "h"}, {"costRate", 58}},
        {{"kind", "EQP"}, {"code", "CRANE"}, {"description", "Crane"}, {"unit", "h"}, {"costRate", 180}},
        {{"kind", "EQP"}, {"code", "EXCAV"}, {"description", "Excavator"}, {"unit", "h"}, {"costRate", 95}},
        {{"kind", "SUB"}, {"code", "SURVEY"}, {"description", "Survey"}, {"unit", "day"}, {"costPrice", 850}},
        {{"kind", "SUN"}, {"code", "PERMIT"}, {"description", "Permit"}, {"unit", "LS"}, {"costPrice", 2500}},
    });
    seed["employees"] = nlohmann::json::array({{{"code", "E100"}, {"name", "Anna Berg"}}, {{"code", "E200"}, {"name", "Jonas Keller"}}});
    for (int i = 1; i <= extraCostObjects; ++i) {
        for (const char* kind : {"MAT", "LAB", "EQP", "SUB", "SUN"})
            seed["costObjects"].push_back({{"kind", kind}, {"code", Code("AX", i)}, {"description", "Extra"}, {"unit", "h"}});
        seed["employees"].push_back({{"code", Code("AX", i)}, {"name", "Extra " + Code("AX", i)}});
    }
    seed["tradeGroups"] = nlohmann::json::array({{{"code", "CARP"}, {"description", "Carpenters"}, {"costRate", 52}}});
    nlohmann::json ces = nlohmann::json::array();
    ces.push_back({{"id", "T"}, {"description", "Top"}, {"type", 1}, {"start", "2025-01-06 08:00"},
                   {"finish", "2026-12-18 17:00"}});
    std::vector<std::string> packages;
    std::string account;
    for (int i = 1; i < elements; ++i) {
        if ((i - 1) % 41 == 0) {
            account = Code("A", i);
            ces.push_back({{"id", account}, {"description", "Account " + account}, {"type", 2}, {"parent", "T"}});
        } else {
            packages.push_back(Code("W", i));
            ces.push_back({{"id", packages.back()}, {"description", "Package " + packages.back()}, {"type", 4},
                           {"parent", account}, {"start", "2025-02-03 08:00"}, {"finish", "2025-06-27 17:00"}});
        }
    }
    nlohmann::json budgetLines = nlohmann::json::array();
    const char* materials[] = {"CONCRETE", "REBAR"};
    const char* equipment[] = {"CRANE", "EXCAV"};
    for (int i = 0; i < lines; ++i) {
        const std::string& ce = packages[static_cast<size_t>(i) % packages.size()];
        const int costType = i / static_cast<int>(packages.size()) % 5 + 1;
        nlohmann::json line = {{"chargeElement", ce}, {"costType", costType}, {"quantity", 10 + i % 7},
                     {"requiredQuantity", 80 + i % 13}, {"duration", 5}, {"requiredDuration", 40},
                     {"costAmount", 1000 + i}, {"start", "2025-03-03 08:00"}, {"finish", "2025-04-25 17:00"}};
        switch (costType) {
        case 1: line["costObject"] = materials[i % 2]; break;
        case 2:
            line["costObject"] = "W01";
            if (i % 3 == 0) line["employee"] = i % 2 ? "E100" : "E200";
            if (i % 3 == 1) line["tradeGroup"] = "CARP";
            break;
        case 3: line["costObject"] = equipment[i % 2]; break;
        case 4: line["costObject"] = "SURVEY"; break;
        default: line["costObject"] = "PERMIT"; break;
        }
        budgetLines.push_back(line);
    }
    seed["projects"] = nlohmann::json::array({{{"id", "BIG"},
                                     {"description", "Large project"},
                                     {"leadingPlan", "MAIN"},
                                     {"plans", nlohmann::json::array({{{"id", "MAIN"},
                                                             {"topChargeElement", "T"},
                                                             {"chargeElements", ces},
                                                             {"budgetLines", budgetLines}}})}}});
    return seed;
}

} // namespace bench
