// Resources, assignments, ResourceAssignment, Work and Units written as text, and baselines.
#include <functional>

#include "platform/msproject/TestFixture.h"

namespace platform::msproject::testing {
namespace {

// The fixture builds tasks CE and Line with the levels given, three resources whose Text2 holds a
// short code, and a comma decimal separator, so text such as "2,5" is read as 2.5.
class ResourcesAndAssignments : public MsProjectTest {
protected:
    ApplicationOptions Options() override {
        ApplicationOptions o;
        o.decimalSeparator = ",";
        return o;
    }
    void SetUp() override {
        MsProjectTest::SetUp();
        Build({{"CE", 1}, {"Line", 2}});
        auto r = Plan().Resources();
        r.Add("MAT.A100 Steel  plate  5mm").SetText2("MAT.A100");
        r.Add("EMP.D10.E007 Jones").SetText2("EMP.E007");
        r.Add("EQP.CR20 Crane").SetText2("EQP.CR20");
        // The setup's own calls leave Err clear, so each test starts from number 0.
        Err().Clear();
    }
    Resource R(const char* name) const { return Plan().Resources().Item(name); }
};

// A refused call does not end the test. It sets Err().Number and the test goes on, clearing it
// before the next check.
TEST_F(ResourcesAndAssignments, AddRefusesASecondAssignmentOfOneResource) {
    Task line = Named("Line");
    Assignment a = line.Assignments().Add(R("EQP.CR20 Crane").Id(), 0.0);
    EXPECT_EQ(Err().Number, 0);
    EXPECT_EQ(a.ResourceName(), "EQP.CR20 Crane");
    EXPECT_DOUBLE_EQ(a.Units(), 0);
    EXPECT_EQ(a.TaskID(), line.Id());
    // The same resource on the same task again is refused, even with other units.
    line.Assignments().Add(R("EQP.CR20 Crane").Id(), 1.0);
    EXPECT_EQ(Err().Number, 1004);
    Err().Clear();
    // 99 is not the Id of any resource, so Add fails and Count stays 1.
    line.Assignments().Add(99);
    EXPECT_EQ(Err().Number, 1004);
    EXPECT_EQ(line.Assignments().Count(), 1);
    Err().Clear();
    Plan().Resources().Item("Nobody");
    EXPECT_EQ(Err().Number, 1004);
    Err().Clear();

    Assignment b = line.Assignments().Add(R("EMP.D10.E007 Jones").Id());
    // Writing ResourceName moves the assignment; an unknown or already assigned name is refused.
    b.SetResourceName("MAT.A100 Steel  plate  5mm");
    EXPECT_EQ(Err().Number, 0);
    EXPECT_EQ(b.ResourceName(), "MAT.A100 Steel  plate  5mm");
    // The crane is already on Line through a, so moving b onto it is refused.
    b.SetResourceName("EQP.CR20 Crane");
    EXPECT_EQ(Err().Number, 1004);
    Err().Clear();
    b.SetResourceName("Nobody");
    EXPECT_EQ(Err().Number, 1004);
    EXPECT_EQ(b.ResourceName(), "MAT.A100 Steel  plate  5mm");

    // line.Resources() follows the task's assignment order, not the resource list. a (the crane)
    // came first, and b was moved to the steel plate, so the codes read EQP.CR20 then MAT.A100
    // although the plate is first in the list.
    std::vector<std::string> names;
    for (const Resource& r : line.Resources())
        names.push_back(r.Text2());
    EXPECT_EQ(names, (std::vector<std::string>{"EQP.CR20", "MAT.A100"}));
    // Resource::Assignments finds the crane's single assignment by scanning the plan's tasks.
    EXPECT_EQ(R("EQP.CR20 Crane").Assignments().Count(), 1);
}

TEST_F(ResourcesAndAssignments, WalkingWhileDeleting) {
    Task line = Named("Line");
    for (const char* name : {"MAT.A100 Steel  plate  5mm", "EMP.D10.E007 Jones", "EQP.CR20 Crane"})
        line.Assignments().Add(R(name).Id());
    // A snapshot visits every assignment present when the walk starts.
    int visited = 0;
    for (Assignment a : line.Assignments().Snapshot()) {
        ++visited;
        a.Delete();
    }
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(line.Assignments().Count(), 0);
    // The live walk re-reads Count: deleting while walking skips the next one.
    for (const char* name : {"MAT.A100 Steel  plate  5mm", "EMP.D10.E007 Jones", "EQP.CR20 Crane"})
        line.Assignments().Add(R(name).Id());
    visited = 0;
    // Trace: with three assignments, the walk visits index 1 and deletes it, then visits index 2
    // (the third one added) and deletes it. Index 3 is then past Count 1, so the one added second
    // is left.
    for (Assignment a : line.Assignments()) {
        ++visited;
        a.Delete();
    }
    EXPECT_EQ(visited, 2);
    EXPECT_EQ(line.Assignments().Count(), 1);
}

TEST_F(ResourcesAndAssignments, ResourceAssignmentActsOnTheSelectedTask) {
    // Selecting Line's row makes it the task ResourceAssignment acts on; pjAssign gives the new
    // assignment 1 unit.
    app->SelectRow(Named("Line").Id(), false);
    app->ResourceAssignment("EQP.CR20 Crane", pjAssign);
    EXPECT_EQ(Err().Number, 0);
    Assignments as = Named("Line").Assignments();
    ASSERT_EQ(as.Count(), 1);
    EXPECT_DOUBLE_EQ(as.Item(1).Units(), 1);
    // pjReplace keeps the assignment and swaps its resource, so Item(1) now names Jones.
    app->ResourceAssignment("EQP.CR20 Crane", pjReplace, "EMP.D10.E007 Jones");
    EXPECT_EQ(as.Item(1).ResourceName(), "EMP.D10.E007 Jones");
    struct Case {
        const char* resource;
        int32_t operation;
        const char* with;
    };
    // Each case is refused: an unknown resource, Jones already on the task, the crane no longer on
    // it, and a replacement that does not exist. None of them changes the count.
    for (auto c : {Case{"Nobody", pjAssign, ""}, Case{"EMP.D10.E007 Jones", pjAssign, ""},
                   Case{"EQP.CR20 Crane", pjReplace, "MAT.A100 Steel  plate  5mm"},
                   Case{"EMP.D10.E007 Jones", pjReplace, "Nobody"}}) {
        Err().Clear();
        app->ResourceAssignment(c.resource, c.operation, c.with);
        EXPECT_EQ(Err().Number, 1004) << c.resource << " " << c.operation;
    }
    EXPECT_EQ(as.Count(), 1);
    // No task on the active row.
    Err().Clear();
    app->SelectRow(3, false);
    app->ResourceAssignment("EQP.CR20 Crane", pjAssign);
    EXPECT_EQ(Err().Number, 1004);
}

TEST_F(ResourcesAndAssignments, WorkAndUnitsAsTextAreReadInTheDefaultWorkUnit) {
    Project p = Plan();
    Task line = Named("Line");
    Assignment a = line.Assignments().Add(R("EQP.CR20 Crane").Id(), 0.0);
    struct Case {
        int32_t workUnit;
        Variant written;
        double minutes;
    };
    // Text is read in the default work unit and a number as minutes. From these cases an hour is
    // 60 minutes, a day 480 (so 1,5 days is 720) and a week 2400; a leading blank is allowed and a
    // minus sign gives negative work.
    const Case cases[] = {
        {pjHour, "4", 240},     {pjHour, "2,5", 150}, {pjDay, "1,5", 720}, {pjMinute, "90", 90},
        {pjWeek, "1", 2400},    {pjHour, 240.0, 240}, // a number is minutes whatever the unit
        {pjHour, " 12,5", 750}, {pjHour, "-3", -180},
    };
    for (const auto& c : cases) {
        p.SetDefaultWorkUnits(c.workUnit);
        // The assignment and the task are both given the same value, so both must come to the same
        // minutes.
        a.SetWork(c.written);
        line.SetWork(c.written);
        EXPECT_DOUBLE_EQ(a.Work(), c.minutes) << automation::CStr(c.written);
        EXPECT_DOUBLE_EQ(line.Work(), c.minutes) << automation::CStr(c.written);
    }
    // Units written as text also use the comma separator.
    a.SetUnits("2,5");
    EXPECT_DOUBLE_EQ(a.Units(), 2.5);
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    a.SetWork("lots");
    EXPECT_EQ(Err().Number, 13);
    Err().Clear();
    p.SetDefaultWorkUnits(4);
    EXPECT_EQ(Err().Number, 1004);
    // Lags are read in the default duration unit.
    p.SetDefaultDurationUnits(pjHour);
    // With hours as the duration unit, a lag written "1,5" is 90 minutes.
    Named("Line").LinkPredecessors(Named("CE"), pjFinishToFinish, "1,5");
    EXPECT_DOUBLE_EQ(Named("Line").TaskDependencies().Item(1).Lag, 90);
    EXPECT_EQ(Named("Line").TaskDependencies().Item(1).Type, pjFinishToFinish);
}

// A task's assignments keep their order whichever are deleted: from the front one by one (as Convert
// Assignments to Tasks takes them), from the middle and the end, with new ones added in between.
TEST_F(ResourcesAndAssignments, AssignmentsKeepTheirOrderWhicheverAreDeleted) {
    Task line = Named("Line");
    std::vector<std::string> want;
    // Twelve new resources, R0 to R11, are each assigned to Line in turn, so want mirrors the
    // assignment order.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "R" + std::to_string(i);
        line.Assignments().Add(Plan().Resources().Add(name).Id());
        want.push_back(name);
    }
    // Reads the order twice, by 1-based Item index and by the range walk, and both must match
    // want.
    auto expect = [&](const char* after) {
        std::vector<std::string> names;
        for (int32_t i = 1; i <= line.Assignments().Count(); ++i)
            names.push_back(line.Assignments().Item(i).ResourceName());
        EXPECT_EQ(names, want) << after;
        names.clear();
        for (const Assignment& a : line.Assignments())
            names.push_back(a.ResourceName());
        EXPECT_EQ(names, want) << after << ", walked";
    };
    // Trace: rounds 0 to 2 drop R0, R1 and R2. Round 2 then drops Item(3), which is R5, and adds N
    // at the end. Rounds 3 to 6 drop R3, R4, R6 and R7, leaving R8, R9, R10, R11, N.
    for (int round = 0; round < 7; ++round) {
        line.Assignments().Item(1).Delete();
        want.erase(want.begin());
        expect("the first deleted");
        if (round == 2) {
            line.Assignments().Item(3).Delete();
            want.erase(want.begin() + 2);
            line.Assignments().Add(Plan().Resources().Add("N").Id());
            want.push_back("N");
            expect("one from the middle deleted, one added");
        }
    }
    // Dropping the last one (N) and then deleting resource R9, which Resource::Delete also takes
    // off Line, leaves R8, R10, R11.
    line.Assignments().Item(line.Assignments().Count()).Delete();
    want.pop_back();
    Plan().Resources().Item("R9").Delete();
    std::erase(want, "R9");
    expect("the last and a resource deleted");
    ASSERT_EQ(Err().Number, 0) << Err().Description;
}

TEST_F(ResourcesAndAssignments, ResourceFieldsAndDeletion) {
    Resource crane = R("EQP.CR20 Crane");
    crane.SetMaxUnits(3);
    crane.SetStandardRate(80);
    crane.SetCostPerUse(10);
    crane.SetAccrueAt(1);
    crane.SetEMailAddress("crane@example.org");
    EXPECT_EQ(Err().Number, 0);
    // "Max Units" and "text2" reach the same fields the setters write as "MaxUnits" and "Text2".
    EXPECT_EQ(crane.GetField("Max Units"), Variant(3.0));
    EXPECT_EQ(crane.GetField("text2"), Variant("EQP.CR20"));
    crane.SetAccrueAt(9);
    EXPECT_EQ(Err().Number, 1004);
    Err().Clear();
    Named("Line").Assignments().Add(crane.Id()).SetWork(120.0);
    // 120 minutes of work is 2 hours at a standard rate of 80, plus 10 per use, giving 170.
    EXPECT_DOUBLE_EQ(Named("Line").Cost(), 120 / 60.0 * 80 + 10);
    // Deleting the crane takes its assignment off Line and leaves the other two resources.
    crane.Delete();
    EXPECT_EQ(Plan().Resources().Count(), 2);
    EXPECT_EQ(Named("Line").Assignments().Count(), 0);
    EXPECT_EQ(R("MAT.A100 Steel  plate  5mm").Id(), 1);
}

// A resource found by its name (letter case aside) is the first of the list that has that name now:
// each change of the table is made after every name was looked up once, so that what was found before
// is at hand when the names are looked up again (a new name before an old one, which would tell that
// the old one is gone).
struct NameCase {
    const char* title;
    std::function<void(Application&, Project)> change;
    std::vector<std::pair<const char*, const char*>> found; // a name asked for, the Text2 of the answer
};

class ResourceNames : public ResourcesAndAssignments, public ::testing::WithParamInterface<NameCase> {};

// All four names are looked up once before the change, so any answer kept from that round is at
// hand. Nobody fails, hence the Clear.
TEST_P(ResourceNames, AreFoundAsTheListHasThemNow) {
    for (const char* name : {"MAT.A100 Steel  plate  5mm", "EMP.D10.E007 Jones", "EQP.CR20 Crane", "Nobody"})
        Plan().Resources().Item(name);
    Err().Clear();
    GetParam().change(*app, Plan());
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    for (const auto& [name, text2] : GetParam().found) {
        Resource r = Plan().Resources().Item(name);
        // A null Text2 means the name must not be found.
        if (!text2) {
            EXPECT_EQ(Err().Number, 1004) << name;
            Err().Clear();
            continue;
        }
        EXPECT_EQ(Err().Number, 0) << name << ": " << Err().Description;
        EXPECT_EQ(r ? r.Text2() : "<none>", text2) << name;
        Err().Clear();
    }
}

// Each case is named after its title. Nothing shows that letter case is ignored but a trailing
// blank is not. Renamed shows the old name is gone at once. AddedBefore (Before 1) puts the new
// one first, so it answers; AddedAfter appends, so the old one still answers. NewName finds a name
// that failed in the first round.
INSTANTIATE_TEST_SUITE_P(
    Changes, ResourceNames,
    ::testing::Values(
        NameCase{"Nothing", [](Application&, Project) {},
                 {{"eqp.cr20 CRANE", "EQP.CR20"}, {"EQP.CR20 Crane ", nullptr}, {"Nobody", nullptr}}},
        NameCase{"Renamed",
                 [](Application&, Project p) { p.Resources().Item("EQP.CR20 Crane").SetName("EQP.CR20 Tower crane"); },
                 {{"EQP.CR20 Tower crane", "EQP.CR20"}, {"EQP.CR20 Crane", nullptr}}},
        NameCase{"RenamedThroughTheField",
                 [](Application&, Project p) {
                     // A rename through SetField with "Name" must reach the name lookup just as
                     // SetName does.
                     p.Resources().Item("EMP.D10.E007 Jones").SetField("Name", Variant("EMP.D10.E007 Smith"));
                 },
                 {{"emp.d10.e007 smith", "EMP.E007"}, {"EMP.D10.E007 Jones", nullptr}}},
        NameCase{"RenamedToTheNameOfAnEarlierOne",
                 [](Application&, Project p) {
                     // The plate and the crane now share a name. The plate is first in the list,
                     // so it answers, and the crane's old name is gone.
                     p.Resources().Item("EQP.CR20 Crane").SetField("Name", Variant("MAT.A100 Steel  plate  5mm"));
                 },
                 {{"EQP.CR20 Crane", nullptr}, {"MAT.A100 STEEL  PLATE  5MM", "MAT.A100"}}},
        NameCase{"AnotherOfTheSameNameAddedBefore",
                 [](Application&, Project p) { p.Resources().Add("eqp.cr20 crane", 1).SetText2("EQP.NEW"); },
                 {{"EQP.CR20 Crane", "EQP.NEW"}}},
        NameCase{"AnotherOfTheSameNameAddedAfter",
                 [](Application&, Project p) { p.Resources().Add("EQP.CR20 Crane").SetText2("EQP.NEW"); },
                 {{"EQP.CR20 Crane", "EQP.CR20"}}},
        NameCase{"FirstOfTwoDeleted",
                 [](Application&, Project p) {
                     // The copy goes last, so deleting the first of the two leaves it as the only
                     // match.
                     p.Resources().Add("EQP.CR20 Crane").SetText2("EQP.NEW");
                     p.Resources().Item("EQP.CR20 Crane").Delete();
                 },
                 {{"EQP.CR20 Crane", "EQP.NEW"}, {"EMP.D10.E007 Jones", "EMP.E007"}}},
        NameCase{"ResourcesSorted",
                 [](Application& a, Project p) {
                     p.Resources().Add("eqp.cr20 crane").SetText2("EQP.NEW");
                     // This lookup runs while the original crane is still the first of the two.
                     p.Resources().Item("EQP.CR20 Crane"); // the first of the two
                     a.ViewApply("Resource Sheet", true);
                     // Sorting by Text2 descending gives MAT.A100, EQP.NEW, EQP.CR20, EMP.E007, so
                     // EQP.NEW is now the first with the crane's name.
                     a.Sort({.Key1 = "Text2", .Ascending1 = false});
                 },
                 {{"EQP.CR20 Crane", "EQP.NEW"}, {"MAT.A100 Steel  plate  5mm", "MAT.A100"}}},
        NameCase{"NewName", [](Application&, Project p) { p.Resources().Add("Nobody").SetText2("NEW"); },
                 {{"nobody", "NEW"}, {"EQP.CR20 Crane", "EQP.CR20"}}}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.title); });

