// Find and FindNext: the UI language's test words, search order and wrap, Yes/No fields, hidden rows.
#include "platform/msproject/TestFixture.h"

namespace platform::msproject::testing {
namespace {

// Rows: 1 A "A10", 2 B "B12" (milestone), 3 C "B123", 4 blank, 5 D "X" (milestone), 6 E "b12".
class FindPlan : public MsProjectTest {
protected:
    // Lay builds the six rows, gives each named task its Text1 code and marks B and D as
    // milestones, then clears the error object so that a test's error checks see only what its own
    // calls raise.
    void Lay() {
        // The number in each pair is an outline level: B and C sit under A, and E sits under D.
        // The empty name with level 0 is the blank row 4, which is why D is row 5 and E is row 6.
        Build({{"A", 1}, {"B", 2}, {"C", 2}, {"", 0}, {"D", 1}, {"E", 2}});
        const std::pair<const char*, const char*> codes[] = {
            {"A", "A10"}, {"B", "B12"}, {"C", "B123"}, {"D", "X"}, {"E", "b12"}};
        for (auto [name, code] : codes)
            Named(name).SetText1(code);
        Named("B").SetMilestone(true);
        Named("D").SetMilestone(true);
        Err().Clear();
    }
    // Reads the task in the active cell and gives its Id, or 0 when that cell holds no task.
    int32_t ActiveRowTaskId() const {
        Task t = app->ActiveCell().Task();
        return t ? t.Id() : 0;
    }
};

struct FindCase {
    const char* title;
    int32_t lcid;
    const char* field;
    const char* test;
    Variant value;
    bool next;
    int32_t fromRow;
    bool found;
    int32_t rowAfter; // the Id of the active task afterwards (no filter: row = Id)
    int32_t error;
};

class FindTable : public FindPlan, public ::testing::WithParamInterface<FindCase> {
protected:
    // The application starts in the case's language. 1033 cases take English test words and 1031
    // cases take German ones, and both take the literal "=".
    ApplicationOptions Options() override {
        ApplicationOptions o;
        o.uiLanguage = GetParam().lcid;
        return o;
    }
};

// Find runs once from the selected row. When nothing is found, the active row stays put, which is
// why every case with found false has rowAfter equal to fromRow.
TEST_P(FindTable, FindsTheNextMatchingRow) {
    const FindCase& c = GetParam();
    Lay();
    app->SelectRow(c.fromRow, false);
    bool found = app->Find(c.field, c.test, c.value, c.next);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(Err().Number, c.error) << Err().Description;
    EXPECT_EQ(ActiveRowTaskId(), c.rowAfter);
}

// EqualsIgnoresCase starts on B12 at row 2 and searches forward. Row 3 holds B123, which is not
// equal, and the blank row 4 and X at row 5 do not match, so the next equal entry is E's "b12" at
// row 6. ActiveRowIsSearchedLast starts on D and wraps through rows 6 and 1 to 4 before D itself
// matches. Refused words, another language's Yes/No value and unknown fields all give error 1004.
INSTANTIATE_TEST_SUITE_P(
    Table, FindTable,
    ::testing::Values(
        FindCase{"EnglishEquals", 1033, "Text1", "equals", "B12", true, 1, true, 2, 0},
        FindCase{"EqualsIgnoresCase", 1033, "text1", "EQUALS", "B12", true, 2, true, 6, 0},
        FindCase{"LiteralEqualsSignWraps", 1033, "Text1", "=", "A10", true, 6, true, 1, 0},
        FindCase{"ContainsIsASubstringTest", 1033, "Text1", "contains", "12", true, 2, true, 3, 0},
        FindCase{"ContainsExactlyIsAWholeEntry", 1033, "Text1", "contains exactly", "B12", true, 2, true, 6, 0},
        FindCase{"ActiveRowIsSearchedLast", 1033, "Text1", "equals", "X", true, 5, true, 5, 0},
        FindCase{"NotFoundKeepsTheActiveRow", 1033, "Text1", "equals", "nope", true, 3, false, 3, 0},
        FindCase{"BackwardsWhenNextIsFalse", 1033, "Text1", "contains", "12", false, 3, true, 2, 0},
        FindCase{"YesNoFieldWithYes", 1033, "Milestone", "equals", "Yes", true, 2, true, 5, 0},
        FindCase{"YesNoFieldRefusesAnotherLanguage", 1033, "Milestone", "equals", "Ja", true, 1, false, 1,
                 1004},
        FindCase{"EnglishRefusesGermanWord", 1033, "Text1", "Gleich", "B12", true, 1, false, 1, 1004},
        FindCase{"UnknownFieldFails", 1033, "Text99", "equals", "B12", true, 1, false, 1, 1004},
        FindCase{"GermanGleich", 1031, "Text1", "Gleich", "B12", true, 1, true, 2, 0},
        FindCase{"GermanWordIgnoresCase", 1031, "Text1", "gleich", "X", true, 1, true, 5, 0},
        FindCase{"GermanEnthaeltWithUmlautInCapitals", 1031, "Text1", "ENTHÄLT", "12", true, 2, true, 3, 0},
        FindCase{"GermanJaForYesNo", 1031, "Milestone", "Gleich", "Ja", true, 2, true, 5, 0},
        FindCase{"GermanRefusesEnglishEquals", 1031, "Text1", "equals", "B12", true, 1, false, 1, 1004},
        FindCase{"GermanAcceptsEqualsSign", 1031, "Text1", "=", "B123", true, 1, true, 3, 0}),
    [](const auto& info) { return std::string(info.param.title); });

class Find : public FindPlan {};

TEST_F(Find, FindNextReachesEveryLaterMatchThenWraps) {
    Lay();
    app->SelectRow(1, false);
    ASSERT_TRUE(app->Find("Text1", "contains", "12"));
    std::vector<int32_t> ids{ActiveRowTaskId()};
    // The walk of the milestone marking: go on while the found Id grows.
    int32_t previous = 0, current = ids.back();
    // The walk stops at the first Id that does not grow, which is the wrap. The cap of ten Ids
    // ends the loop if FindNext never wraps. From row 1, "contains 12" gives 2 (B12), 3 (B123) and
    // 6 ("b12", matched regardless of case), then wraps back to 2.
    while (previous < current && ids.size() < 10) {
        EXPECT_TRUE(app->FindNext());
        previous = current;
        current = ActiveRowTaskId();
        ids.push_back(current);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 6, 2}));
    EXPECT_EQ(Err().Number, 0);
}

