// A summary task's start and finish are its subtasks' earliest start and latest finish, also when they
// were read before the plan changed: each change that moves a subtask's dates, the outline or the
// calendar, made after every summary's dates were read once.
#include <functional>

#include "platform/msproject/TestFixture.h"

namespace platform::msproject::testing {
namespace {

using Change = std::function<void(Application&, Project, const std::function<Task(const char*)>&)>;

// Names one change to the plan. Its title becomes the test's name through the generator at the end
// of INSTANTIATE_TEST_SUITE_P.
struct DatesCase {
    const char* title;
    Change change;
};

// Each parameter is applied once to the same outline, after every summary's dates have been read.
class SummaryDates : public MsProjectTest, public ::testing::WithParamInterface<DatesCase> {
protected:
    // T (S (A, B), C), D (E): A, B, C and E are working tasks of their own dates.
    void SetUp() override {
        MsProjectTest::SetUp();
        // The levels make T a summary of S and C, S a summary of A and B, and D a summary of E.
        Build({{"T", 1}, {"S", 2}, {"A", 3}, {"B", 3}, {"C", 2}, {"D", 1}, {"E", 2}});
        Named("A").SetStart(At(2026, 1, 6, 8));
        Named("A").SetDuration(Variant(960.0));
        Named("B").SetStart(At(2026, 1, 12, 8));
        Named("B").SetDuration(Variant(480.0));
        // C starts before A and B, so T's start comes from C, a level-2 leaf, and not from S.
        Named("C").SetStart(At(2026, 1, 5, 13));
        Named("C").SetDuration(Variant(240.0));
        Named("E").SetStart(At(2026, 2, 2, 8));
        Named("E").SetDuration(Variant(2400.0));
        ASSERT_EQ(Err().Number, 0) << Err().Description;
    }

    // The earliest start and latest finish of the tasks without subtasks below `t`, each read alone.
    static void LeafSpan(const Task& t, bool& any, Date& start, Date& finish) {
        // Summaries below `t` are walked through rather than compared, so only leaves set the
        // span.
        for (const Task& c : t.OutlineChildren()) {
            if (c.OutlineChildren().Count() > 0) {
                LeafSpan(c, any, start, finish);
                continue;
            }
            // The first leaf sets both bounds through `any`, so the default Date never takes part
            // in a comparison.
            if (!any || c.Start() < start) start = c.Start();
            if (!any || c.Finish() > finish) finish = c.Finish();
            any = true;
        }
    }