class Baselines : public MsProjectTest {};

TEST_F(Baselines, SaveIntoTheBaselineOrAnInterimPlan) {
    Build({{"A", 1}, {"B", 1}});
    Named("A").SetStart(At(2024, 6, 3, 8, 0));
    Named("A").SetDuration(480.0);
    Named("B").SetStart(At(2024, 6, 4, 8, 0));
    Named("B").SetDuration(960.0);
    // Before any save, the baseline start reads "NA".
    EXPECT_EQ(Named("A").BaselineStart(), Variant("NA"));
    // Saving every task copies start, finish and duration into the baseline. B's 960 minutes from
    // 4 June 8:00 end on 5 June 17:00.
    app->BaselineSave(true, 0, 0);
    EXPECT_EQ(Named("A").BaselineStart(), Variant(At(2024, 6, 3, 8, 0)));
    EXPECT_EQ(Named("B").BaselineFinish(), Variant(At(2024, 6, 5, 17, 0)));
    EXPECT_DOUBLE_EQ(Named("B").BaselineDuration(), 960);
    // The selected row only, into Start3/Finish3.
    Named("A").SetStart(At(2024, 6, 10, 8, 0));
    app->SelectRow(1, false);
    // With false, only row 1 (A) is saved, into the third start and finish.
    app->BaselineSave(false, 0, 3);
    EXPECT_EQ(Named("A").StartN(3), Variant(At(2024, 6, 10, 8, 0)));
    EXPECT_EQ(Named("A").GetField("Finish3"), Variant(At(2024, 6, 10, 17, 0)));
    EXPECT_EQ(Named("B").StartN(3), Variant("NA"));
    // A second save overwrites without asking.
    app->BaselineSave(true, 0, 0);
    EXPECT_EQ(Named("A").BaselineStart(), Variant(At(2024, 6, 10, 8, 0)));
    EXPECT_EQ(Err().Number, 0);
    app->BaselineSave(true, 0, 11);
    EXPECT_EQ(Err().Number, 1004);
}