TEST_F(Find, CollapsedAndFilteredRowsAreNotSearched) {
    Lay();
    // Hiding A's subtasks takes rows 2 and 3 out of the search, so B123, which only C holds,
    // cannot be found until every task is shown again.
    Named("A").OutlineHideSubTasks();
    app->SelectRow(1, false);
    // B and C are hidden under A; E ("b12") is the only visible match.
    ASSERT_TRUE(app->Find("Text1", "equals", "B12"));
    EXPECT_EQ(ActiveRowTaskId(), 6);
    EXPECT_FALSE(app->Find("Text1", "equals", "B123"));
    app->OutlineShowAllTasks();
    EXPECT_TRUE(app->Find("Text1", "equals", "B123"));
    EXPECT_EQ(ActiveRowTaskId(), 3);

    // The filter keeps only the milestones, B and D, so the view's rows no longer equal task Ids:
    // view row 2 is D, whose Id is 5.
    app->FilterEdit("Milestones", true, true, "Milestone", "equals", "Yes");
    app->FilterApply("Milestones");
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_FALSE(app->Find("Text1", "equals", "A10"));
    EXPECT_TRUE(app->Find("Text1", "equals", "X"));
    // Rows of the filtered view: B, D.
    EXPECT_EQ(ActiveRowTaskId(), 5);
    app->SelectRow(2, false);
    EXPECT_EQ(ActiveRowTaskId(), 5);
}

TEST_F(Find, SearchesResourceRowsInAResourceView) {
    Lay();
    // In the resource view, Find matches resource fields such as Name and Text2, and the active
    // cell then holds a resource rather than a task.
    Resources resources = Plan().Resources();
    Resource crane = resources.Add("EQP.CR20 Crane");
    crane.SetText2("EQP.CR20");
    Resource jones = resources.Add("EMP.E007 Jones");
    jones.SetText2("EMP.E007");
    app->ViewApply("Resource Sheet", true);
    EXPECT_TRUE(app->Find("Name", "contains", "E007"));
    EXPECT_EQ(app->ActiveCell().Resource(), jones);
    EXPECT_FALSE(app->ActiveCell().Task());
    EXPECT_TRUE(app->Find("text2", "contains", "CR20"));
    EXPECT_EQ(app->ActiveCell().Resource().Text2(), "EQP.CR20");
    EXPECT_EQ(Err().Number, 0);
    // A task field has no meaning on resource rows.
    EXPECT_FALSE(app->Find("Milestone", "equals", "Yes"));
    EXPECT_EQ(Err().Number, 1004);
}

// The test words are those of the program's language at each search: "equals" is taken by an English
// program and refused by a German one started after it in the same process.
TEST_F(Find, TheTestWordsAreThoseOfTheLanguageAtEachSearch) {
    Lay();
    EXPECT_TRUE(app->Find("Text1", "equals", "B12"));
    EXPECT_EQ(Err().Number, 0);
    QuitApplication();
    ApplicationOptions german;
    german.uiLanguage = 1031;
    // The restarted application has no plan open, so FileNew and Lay rebuild the same rows before
    // searching in German.
    app = StartApplication(german);
    ASSERT_TRUE(app);
    app->FileNew(false);
    Lay();
    EXPECT_FALSE(app->Find("Text1", "equals", "B12"));
    EXPECT_EQ(Err().Number, 1004);
    EXPECT_EQ(Err().Description, "The argument value is not valid.");
    Err().Clear();
    EXPECT_TRUE(app->Find("Text1", "gleich", "B12"));
    EXPECT_EQ(Err().Number, 0);
}

TEST_F(Find, NeedsAnOpenPlan) {
    // With every plan closed, Find fails with 1004, while FindNext is only required to raise some
    // nonzero error.
    app->FileCloseAll(pjDoNotSave);
    EXPECT_FALSE(app->Find("Text1", "equals", "x"));
    EXPECT_EQ(Err().Number, 1004);
    Err().Clear();
    EXPECT_FALSE(app->FindNext());
    EXPECT_NE(Err().Number, 0);
}

} // namespace
} // namespace platform::msproject::testing