    // Every summary (the project's included) against its subtasks; each summary's dates are read, so
    // that a later change finds them read before.
    void ExpectSummariesSpanTheirSubtasks(const std::string& when) {
        // The project summary task is not among PlanTasks, so it is added first.
        std::vector<Task> summaries = {Plan().ProjectSummaryTask()};
        // Blank rows come back as empty handles and are skipped.
        for (const Task& t : PlanTasks().Snapshot())
            if (t && t.OutlineChildren().Count() > 0) summaries.push_back(t);
        for (const Task& s : summaries) {
            bool any = false;
            Date start, finish;
            LeafSpan(s, any, start, finish);
            // Each summary collected here has children, so its walk should reach at least one
            // leaf.
            ASSERT_TRUE(any);
            EXPECT_EQ(s.Start(), start) << s.Name() << " " << when;
            EXPECT_EQ(s.Finish(), finish) << s.Name() << " " << when;
        }
        // The plan's own finish must agree with its summary task's finish.
        EXPECT_EQ(Plan().Finish(), Plan().ProjectSummaryTask().Finish()) << when;
    }
};

TEST_P(SummaryDates, FollowTheirSubtasksAfterAChange) {
    // This first read makes every summary's dates read before the change is made.
    ExpectSummariesSpanTheirSubtasks("before");
    GetParam().change(*app, Plan(), [this](const char* name) { return Named(name); });
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    ExpectSummariesSpanTheirSubtasks("after");
    // And again, from what was kept.
    ExpectSummariesSpanTheirSubtasks("read again");
}

// Returns the task's Id, which is the row that Add and SelectRow take. A missing name gives 0.
int32_t RowOf(Project p, const char* name) {
    for (const Task& t : p.Tasks().Snapshot())
        if (t && t.Name() == name) return t.Id();
    return 0;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SummaryDates,
    ::testing::Values(
        DatesCase{"StartOfADeepSubtask",
                  [](Application&, Project, auto named) { named("A").SetStart(At(2026, 3, 2, 8)); }},
        DatesCase{"StartEarlierThanAll",
                  [](Application&, Project, auto named) { named("B").SetStart(At(2025, 12, 1, 8)); }},
        DatesCase{"Duration", [](Application&, Project, auto named) { named("B").SetDuration(Variant(9600.0)); }},
        DatesCase{"Finish", [](Application&, Project, auto named) { named("C").SetFinish(At(2026, 4, 1, 17)); }},
        DatesCase{"FieldByName",
                  [](Application&, Project, auto named) { named("E").SetField("Start", Variant(At(2026, 5, 4, 8))); }},
        DatesCase{"ConstraintDate",
                  [](Application&, Project, auto named) {
                      // The constraint date is set after the constraint type.
                      named("A").SetConstraintType(4);
                      named("A").SetConstraintDate(Variant(At(2026, 6, 1, 8)));
                  }},
        DatesCase{"MilestoneLinkedToAnotherTask",
                  [](Application&, Project, auto named) {
                      named("C").SetDuration(Variant(0.0));
                      named("C").SetMilestone(true);
                      // With this link, LinkPredecessors moves milestone C to E's finish (a lag of
                      // 0). That pulls T's finish out to E's.
                      named("C").LinkPredecessors(named("E"), pjFinishToStart, Variant("0"));
                  }},
        DatesCase{"Indent", [](Application&, Project, auto named) { named("C").OutlineIndent(); }},
        DatesCase{"Outdent", [](Application&, Project, auto named) { named("B").OutlineOutdent(); }},
        DatesCase{"OutdentOutOfTheFirstSummary", [](Application&, Project, auto named) { named("E").OutlineOutdent(); }},
        DatesCase{"TaskAddedBelowASummary",
                  [](Application&, Project p, auto) {
                      // Added at B's row, N takes B's level (3) from the row now after it. Its
                      // late start stretches S and T.
                      Task added = p.Tasks().Add("N", RowOf(p, "B"));
                      added.SetStart(At(2027, 1, 4, 8));
                  }},
        DatesCase{"TaskAddedThatEndsASummary",
                  [](Application&, Project p, auto) {
                      Task added = p.Tasks().Add("N", RowOf(p, "B"));
                      // Outdenting N to level 2 ends S after A, and B then becomes N's subtask.
                      added.SetOutlineLevel(2);
                  }},
        DatesCase{"SubtaskDeleted", [](Application&, Project, auto named) { named("A").Delete(); }},
        DatesCase{"SummaryDeleted", [](Application&, Project, auto named) { named("S").Delete(); }},
        DatesCase{"CutAndPastedBelowAnotherSummary",
                  [](Application& a, Project p, auto) {
                      a.SelectRow(RowOf(p, "E"), false);
                      a.EditCut();
                      a.SelectRow(RowOf(p, "B"), false);
                      // E leaves D, which then has no children and is no longer a summary, and
                      // joins S at B's row.
                      a.EditPaste();
                  }},
        DatesCase{"BlankRowInserted",
                  [](Application& a, Project p, auto) {
                      a.SelectRow(RowOf(p, "B"), false);
                      // The blank row sits among S's subtasks, and the summaries must skip it.
                      a.EditInsert();
                  }},
        DatesCase{"NonWorkingDayInASubtask",
                  [](Application& a, Project, auto) {
                      a.BaseCalendarEditDays({.Name = "Standard", .StartDate = At(2026, 2, 3), .Working = false});
                  }},
        DatesCase{"WorkingWeekChanged",
                  [](Application& a, Project, auto) {
                      // A whole weekday stops working, so durations that span it end later.
                      a.BaseCalendarEditDays({.Name = "Standard", .Weekday = 3, .Working = false});
                  }},
        DatesCase{"ProjectCalendarChanged",
                  [](Application& a, Project, auto) {
                      a.BaseCalendarCreate("Night", "");
                      a.BaseCalendarEditDays(
                          {.Name = "Night", .Weekday = 2, .From1 = "08:00 AM", .To1 = "10:00 AM"});
                      // Switching the project calendar reschedules every task on the new
                      // calendar's hours.
                      a.ProjectSummaryInfo({.Calendar = "Night"});
                  }}),
    [](const ::testing::TestParamInfo<DatesCase>& info) { return std::string(info.param.title); });

// Without subtasks the project summary task spans the project's start.
TEST_F(MsProjectTest, ProjectSummaryOfAPlanWithoutTasksFollowsTheProjectStart) {
    // With no tasks, both the start and the finish of the summary task follow the plan's start.
    Plan().SetStart(At(2026, 1, 5, 8));
    EXPECT_EQ(Plan().ProjectSummaryTask().Start(), At(2026, 1, 5, 8));
    Plan().SetStart(At(2026, 3, 2, 8));
    EXPECT_EQ(Plan().ProjectSummaryTask().Start(), At(2026, 3, 2, 8));
    EXPECT_EQ(Plan().ProjectSummaryTask().Finish(), At(2026, 3, 2, 8));
}

} // namespace
} // namespace platform::msproject::testing
