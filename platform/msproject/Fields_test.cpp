#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/msproject/Model.h"

namespace platform::msproject::detail {
namespace {

// A field's name is found in any case and with blanks or underscores, for the kind of row asked for only;
// asking for the same spelling again, or for another kind of row, gives the same answers as the first time.
TEST(FieldNames, EachKindOfRowKnowsItsOwnFieldsWhateverTheSpelling) {
    struct Case {
        FieldRef::Entity entity;
        const char* name;
        bool known;
        FieldType type;
        int index;
    } cases[] = {
        {FieldRef::TaskField, "Text1", true, FieldType::Text, 0},
        {FieldRef::TaskField, "TEXT30", true, FieldType::Text, 29},
        {FieldRef::TaskField, "Text31", false, FieldType::Text, 0},
        {FieldRef::TaskField, "Duration", true, FieldType::Duration, 0},
        {FieldRef::TaskField, "Start3", true, FieldType::MaybeDate, 2},
        {FieldRef::TaskField, "Initials", false, FieldType::Text, 0},
        {FieldRef::ResourceField, "Initials", true, FieldType::Text, 0},
        {FieldRef::ResourceField, "initials", true, FieldType::Text, 0},
        {FieldRef::ResourceField, "Duration", false, FieldType::Text, 0},
        {FieldRef::ResourceField, "Start3", false, FieldType::Text, 0},
        {FieldRef::ResourceField, "Max Units", true, FieldType::Number, 0},
        {FieldRef::ResourceField, "Max_Units", true, FieldType::Number, 0},
        {FieldRef::AssignmentField, "Units", true, FieldType::Number, 0},
        {FieldRef::TaskField, "Units", false, FieldType::Text, 0},
        {FieldRef::AssignmentField, "Task Name", true, FieldType::Text, 0},
        {FieldRef::AssignmentField, "Number20", true, FieldType::Number, 19},
        {FieldRef::AssignmentField, "Initials", false, FieldType::Text, 0},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " for kind " + std::to_string(c.entity) + ", round " +
                         std::to_string(round));
            std::optional<FieldRef> found = LookupField(c.entity, c.name);
            ASSERT_EQ(found.has_value(), c.known);
            if (!c.known) continue;
            EXPECT_EQ(found->entity, c.entity);
            EXPECT_EQ(found->type, c.type);
            EXPECT_EQ(found->index, c.index);
        }
    // The same field under two spellings is one field.
    EXPECT_EQ(LookupField(FieldRef::ResourceField, "Max Units")->code,
              LookupField(FieldRef::ResourceField, "MAXUNITS")->code);
    EXPECT_NE(LookupField(FieldRef::TaskField, "Text1")->code, LookupField(FieldRef::TaskField, "Flag1")->code);
}

} // namespace
} // namespace platform::msproject::detail
