// Base calendars: weekday edits, date-range exceptions, copies, and the working-time arithmetic.
#include <cmath>

#include "platform/msproject/Model.h"
#include "platform/msproject/TestFixture.h"

namespace platform::msproject::testing {
namespace {

// Fixture for the calendar tests; the base class provides app, Err and the date helper At used
// below.
class Calendars : public MsProjectTest {};

// 7 June 2024 is a Friday.
struct SpanCase {
    const char* title;
    // Two moments. to may lie before from, in which case the expected counts are negative.
    Date from, to;
    int32_t standard;      // on "Standard": 8-12, 13-17 Monday to Friday
    int32_t withException; // with Monday 10 June non-working and Saturday 8 June 09:00-11:30 working
};

// Each case is checked on Standard, then again after the project calendar changes. FridayToMonday
// becomes 60 on Friday plus 150 on Saturday 09:00-11:30, with Monday off. FridayToTuesday on
// Standard is 60 on Friday, 480 on Monday, and Tuesday 08:00-09:00 for 60. StartsInTheWeekend
// drops to 0, since Sunday and the Monday holiday have no shifts.
TEST_F(Calendars, DateDifferenceAcrossAWeekendAndAnException) {
    const SpanCase cases[] = {
        {"WithinAMorning", At(2024, 6, 7, 9, 0), At(2024, 6, 7, 11, 30), 150, 150},
        {"OverLunch", At(2024, 6, 7, 11, 0), At(2024, 6, 7, 14, 0), 120, 120},
        {"FridayToMonday", At(2024, 6, 7, 16, 0), At(2024, 6, 10, 10, 0), 180, 60 + 150},
        {"FridayToTuesday", At(2024, 6, 7, 16, 0), At(2024, 6, 11, 9, 0), 60 + 480 + 60, 60 + 150 + 60},
        {"StartsInTheWeekend", At(2024, 6, 9, 12, 0), At(2024, 6, 10, 12, 0), 240, 0},
        {"Backwards", At(2024, 6, 10, 10, 0), At(2024, 6, 7, 16, 0), -180, -(60 + 150)},
        {"SameMoment", At(2024, 6, 7, 9, 0), At(2024, 6, 7, 9, 0), 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app->DateDifference(c.from, c.to), c.standard) << c.title;

    // A calendar created without a parent starts from the default Monday-to-Friday week, as
    // CreateCopiesOrStartsFromTheDefaultWeek checks.
    app->BaseCalendarCreate("CAVAILABLE");
    // A date range of one day, made non-working.
    app->BaseCalendarEditDays(
        {.Name = "CAVAILABLE", .StartDate = At(2024, 6, 10), .EndDate = At(2024, 6, 10), .Working = false});
    // Only a StartDate is given; the expectations show that this alone makes Saturday 8 June a
    // working day with a single shift.
    app->BaseCalendarEditDays({.Name = "CAVAILABLE",
                               .StartDate = At(2024, 6, 8),
                               .Working = true,
                               .From1 = "09:00 AM",
                               .To1 = "11:30 AM"});
    // Calls to DateDifference without a calendar name follow the project calendar, so the same
    // cases now give the withException figures.
    app->ProjectSummaryInfo({.Calendar = "CAVAILABLE"});
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    for (const auto& c : cases)
        EXPECT_EQ(app->DateDifference(c.from, c.to), c.withException) << c.title;
    // The standard calendar is untouched and still reachable by name.
    EXPECT_EQ(app->DateDifference(At(2024, 6, 7, 16, 0), At(2024, 6, 10, 10, 0), "Standard"), 180);
}

// A milestone is scheduled from the link it is given, the lag counted in working time on the plan's
// calendar; a task that is no milestone keeps its dates. Design runs Monday 3 to Friday 7 June 2024.
TEST_F(Calendars, AMilestoneIsScheduledFromItsLink) {
    // Each case links the same predecessor, Design, with one link type and a lag in minutes, and
    // names the milestone start it expects.
    struct Case {
        const char* title;
        int32_t link;
        double lag; // minutes
        Date start;
    } cases[] = {
        {"FinishToStart", pjFinishToStart, 0, At(2024, 6, 7, 17)},
        {"FinishToStartAfterAWeekend", pjFinishToStart, 60, At(2024, 6, 10, 9)},
        {"StartToStart", pjStartToStart, 0, At(2024, 6, 3, 8)},
        {"StartToStartADayAndAnHour", pjStartToStart, 540, At(2024, 6, 4, 9)},
        {"FinishToFinishAnHourEarlier", pjFinishToFinish, -60, At(2024, 6, 7, 16)},
        {"FinishToFinishOverLunch", pjFinishToFinish, -300, At(2024, 6, 7, 11)},
        {"FinishToFinishAWholeDayEarlier", pjFinishToFinish, -480, At(2024, 6, 6, 17)},
        {"FinishToFinishAcrossTheWeekend", pjFinishToFinish, 120, At(2024, 6, 10, 10)},
    };
    // 5*480 = 2400 minutes from Monday 08:00 uses five full default days, which the assertion
    // below checks ends at Friday 17:00.
    Task design = PlanTasks().Add("Design");
    design.SetStart(At(2024, 6, 3, 8));
    design.SetDuration(Variant(5 * 480.0));
    ASSERT_EQ(design.Finish(), At(2024, 6, 7, 17));
    // Examples: a lag of 60 after Friday 17:00 has no time left that Friday, so it lands on Monday
    // 08:00-09:00. A lag of 540 from Monday 08:00 spends 480 on Monday and 60 on Tuesday, giving
    // 09:00. A lag of -300 from Friday 17:00 takes 240 from the afternoon and 60 from the morning,
    // giving 11:00.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Task milestone = PlanTasks().Add("Approved");
        // The milestone and the step start well before Design, so any move comes from the link;
        // the step, not being a milestone, must stay at 20 May.
        milestone.SetStart(At(2024, 5, 20, 8));
        milestone.SetDuration(Variant(0.0));
        milestone.SetMilestone(true);
        Task step = PlanTasks().Add("Review");
        step.SetStart(At(2024, 5, 20, 8));
        milestone.LinkPredecessors(design, c.link, Variant(c.lag));
        step.LinkPredecessors(design, c.link, Variant(c.lag));
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        EXPECT_EQ(milestone.Start(), c.start);
        EXPECT_EQ(milestone.Finish(), c.start);
        EXPECT_EQ(step.Start(), At(2024, 5, 20, 8));
        // Both tasks are deleted so that each case starts with only Design in the plan.
        milestone.Delete();
        step.Delete();
    }
}

// Cases run in order on the one calendar C1, so each failing case expects the working times left
// by the cases before it. Weekday numbers are shown by the data: 1 is Sunday 2 June, 2 is Monday 3
// June, and 6 is Friday 7 June. Time texts follow ParseTimeText: "09:30 AM" is 570, "06:00 PM" is
// 1080, and "12:30 AM" is 30.
TEST_F(Calendars, EditDaysWithTheTimeTextsOfTheTransfer) {
    app->BaseCalendarCreate("C1");
    struct Case {
        const char* title;
        BaseCalendarEditDaysArgs args;
        Date day;
        std::vector<std::pair<int32_t, int32_t>> times;
        int32_t error;
    };
    // 3 June 2024 is a Monday, 2 June a Sunday.
    const Case cases[] = {
        {"WeekdayTwoIntervals",
         {.Name = "C1",
          .Weekday = 2,
          .Working = true,
          .From1 = "09:30 AM",
          .To1 = "12:00 PM",
          .From2 = "01:30 PM",
          .To2 = "06:00 PM"},
         At(2024, 6, 3),
         {{570, 720}, {810, 1080}},
         0},
        {"WholeDayFromMidnightTo1159PM",
         {.Name = "C1", .Weekday = 1, .Working = true, .From1 = "00:00 AM", .To1 = "11:59 PM"},
         At(2024, 6, 2),
         {{0, 1439}},
         0},
        {"EmptySecondIntervalIsNotSet",
         {.Name = "C1",
          .Weekday = 3,
          .Working = true,
          .From1 = "12:30 AM",
          .To1 = "02:00 AM",
          .From2 = "",
          .To2 = ""},
         At(2024, 6, 4),
         {{30, 120}},
         0},
        {"NonWorkingWeekday", {.Name = "C1", .Weekday = 4, .Working = false}, At(2024, 6, 5), {}, 0},
        {"RangeLaterOverwritesEarlier",
         {.Name = "C1",
          .StartDate = At(2024, 6, 3),
          .EndDate = At(2024, 6, 5),
          .Working = true,
          .From1 = "07:00 AM",
          .To1 = "08:00 AM"},
         At(2024, 6, 5),
         {{420, 480}},
         0},
        {"EndBeforeStartFails",
         {.Name = "C1", .StartDate = At(2024, 6, 5), .EndDate = At(2024, 6, 3), .Working = false},
         At(2024, 6, 5),
         {{420, 480}},
         1004},
        {"IntervalBackwardsFails",
         {.Name = "C1", .Weekday = 6, .Working = true, .From1 = "05:00 PM", .To1 = "08:00 AM"},
         At(2024, 6, 7),
         {{480, 720}, {780, 1020}},
         1004},
        {"UnknownCalendarFails",
         {.Name = "Nope", .Weekday = 2, .Working = false},
         At(2024, 6, 10),
         {{570, 720}, {810, 1080}},
         1004},
        {"WeekdayOutOfRangeFails",
         {.Name = "C1", .Weekday = 8, .Working = false},
         At(2024, 6, 10),
         {{570, 720}, {810, 1080}},
         1004},
    };
    // The error is cleared first so that each case sees only the error of its own call.
    for (const auto& c : cases) {
        Err().Clear();
        app->BaseCalendarEditDays(c.args);
        EXPECT_EQ(Err().Number, c.error) << c.title << ": " << Err().Description;
        // The day is read back after failing edits too, which shows that a refused edit leaves the
        // calendar as it was.
        EXPECT_EQ(Plan().BaseCalendars().Item("C1").WorkingTimes(c.day), c.times) << c.title;
    }
    // The exception covers 3 to 5 June only; 10 June is a Monday of the edited week again.
    EXPECT_EQ(Plan().BaseCalendars().Item("C1").WorkingTimes(At(2024, 6, 10)),
              (std::vector<std::pair<int32_t, int32_t>>{{570, 720}, {810, 1080}}));
}

// CBASE gets a non-working Monday and a Tuesday 4 June exception before CBASE.CHILD is created
// from it. The child must show both, while PLAIN shows the default week.
TEST_F(Calendars, CreateCopiesOrStartsFromTheDefaultWeek) {
    app->BaseCalendarCreate("CBASE");
    app->BaseCalendarEditDays({.Name = "CBASE", .Weekday = 2, .Working = false});
    app->BaseCalendarEditDays({.Name = "CBASE", .StartDate = At(2024, 6, 4), .Working = false});
    app->BaseCalendarCreate("CBASE.CHILD", "CBASE");
    app->BaseCalendarCreate("PLAIN");
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    auto calendars = Plan().BaseCalendars();
    Calendar child = calendars.Item("CBASE.CHILD");
    EXPECT_FALSE(child.IsWorkingDay(At(2024, 6, 3))); // the parent's Monday
    EXPECT_FALSE(child.IsWorkingDay(At(2024, 6, 4))); // the parent's exception
    EXPECT_TRUE(child.IsWorkingDay(At(2024, 6, 5)));
    Calendar plain = calendars.Item("PLAIN");
    EXPECT_TRUE(plain.IsWorkingDay(At(2024, 6, 3)));
    EXPECT_FALSE(plain.IsWorkingDay(At(2024, 6, 8)));
    // From Monday 00:00 to Tuesday 00:00 covers Monday's two shifts, 240 + 240; the last day is
    // clipped to 0..0 and adds nothing.
    EXPECT_EQ(plain.WorkingMinutes(At(2024, 6, 3), At(2024, 6, 4)), 480);
    // Editing the copy leaves the parent alone.
    app->BaseCalendarEditDays({.Name = "CBASE.CHILD", .Weekday = 2, .Working = true});
    EXPECT_TRUE(child.IsWorkingDay(At(2024, 6, 10)));
    EXPECT_FALSE(calendars.Item("CBASE").IsWorkingDay(At(2024, 6, 10)));

    // Iteration follows creation order, with the built-in Standard calendar first.
    std::vector<std::string> names;
    for (Calendar c : calendars)
        names.push_back(c.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Standard", "CBASE", "CBASE.CHILD", "PLAIN"}));

    struct Failing {
        const char* name;
        const char* from;
    };
    // The cases are refused for an existing name, the same name in other case, a parent that does
    // not exist, and an empty name. Each must fail with 1004.
    for (auto [name, from] :
         {Failing{"CBASE", ""}, Failing{"cbase", ""}, Failing{"NEW", "MISSING"}, Failing{"", ""}}) {
        Err().Clear();
        app->BaseCalendarCreate(name, from);
        EXPECT_EQ(Err().Number, 1004) << name << " from " << from;
    }
    // Still four calendars, so none of the refused creations added one.
    EXPECT_EQ(calendars.Count(), 4);
    Err().Clear();
    calendars.Item("MISSING");
    EXPECT_EQ(Err().Number, 1004);
}

TEST_F(Calendars, TaskFinishFollowsTheProjectCalendar) {
    Build({{"A", 1}});
    Task a = Named("A");
    a.SetStart(At(2024, 6, 7, 13, 0));
    // 1440 minutes from Friday 13:00 spends 240 on Friday, 480 on Monday and 480 on Tuesday. That
    // leaves 240 for Wednesday 08:00-12:00.
    a.SetDuration(3 * 480.0); // three days: Friday afternoon, Monday, Tuesday, Wednesday morning
    EXPECT_EQ(a.Finish(), At(2024, 6, 12, 12, 0));
    // The duration is recomputed as the working minutes from the start: 240 on Friday afternoon
    // plus all 480 of Monday.
    a.SetFinish(At(2024, 6, 10, 17, 0));
    EXPECT_DOUBLE_EQ(a.Duration(), 240 + 480);
    // Text is read in the default duration unit (days).
    a.SetDuration("1.5");
    EXPECT_DOUBLE_EQ(a.Duration(), 720);
    app->BaseCalendarCreate("C");
    app->BaseCalendarEditDays({.Name = "C", .StartDate = At(2024, 6, 10), .Working = false});
    // The task keeps its 720 minutes, but with Monday off they run 240 on Friday and 480 on
    // Tuesday, so the finish moves.
    app->ProjectSummaryInfo({.Calendar = "C"});
    EXPECT_EQ(a.Finish(), At(2024, 6, 11, 17, 0)); // Monday is a holiday now
    // From Friday 16:00, 60 minutes remain that day. Monday is off, so the other 60 fall on
    // Tuesday 08:00-09:00.
    EXPECT_EQ(app->DateAdd(At(2024, 6, 7, 16, 0), 120.0), At(2024, 6, 11, 9, 0));
    // A start-no-earlier-than constraint moves the start.
    a.SetConstraintType(4);
    a.SetConstraintDate(At(2024, 6, 12, 8, 0));
    EXPECT_EQ(a.Start(), At(2024, 6, 12, 8, 0));
    EXPECT_EQ(automation::CDate(a.ConstraintDate()), At(2024, 6, 12, 8, 0));
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    // An unknown calendar name is refused and the project calendar stays "C".
    app->ProjectSummaryInfo({.Calendar = "Nope"});
    EXPECT_EQ(Err().Number, 1004);
    EXPECT_EQ(Plan().Calendar().Name(), "C");
}

// SetResourceField checks the name with CalendarByName before storing it, so the refused set
// leaves the field empty.
TEST_F(Calendars, ResourceCalendarMustExist) {
    Resource r = Plan().Resources().Add("EQP.CR20 Crane");
    r.SetBaseCalendar("CAVAILABLE.STD");
    EXPECT_EQ(Err().Number, 1004);
    EXPECT_EQ(r.BaseCalendar(), "");
    Err().Clear();
    app->BaseCalendarCreate("CAVAILABLE.STD");
    r.SetBaseCalendar("CAVAILABLE.STD");
    EXPECT_EQ(Err().Number, 0);
    EXPECT_EQ(r.BaseCalendar(), "CAVAILABLE.STD");
}

// Long spans pass whole weeks at once: the finish must be the one a walk day by day gives, whatever the
// exceptions, half days, odd weeks and starts between shifts.
TEST(CalendarArithmetic, LongSpansLandWhereADayByDayWalkLands) {
    // A reference with the same shift loop as AddWorkingMinutes but with no week skipping and no
    // search limit. Every span tried below has working time to reach.
    auto walk = [](const detail::CalendarData& cal, Date start, double minutes) {
        double remaining = minutes;
        int64_t day = static_cast<int64_t>(std::floor(start.Serial() + 1e-9));
        // The same rounding as MinuteOfDay, without the clamp.
        double m = std::round((start.Serial() - static_cast<double>(day)) * 1440.0 * 60.0) / 60.0;
        for (;; ++day, m = 0) {
            const detail::DayDef& def = detail::DayOf(cal, day);
            if (!def.working) continue;
            for (const auto& s : def.shifts) {
                if (s.to <= m) continue;
                const double from = std::max<double>(m, s.from);
                if (remaining <= s.to - from + 1e-9) return Date(static_cast<double>(day) + (from + remaining) / 1440.0);
                remaining -= s.to - from;
            }
        }
    };
    detail::CalendarData standard;
    standard.name = "Standard";
    standard.week = detail::DefaultWeek();
    detail::CalendarData odd = standard;
    // Index 6 is Saturday under WeekdayIndex.
    odd.week[6] = {true, {{9 * 60, 11 * 60 + 30}}}; // Saturday mornings
    // Wednesday gets an early shift and a shift running to 1440, the very end of the day.
    odd.week[3] = {true, {{0, 7 * 60 + 15}, {22 * 60, 24 * 60}}};
    // Exceptions are keyed by whole serial day numbers, and 10 June 2024 is a Monday.
    const int64_t june10 = static_cast<int64_t>(At(2024, 6, 10).Serial());
    // Exceptions of each kind, spread over the following year, so week skipping must stop before
    // each of them.
    odd.exceptions[june10] = {};                                  // a Monday off
    odd.exceptions[june10 + 40] = {true, {{8 * 60, 9 * 60}}};      // a short Friday
    for (int64_t d = june10 + 100; d < june10 + 130; ++d) odd.exceptions[d] = {}; // a month off
    odd.exceptions[june10 + 400] = {true, {{0, 24 * 60}}};         // a whole day, a Sunday
    // The starts include a midnight, a shift start, the lunch gap, a moment with 20 extra seconds
    // on a Saturday, and a late Sunday.
    const Date starts[] = {At(2024, 6, 3), At(2024, 6, 7, 13, 0), At(2024, 6, 7, 12, 30),
                           Date(At(2024, 6, 8, 10, 20).Serial() + 20.0 / 86400.0), At(2024, 6, 9, 23, 0)};
    // 2400 is one default week. The spans just below, at, and above whole weeks probe the 1e-6 and
    // 1e-9 tolerances, and the largest spans reach across many exceptions.
    const double spans[] = {1, 479, 480, 2400, 2400 - 1e-7, 2400 + 1e-7, 4800, 2 * 2400 + 0.5, 30 * 2400,
                            30 * 2400 + 150, 211.25 * 2400, 1234567.75};
    for (const detail::CalendarData* cal : {&standard, &odd})
        for (Date start : starts)
            for (double span : spans)
                EXPECT_EQ(detail::AddWorkingMinutes(*cal, start, span).Serial(), walk(*cal, start, span).Serial())
                    << cal->name << (cal == &odd ? " (odd)" : "") << " from " << start.Serial() << " for " << span;
}

} // namespace
} // namespace platform::msproject::testing
