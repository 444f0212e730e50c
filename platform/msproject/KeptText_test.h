#pragma once
// For tests of plan files that hold values this program does not know: the text the program writes of
// such a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace platform::msproject::testing {

// `text`, a plan as the JSON library writes it (one blank of indent a level), with the lists and objects
// at `places` (pointers into `doc`, the same plan) written on one line: as the program writes the values
// it keeps of a file.
inline std::string KeptCompactly(std::string text, const nlohmann::json& doc,
                                 const std::vector<std::string>& places) {
    for (const std::string& place : places) {
        const nlohmann::json::json_pointer at(place);
        const nlohmann::json& value = doc.at(at);
        if (!value.is_structured() || value.empty()) continue;
        std::string indented;
        for (char c : value.dump(1)) {
            indented += c;
            if (c == '\n') indented.append(std::count(place.begin(), place.end(), '/'), ' ');
        }
        const std::string key = nlohmann::json(at.back()).dump() + ": ";
        const size_t where = text.find(key + indented);
        if (where == std::string::npos) {
            ADD_FAILURE() << place << " is not in the text as the library writes it";
            continue;
        }
        text.replace(where, key.size() + indented.size(), key + value.dump());
    }
    return text;
}

} // namespace platform::msproject::testing
