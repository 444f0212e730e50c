#include "platform/os/JsonNesting.h"

namespace platform::os {

namespace {

constexpr size_t kPathLevels = 6; // the levels of the way down that are named

// The end of the string whose opening quote is at `open`: the index of its closing quote, or the
// text's size when it is cut short.
size_t StringEnd(std::string_view text, size_t open) {
    for (size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i;
    }
    return text.size();
}

} // namespace

std::optional<NestedTooDeep> JsonNestedPast(std::string_view text, size_t deepest) {
    struct Level {
        bool object;
        bool wantsKey; // an object's next string is a member's name
        size_t element;
    };
    std::vector<Level> levels; // the values open, outermost first
    // Of the first kPathLevels levels open, the member or element being read in each.
    std::vector<std::variant<std::string, size_t>> path;
    std::optional<NestedTooDeep> found;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '"': {
            const size_t end = StringEnd(text, i);
            if (!levels.empty() && levels.back().wantsKey) {
                levels.back().wantsKey = false;
                if (levels.size() <= path.size())
                    path[levels.size() - 1] = std::string(text.substr(i + 1, end - i - 1));
            }
            i = end;
            break;
        }
        case '{':
        case '[':
            if (levels.size() >= deepest && !found) found = NestedTooDeep{path, 0};
            levels.push_back({c == '{', c == '{', 0});
            if (levels.size() <= kPathLevels) {
                if (c == '{')
                    path.emplace_back(std::string());
                else
                    path.emplace_back(size_t{0});
            }
            if (found && levels.size() > found->depth) found->depth = levels.size();
            break;
        case '}':
        case ']':
            if (levels.empty()) break;
            if (levels.size() <= path.size()) path.pop_back();
            levels.pop_back();
            break;
        case ',':
            if (levels.empty()) break;
            ++levels.back().element;
            levels.back().wantsKey = levels.back().object;
            if (!levels.back().object && levels.size() <= path.size())
                path[levels.size() - 1] = levels.back().element;
            break;
        default: break;
        }
    }
    return found;
}

} // namespace platform::os
