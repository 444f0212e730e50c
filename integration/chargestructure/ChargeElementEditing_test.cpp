/*
 * Tests the charge-element dialog procedures against plans built through the editing fixture. Each
 * case starts a new plan, adds elements and placeholder tasks at chosen outline levels, and
 * selects the task that the overloads without a task act on. When a refusal is expected, the case
 * queues an OK answer carrying its message. ValidateChargeElement is judged by its result and by
 * no queued answer being left over. InsertChargeElementTask is judged by the fields it writes and
 * by the outline and links it leaves behind.
 */
#include "integration/chargestructure/ChargeElementEditing.h"

#include <gtest/gtest.h>

#include "integration/chargestructure/ChargeElementEditingTestSupport.h"
#include "platform/forms/MsgBox.h"

namespace Grantry {
namespace {

using namespace platform::forms;
namespace msp = platform::msproject;
namespace st = steps;

class ChargeElementValidation : public test::EditingFixture {};

// The rules in their order: the first one broken is the one the user is told of.
TEST_F(ChargeElementValidation, EachRuleHasItsMessage) {
    // One row per rule. Every row builds its own plan below, so no row depends on another.
    struct Case {
        const char* name;
        const char* parentType; // "" for a new element at level 1, under the project summary
        // A non-empty standard lets an empty or blank-only code through the first check, because
        // only the trimmed code is tested for emptiness there.
        std::string type, code, standard;
        bool standAlone;
        std::string message; // "" when the values pass
    } cases[] = {
        {"8 characters", "WBS Element", "Work Package", "ABCDEFGH", "", false, ""},
        {"9 characters", "WBS Element", "Work Package", "ABCDEFGHI", "", false,
         "The Charge Element ID should be less than 8 characters long"},
        {"no code but a standard element", "WBS Element", "Work Package", "", "WP.DES . Design", false, ""},
        {"neither", "WBS Element", "Work Package", "", "", false,
         "Please derive the Charge Element from a Standard Charge Element or enter a Charge Element ID "},
        {"dot", "WBS Element", "Work Package", "A.B", "", false,
         "The Charge Element ID cannot have . character in it"},
        {"underscore", "WBS Element", "Work Package", "A_B", "", false,
         "The Charge Element ID cannot have _ character in it"},
        {"unknown type", "WBS Element", "Bogus", "X1", "", false,
         "The parent or entered Charge Element type is not valid."},
        {"work package under planning package", "Planning Package", "Work Package", "X1", "", false, ""},
        {"WBS under work package", "Work Package", "WBS Element", "X1", "", false,
         "WBS Element type is not allowed as a child for Work Package type"},
        {"second cost account", "Project Cost Account", "Project Cost Account", "X1", "", false,
         "Charge Element of type Project Cost Account already exists in branch of the ChBS"},
        {"milestone under milestone", "Milestone", "Milestone", "X1", "", false,
         "A milestone cannot be under another milestone in the ChBS"},
        {"stand-alone milestone", "Milestone", "Milestone", "X1", "", true, ""},
        {"level 1 under the summary task", "", "WBS Element", "X1", "", false, ""},
        {"code taken in other letter case", "WBS Element", "Work Package", "taken", "", false,
         "Another Charge Element has already beenassigned the ID requested"},
        {"8 characters between blanks", "WBS Element", "Work Package", " ABCDEFGH ", "", false, ""},
        {"blanks only", "WBS Element", "Work Package", "   ", "", false,
         "Please derive the Charge Element from a Standard Charge Element or enter a Charge Element ID "},
        {"blanks only but a standard element", "WBS Element", "Work Package", "   ", "WP.DES . Design", false,
         ""},
        {"blank inside", "WBS Element", "Work Package", "OF 5", "", false,
         "The Charge Element ID cannot have a blank in it"},
        {"code taken, with a blank before it", "WBS Element", "Work Package", " taken", "", false,
         "Another Charge Element has already beenassigned the ID requested"},
        {"code taken in other letter case beyond ASCII", "WBS Element", "Work Package", "äre1", "", false,
         "Another Charge Element has already beenassigned the ID requested"},
        {"code taken, stored with blanks", "WBS Element", "Work Package", "OF10", "", false,
         "Another Charge Element has already beenassigned the ID requested"},
    };
    for (const Case& c : cases) {
        // Names the failing row, since all rows share these EXPECT lines.
        SCOPED_TRACE(c.name);
        NewPlan();
        // These three level-1 elements are the ones the duplicate check must find. "taken" and "
        // taken" match TAKEN after SameCode trims and upper-cases both sides.
        AddElement("Other", "TAKEN", "WBS Element", 1);
        // Upper decodes the two-byte ä as U+00E4 and subtracts 0x20 to get U+00C4. So "äre1" and
        // ÄRE1 compare equal.
        AddElement("Letters", "ÄRE1", "WBS Element", 1);
        // This code is stored with a blank and in lower case. "OF10" matches it only because the
        // stored side is trimmed and upper-cased too.
        AddElement("Padded", " of10", "WBS Element", 1);
        msp::Task placeholder;
        // The placeholder sits at level 2 under Parent, so ParentElement returns Parent and its
        // Text10 supplies the parent type in the type rules.
        if (*c.parentType) {
            AddElement("Parent", "P", c.parentType, 1);
            placeholder = Plan().Tasks().Add("New Charge Element");
            placeholder.SetOutlineLevel(2);
        } else {
            // At level 1 the outline parent is the project summary task. Its level is not above 1,
            // so its empty type is not refused.
            placeholder = Plan().Tasks().Add("Top Charge Element");
            placeholder.SetOutlineLevel(1);
        }
        Select(placeholder);
        // Refuse shows one OK-only warning with the message; the answer queued here is the one
        // that warning should take.
        if (!c.message.empty()) user.Add(st::Answer(vbOK, c.message));
        // standAlone is passed by reference, so each row gets its own copy.
        bool standAlone = c.standAlone;
        // With kNewChargeElementTag the checks against children are skipped; only the code, the
        // parent's type and the duplicate scan apply.
        EXPECT_EQ(ValidateChargeElement(c.standard, c.type, c.code, "", standAlone, kNewChargeElementTag),
                  c.message.empty());
        EXPECT_EQ(user.Remaining(), 0u);
    }
    EXPECT_TRUE(Finish());
}

// A change must suit the element's children too; a parent at level 2 without a type is no parent.
TEST_F(ChargeElementValidation, AChangeIsCheckedAgainstTheChildren) {
    struct Case {
        const char* name;
        const char* childType;
        std::string type;
        std::string message;
    } cases[] = {
        {"children, to milestone", "Milestone", "Milestone",
         "The charge element being modified has child charge elements. It thereforecannot be of type Milestone"},
        {"child of a higher type", "Planning Package", "Work Package",
         "Planning Package type is not allowed as a child for Work Package type"},
        {"cost account child", "Project Cost Account", "Project Cost Account",
         "Charge Element of type Project Cost Account already existsin branch of the ChBS"},
        {"suitable child", "Work Package", "Planning Package", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewPlan();
        // The chain is Top, E and C: modifying E at level 2 with a child C at level 3 of the row's
        // type.
        AddElement("Top", "T", "WBS Element", 1);
        msp::Task element = AddElement("Element", "E", "WBS Element", 2, false, "T");
        AddElement("Child", "C", c.childType, 3, false, "E");
        Select(element);
        if (!c.message.empty()) user.Add(st::Answer(vbOK, c.message));
        bool standAlone = false;
        // In modify mode, a Milestone entry is refused for any outline child at all, before
        // ChildElements is looked at. The other rows reach the loop over ChildElements, which
        // returns C.
        EXPECT_EQ(ValidateChargeElement("", c.type, "E", "", standAlone, kModifyChargeElementTag), c.message.empty());
        EXPECT_EQ(user.Remaining(), 0u);
    }

    // Neither Untyped nor Below is an element. ParentElement therefore falls back to Below, the
    // outline parent, at level 2.
    NewPlan();
    Plan().Tasks().Add("Untyped");
    msp::Task below = Plan().Tasks().Add("Below");
    below.SetOutlineLevel(2);
    msp::Task placeholder = Plan().Tasks().Add("New Charge Element");
    placeholder.SetOutlineLevel(3);
    Select(placeholder);
    // Work Package passes as an entered type in the rows above. So the refusal here comes from the
    // empty parent type combined with a parent level above 1.
    user.Add(st::Answer(vbOK, "The parent or entered Charge Element type is not valid."));
    bool standAlone = false;
    EXPECT_FALSE(ValidateChargeElement("", "Work Package", "X", "", standAlone, kNewChargeElementTag));
    EXPECT_TRUE(Finish());
}

// The rules between types hold between elements only: budget lines and the planner's own tasks
// (summaries without code) below or above the element take no part, the elements beyond them do, and
// a refusal names both types.
TEST_F(ChargeElementValidation, OnlyElementsTakePartInTheTypeRules) {
    struct Case {
        const char* name;
        const char* parentType; // the element above, with an own summary task in between when `grouped`
        bool grouped;
        const char* below;     // "line", "group with line", or an element type below an own summary task
        std::string type;      // the type entered for the element
        std::string message;   // "" when the change passes
    } cases[] = {
        {"a budget line below", "Project Cost Account", false, "line", "Work Package", ""},
        {"an own summary with a budget line below", "Project Cost Account", false, "group with line",
         "Work Package", ""},
        {"an element below an own summary", "Project Cost Account", false, "Planning Package", "Work Package",
         "Planning Package type is not allowed as a child for Work Package type"},
        {"to milestone with an element below an own summary", "Project Cost Account", false, "Work Package",
         "Milestone",
         "The charge element being modified has child charge elements. It thereforecannot be of type Milestone"},
        {"below an own summary in a cost account", "Project Cost Account", true, "line", "Work Package", ""},
        {"below an own summary in a work package", "Work Package", true, "line", "WBS Element",
         "WBS Element type is not allowed as a child for Work Package type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewPlan();
        AddElement("Top", "T", "WBS Element", 1);
        AddElement("Parent", "P", c.parentType, 2, false, "T");
        int level = 3;
        // When grouped, an own summary task stands between P and E. ParentElement must climb past
        // it to reach P's type.
        if (c.grouped) Plan().Tasks().Add("Own group").SetOutlineLevel(level++);
        msp::Task element = AddElement("Element", "E", "Work Package", level, false, "P");
        const std::string below = c.below;
        // A labour line below E, either directly or under an own summary. ChildElements finds no
        // element in either branch, so no type rule is applied.
        if (below == "line" || below == "group with line") {
            // ++level moves the summary one level deeper and the line below it. Ungrouped, that
            // gives E at 3, the summary at 4 and the line at 5.
            if (below == "group with line") Plan().Tasks().Add("Own summary").SetOutlineLevel(++level);
            msp::Task line = Plan().Tasks().Add("Engineering hour");
            line.SetOutlineLevel(level + 1);
            line.SetText3("LAB");
        } else {
            // ChildElements descends through this non-element summary and returns C at level+2.
            // C's type is then checked against the type entered for E.
            Plan().Tasks().Add("Own summary").SetOutlineLevel(level + 1);
            AddElement("Child", "C", below, level + 2, false, "E");
        }
        Select(element);
        if (!c.message.empty()) user.Add(st::Answer(vbOK, c.message));
        bool standAlone = false;
        EXPECT_EQ(ValidateChargeElement("", c.type, "E", "", standAlone, kModifyChargeElementTag), c.message.empty());
        EXPECT_EQ(user.Remaining(), 0u);
    }
    EXPECT_TRUE(Finish());
}

// An element with anything below it cannot become a milestone, whatever it is now and whatever is
// below it: elements of any type, budget-line subtasks, the planner's own tasks. Without anything
// below it, it can.
TEST_F(ChargeElementValidation, AnElementWithTasksBelowItIsNoMilestone) {
    const std::string refused =
        "The charge element being modified has child charge elements. It thereforecannot be of type Milestone";
    // Four element types times ten kinds below gives forty plans, each traced by name.
    const char* elementTypes[] = {"WBS Element", "Project Cost Account", "Planning Package", "Work Package"};
    const char* childKinds[] = {"nothing",          "material line",        "labour line",
                                "own task",         "own summary with line", "WBS Element",
                                "Project Cost Account", "Planning Package", "Work Package",
                                "Milestone"};
    for (const char* elementType : elementTypes) {
        for (const char* kind : childKinds) {
            SCOPED_TRACE(std::string(elementType) + " with " + kind + " below");
            NewPlan();
            AddElement("Top", "T", "WBS Element", 1);
            msp::Task element = AddElement("Element", "E", elementType, 2, false, "T");
            const std::string below = kind;
            if (below == "material line" || below == "labour line") {
                msp::Task line = Plan().Tasks().Add("Line");
                line.SetOutlineLevel(3);
                line.SetText3(below == "material line" ? "MAT" : "LAB");
                line.SetText20("7");
                line.SetText8("3");
            } else if (below == "own task") {
                Plan().Tasks().Add("Own task").SetOutlineLevel(3);
            } else if (below == "own summary with line") {
                Plan().Tasks().Add("Own summary").SetOutlineLevel(3);
                msp::Task line = Plan().Tasks().Add("Line");
                line.SetOutlineLevel(4);
                line.SetText3("LAB");
            } else if (below != "nothing") {
                AddElement("Child", "C", below, 3, false, "E");
            }
            // Next, at E's own level, ends E's branch. In the "nothing" case E therefore has no
            // outline children.
            AddElement("Next", "N", "Work Package", 2, false, "T");
            Select(element);
            // Every kind except "nothing" is refused with the milestone message. The
            // outline-children check runs before the type loop, so even a WBS Element below never
            // reaches a type message.
            const bool refuse = below != "nothing";
            if (refuse) user.Add(st::Answer(vbOK, refused));
            bool standAlone = false;
            EXPECT_EQ(ValidateChargeElement("", "Milestone", "E", "", standAlone, kModifyChargeElementTag), !refuse);
            EXPECT_EQ(user.Remaining(), 0u);
        }
    }
    EXPECT_TRUE(Finish());
}

// Acts on the selected task through the overload without a task.
TEST_F(ChargeElementValidation, TheEntryIsWrittenIntoTheActiveTask) {
    AddElement("Top", "T", "WBS Element", 1);
    msp::Task task = Plan().Tasks().Add("New Charge Element");
    task.SetOutlineLevel(2);
    Select(task);
    // The code is trimmed and upper-cased to DE10. The parent code " t " becomes T and the OBS
    // code is trimmed, while the standard reference is kept as typed.
    InsertChargeElementTask("Design", "de10", "PCA.ACC . Cost account", "Project Cost Account", " t ", false,
                            " ENG ");
    EXPECT_EQ(task.Name(), "Design");
    EXPECT_EQ(task.Text1(), "DE10");
    EXPECT_EQ(task.Text9(), "PCA.ACC . Cost account");
    EXPECT_EQ(task.Text10(), "Project Cost Account");
    EXPECT_EQ(task.Text15(), "T");
    EXPECT_EQ(task.Text12(), "ENG");
    EXPECT_TRUE(task.Flag3());
    // Flag1 is set only for an element at level 1 that is no milestone. This task is at level 2.
    EXPECT_FALSE(task.Flag1()) << "not at level 1";
    EXPECT_FALSE(task.Milestone());
    // Date9 and Date10 copy the task's start and finish once scheduling is done.
    EXPECT_EQ(platform::automation::CDate(task.Date9()), task.Start());
}

// The stored code is the typed one without its blanks, in upper case letter by letter.
TEST_F(ChargeElementValidation, TheCodeIsStoredTrimmedInUpperCase) {
    // Some traced cases from UpperLetter. ÿ U+00FF maps to U+0178. ł U+0142 is even within
    // U+0139–U+0148, so it drops to U+0141. ŋ U+014B clears its low bit to U+014A. ё U+0451 minus
    // 0x50 gives U+0401.
    const std::pair<std::string, std::string> cases[] = {
        {" de10 ", "DE10"}, {"ä1", "Ä1"}, {"øst", "ØST"}, {"ÿ", "Ÿ"}, {"łódź", "ŁÓDŹ"},
        {"ŋ", "Ŋ"},         {"ωя", "ΩЯ"}, {"ё", "Ё"},     {"Ä1", "Ä1"}, {"1-2", "1-2"},
        // the last letters of their ranges
        {"ňžџķŷ", "ŇŽЏĶŶ"}, {"ϋþ", "ΫÞ"}};
    for (const auto& [typed, stored] : cases) {
        SCOPED_TRACE(typed);
        NewPlan();
        AddElement("Top", "T", "WBS Element", 1);
        msp::Task task = Plan().Tasks().Add("New Charge Element");
        task.SetOutlineLevel(2);
        Select(task);
        InsertChargeElementTask("Design", typed, "", "Work Package", "t", false, "");
        EXPECT_EQ(task.Text1(), stored);
    }
}

// A milestone entered deeper than its parent comes up to it step by step, here two levels; the row
// after it stays where it was and does not become the milestone's child.
TEST_F(ChargeElementValidation, AMilestoneComesUpTwoLevelsAndLeavesTheNextRowAlone) {
    // The milestone is entered at level 4 while its parent P is at level 2. The outline loop
    // outdents once per step, 4 to 3 to 2, and stops when the levels are equal.
    msp::Task top = AddElement("Top", "T", "WBS Element", 1);
    msp::Task parent = AddElement("Parent", "P", "Planning Package", 2, false, "T");
    AddElement("Child", "C", "Work Package", 3, false, "P");
    msp::Task task = Plan().Tasks().Add("New Charge Element");
    task.SetOutlineLevel(4);
    msp::Task next = AddElement("Next", "N", "Planning Package", 2, false, "T");
    Select(task);
    // InsertChargeElementTask finds the parent by comparing Text1 with the upper-cased parent code
    // exactly. "P" therefore finds the element coded P.
    InsertChargeElementTask("Gate", "G", "", "Milestone", "P", false, "");
    EXPECT_EQ(Names(), "1:Top 2:Parent 3:Child 2:Gate 2:Next ");
    EXPECT_EQ(task.OutlineChildren().Count(), 0);
    // Outdenting moves only the milestone, so Next keeps Top as its outline parent.
    EXPECT_EQ(next.OutlineParent().Text1(), top.Text1());
    // The single predecessor is the link to P that LinkPredecessors adds.
    EXPECT_EQ(task.PredecessorTasks().Count(), 1);
    EXPECT_EQ(parent.OutlineLevel(), 2);
}

// A milestone beside its parent goes to the parent's level, linked finish-to-finish; with milestones
// as subtasks it stays where it is, unlinked.
TEST_F(ChargeElementValidation, AMilestoneIsPlacedBesideItsParent) {
    // Runs the same entry with the MilestoneAsSubtask property off and then on. When it is on,
    // InsertChargeElementTask takes the branch that only sets a zero duration and the milestone
    // flag.
    for (bool milestoneAsSubtask : {false, true}) {
        SCOPED_TRACE(milestoneAsSubtask);
        NewPlan();
        SetProperty("MilestoneAsSubtask", platform::automation::Variant(milestoneAsSubtask));
        AddElement("Top", "T", "WBS Element", 1);
        msp::Task parent = AddElement("Parent", "P", "Planning Package", 2, false, "T");
        parent.SetDuration(platform::automation::Variant(960.0));
        msp::Task task = Plan().Tasks().Add("New Charge Element");
        task.SetOutlineLevel(3);
        Select(task);
        InsertChargeElementTask("Gate", "G", "", "Milestone", "P", false, "");
        EXPECT_TRUE(task.Milestone());
        // With milestones as subtasks the task keeps its entered level 3. Otherwise it moves up to
        // P's level 2.
        EXPECT_EQ(task.OutlineLevel(), milestoneAsSubtask ? 3 : 2);
        EXPECT_EQ(task.PredecessorTasks().Count(), milestoneAsSubtask ? 0 : 1);
        if (!milestoneAsSubtask) {
            ASSERT_EQ(task.TaskDependencies().Count(), 1);
            // The one dependency must have the finish-to-finish type passed to LinkPredecessors.
            EXPECT_EQ(task.TaskDependencies().Item(1).Type, msp::pjFinishToFinish);
        }
    }
}

} // namespace
} // namespace Grantry
