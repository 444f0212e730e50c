#pragma once
// How deep a JSON text nests, found without reading it into a tree: the JSON library copies, writes
// and compares its trees level by level, one call a level, so a file nested many thousands deep would
// end the program before it could say what is wrong. Readers of files look first and refuse a file
// that nests past what they could have written.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::os {

struct NestedTooDeep {
    // The way down to the first value nested past the bound: a member's name or an element's number
    // (from 0) a level, at most the first few levels.
    std::vector<std::variant<std::string, size_t>> path;
    size_t depth = 0; // the deepest level the text reaches (the outermost value is level 1)
};

// The first place where `text` nests deeper than `deepest` levels, or nothing when it never does. The
// text is not checked otherwise: what is not JSON is left to the parser.
std::optional<NestedTooDeep> JsonNestedPast(std::string_view text, size_t deepest);

} // namespace platform::os