// Summaries take their baseline from their subtasks: dates, duration and cost as the task shows them.
TEST_F(Baselines, SummariesSaveWhatTheyShowRolledUpFromTheirSubtasks) {
    // Outline: Top holds S1 (with a and b) and, after a blank row, S2 (with c, and d below c) and
    // e; Lone stands alone at level 1.
    Build({{"Top", 1}, {"S1", 2}, {"a", 3}, {"b", 3}, {"", 0}, {"S2", 2}, {"c", 3}, {"d", 4}, {"e", 2}, {"Lone", 1}});
    Resource crane = Plan().Resources().Add("EQP.CR20 Crane");
    crane.SetStandardRate(80);
    crane.SetCostPerUse(10);
    const char* names[] = {"a", "b", "c", "d", "e", "Lone"};
    // Durations cycle through 1, 2 and 3 days by i % 3 (a 480, b 960, c 1440, d 480, e 960, Lone
    // 1440). Fixed costs rise from 0 to 500 in steps of 100.
    for (int i = 0; i < 6; ++i) {
        Named(names[i]).SetStart(At(2024, 6, 3 + i, 8, 0));
        Named(names[i]).SetDuration(480.0 * (i % 3 + 1));
        Named(names[i]).SetFixedCost(100.0 * i);
    }
    Named("b").Assignments().Add(crane.Id()).SetWork(120.0);
    Named("d").Assignments().Add(crane.Id()).SetWork(60.0);
    Named("S2").SetFixedCost(7);
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    app->BaselineSave(true, 0, 0);
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    // The blank row has no name and is left out. Each task's baseline must equal what it shows,
    // summaries included.
    for (const char* name : {"Top", "S1", "a", "b", "S2", "c", "d", "e", "Lone"}) {
        Task t = Named(name);
        EXPECT_EQ(t.BaselineStart(), Variant(t.Start())) << name;
        EXPECT_EQ(t.BaselineFinish(), Variant(t.Finish())) << name;
        EXPECT_DOUBLE_EQ(t.BaselineDuration(), t.Duration()) << name;
        EXPECT_DOUBLE_EQ(t.BaselineCost(), t.Cost()) << name;
    }
    EXPECT_EQ(Named("Top").BaselineStart(), Variant(At(2024, 6, 3, 8, 0)));
    // S2's cost rolls up its own 7, c's 200, d's 300 and d's crane work: 60 minutes at 80 per hour
    // plus 10 per use, which is 90.
    EXPECT_DOUBLE_EQ(Named("S2").BaselineCost(), 7 + 200 + 300 + (60 / 60.0 * 80 + 10));
}

} // namespace
} // namespace platform::msproject::testing
