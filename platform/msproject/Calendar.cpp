/*
 * Computes working time on calendars that are held as a seven-day week plus per-day exceptions
 * keyed by serial day number. DayOf resolves one day, with an exception taking precedence over the
 * weekday entry, and each arithmetic routine walks days through it. WorkingMinutes sums the
 * overlap of shifts with a span, AddWorkingMinutes walks forward through shifts and passes whole
 * exception-free weeks at once, and SubtractWorkingMinutes walks backward shift by shift.
 * ParseTimeText turns clock texts into minutes after midnight. The Calendar and Calendars handle
 * methods run these over live plan data inside Guard.
 */
#include "platform/msproject/Calendar.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/msproject/Model.h"

namespace platform::msproject {
namespace detail {

// Two shifts, in minutes after midnight: 480 to 720 and 780 to 1020, which makes 480 working
// minutes a day.
DayDef DefaultWorkingDay() {
    return DayDef{true, {{8 * 60, 12 * 60}, {13 * 60, 17 * 60}}};
}

// Indexes 1 to 5 are Monday to Friday, because WeekdayIndex puts Sunday at 0. Sunday and Saturday
// keep a default-constructed DayDef.
std::array<DayDef, 7> DefaultWeek() {
    std::array<DayDef, 7> week;
    for (int d = 1; d <= 5; ++d)
        week[d] = DefaultWorkingDay();
    return week;
}

namespace {

// The 1e-9 tolerance lets a moment stored a hair below midnight, such as 45451.9999999999, count
// as day 45452 rather than the day before.
int64_t DayNumber(Date d) {
    return static_cast<int64_t>(std::floor(d.Serial() + 1e-9));
}

// Minutes of the day of a moment, 0..1440, rounded to the nearest second's fraction of a minute.
double MinuteOfDay(Date d, int64_t day) {
    // Rounding to a sixtieth of a minute removes floating noise, so a serial ending in .375 gives
    // 540 minutes and not 539.9999. The clamp catches a moment that the DayNumber tolerance moved
    // onto the next day, which would otherwise give a small negative minute.
    double m = (d.Serial() - static_cast<double>(day)) * 1440.0;
    m = std::round(m * 60.0) / 60.0;
    return std::clamp(m, 0.0, 1440.0);
}

// Returns 0 for Sunday through 6 for Saturday, the order in which CalendarData::week is indexed.
int WeekdayIndex(int64_t day) {
    // Day 0 (30 December 1899) was a Saturday; index 0 is Sunday.
    int64_t w = (day + 6) % 7;
    // The C++ remainder keeps the sign of its left side: day -7 gives -1, and adding 7 turns it
    // into 6, Saturday, like day 0.
    if (w < 0) w += 7;
    return static_cast<int>(w);
}

// Builds a moment from a day number and a minute count; it is the inverse of DayNumber together
// with MinuteOfDay.
Date FromDayMinute(int64_t day, double minute) {
    return Date(static_cast<double>(day) + minute / 1440.0);
}

// Working calendars that have no working time for this long are treated as having none at all.
constexpr int64_t kSearchDays = 366 * 50;

} // namespace

// The returned reference points into cal, so it is valid only as long as the exceptions and week
// of cal are left unchanged.
const DayDef& DayOf(const CalendarData& cal, int64_t day) {
    auto it = cal.exceptions.find(day);
    if (it != cal.exceptions.end()) return it->second;
    return cal.week[WeekdayIndex(day)];
}

double WorkingMinutes(const CalendarData& cal, Date from, Date to) {
    if (to < from) return -WorkingMinutes(cal, to, from);
    int64_t d0 = DayNumber(from), d1 = DayNumber(to);
    double total = 0;
    for (int64_t day = d0; day <= d1; ++day) {
        const DayDef& def = DayOf(cal, day);
        if (!def.working) continue;
        // Only the first day starts part-way through and only the last day stops part-way through;
        // the days between count in full, 0..1440.
        double lo = day == d0 ? MinuteOfDay(from, day) : 0;
        double hi = day == d1 ? MinuteOfDay(to, day) : 1440;
        for (const auto& s : def.shifts) {
            double a = std::max<double>(lo, s.from), b = std::min<double>(hi, s.to);
            if (b > a) total += b - a;
        }
    }
    return total;
}

// Returns the moment at which the given number of working minutes has been used, counted from
// start. A span that ends exactly at the end of a shift finishes there and not at the start of the
// next shift. Zero or negative spans return start unchanged. If no answer is found within
// kSearchDays days, it fails.
Date AddWorkingMinutes(const CalendarData& cal, Date start, double minutes) {
    if (minutes <= 0) return start;
    double remaining = minutes;
    int64_t day = DayNumber(start);
    double m = MinuteOfDay(start, day);
    // The working minutes of a week without exceptions: whole such weeks that the span outlasts are
    // passed at once. Shifts are whole minutes, so taking a week's total away leaves the same remainder
    // as taking its shifts away one by one.
    double week = 0;
    // Only the weekly pattern is summed here; exceptions are accounted for separately when whole
    // weeks are skipped.
    for (const DayDef& def : cal.week)
        if (def.working)
            for (const auto& s : def.shifts)
                week += s.to - s.from;
    // m is the minute reached within the current day. It holds the start minute only for the first
    // day and is 0 for every later day.
    for (int64_t n = 0; n < kSearchDays; ++n, ++day, m = 0) {
        // Weeks are skipped only at a midnight. The 1e-6 keeps an exact multiple from being
        // skipped entirely: with week 2400 and remaining 4800, one week is skipped, not two. The
        // last week is then walked, so the finish is the Friday 17:00 end of shift and not the
        // next Monday 08:00.
        if (m == 0 && week > 0) {
            const int64_t weeks = static_cast<int64_t>((remaining - 1e-6) / week);
            if (weeks > 0) {
                // Up to the next exception, which the week's total does not know.
                const auto next = cal.exceptions.lower_bound(day);
                // Counts the whole weeks that fit before the next exception on or after this day.
                // An exception on this very day gives 0, so that day is walked normally.
                const int64_t free = next == cal.exceptions.end() ? weeks : (next->first - day) / 7;
                // The skip is also limited to the search days still left, so the kSearchDays bound
                // holds with skipping as it does without.
                const int64_t skip = std::min({weeks, free, (kSearchDays - n) / 7});
                day += skip * 7;
                n += skip * 7;
                remaining -= static_cast<double>(skip) * week;
                // A skip that used up the search budget ends the loop, which leads to the failure
                // below.
                if (n >= kSearchDays) break;
            }
        }
        const DayDef& def = DayOf(cal, day);
        if (!def.working) continue;
        for (const auto& s : def.shifts) {
            // Shifts that end at or before the minute already reached are passed over; after the
            // first day, m is 0 and every shift counts.
            if (s.to <= m) continue;
            double from = std::max<double>(m, s.from);
            double available = s.to - from;
            // The 1e-9 tolerance lets a remainder that is a rounding error above the shift's
            // length still finish inside that shift.
            if (remaining <= available + 1e-9) return FromDayMinute(day, from + remaining);
            remaining -= available;
        }
    }
    Fail(kAppError, "The calendar has no working time.");
}

// Mirrors AddWorkingMinutes backwards, without week skipping. Days are walked from end toward
// earlier days, with each day's shifts taken last to first, and m starts at 1440 on every day but
// the first. Zero or negative spans return end unchanged.
Date SubtractWorkingMinutes(const CalendarData& cal, Date end, double minutes) {
    if (minutes <= 0) return end;
    double remaining = minutes;
    int64_t day = DayNumber(end);
    double m = MinuteOfDay(end, day);
    for (int64_t n = 0; n < kSearchDays; ++n, --day, m = 1440) {
        const DayDef& def = DayOf(cal, day);
        if (!def.working) continue;
        for (auto s = def.shifts.rbegin(); s != def.shifts.rend(); ++s) {
            // Shifts that start at or after the minute reached lie ahead of the walk and are
            // skipped.
            if (s->from >= m) continue;
            const double to = std::min<double>(m, s->to);
            const double available = to - s->from;
            // A span used up to a shift's start ends at the end of the working time before it, as the
            // finish of a task ends at the end of its last working day.
            if (remaining < available - 1e-9) return FromDayMinute(day, to - remaining);
            remaining -= available;
            // Leftover noise is snapped to zero so that the next earlier shift returns its exact
            // end.
            if (remaining <= 1e-9) remaining = 0;
        }
    }
    Fail(kAppError, "The calendar has no working time.");
}

// Accepts an hour, an optional minute after ':' or '.', and an optional designator. The designator
// is "am", "pm", or the given am or pm word, compared after Fold. Blank text gives nullopt;
// anything else malformed fails. Examples: "01:30 PM" gives 13*60+30 = 810, "11:59 PM" gives 1439,
// and "24:00" gives 1440.
std::optional<int> ParseTimeText(std::string_view text, const std::string& am, const std::string& pm) {
    std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    size_t i = 0;
    // Reads the run of digits starting at i, leaves i after it, and reports whether at least one
    // digit was read.
    auto digits = [&](int& out) {
        size_t start = i;
        out = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            out = out * 10 + (t[i++] - '0');
        return i > start;
    };
    int hour = 0, minute = 0;
    if (!digits(hour)) Fail(kAppError, "The time is not valid: " + t);
    if (i < t.size() && (t[i] == ':' || t[i] == '.')) {
        ++i;
        if (!digits(minute)) Fail(kAppError, "The time is not valid: " + t);
    }
    // Everything after the digits, once trimmed and folded, must be empty or one of the
    // designators.
    std::string designator = Fold(Trim(t.substr(i)));
    bool isAm = false, isPm = false;
    if (!designator.empty()) {
        // The English "am" and "pm" are accepted whatever words are passed in. An empty am or pm
        // word is never compared, so it cannot match an empty designator.
        if (designator == "am" || (!am.empty() && designator == Fold(am)))
            isAm = true;
        else if (designator == "pm" || (!pm.empty() && designator == Fold(pm)))
            isPm = true;
        else
            Fail(kAppError, "The time is not valid: " + t);
    }
    if (minute > 59) Fail(kAppError, "The time is not valid: " + t);
    if (isAm || isPm) {
        // "00:00 AM" is midnight as well as "12:00 AM".
        if (hour > 12) Fail(kAppError, "The time is not valid: " + t);
        if (hour == 12) hour = 0;
        // After the 12-to-0 mapping, "12:30 PM" becomes 0+12 = 12, which gives 750.
        if (isPm) hour += 12;
    } else if (hour > 24 || (hour == 24 && minute != 0)) {
        Fail(kAppError, "The time is not valid: " + t);
    }
    return hour * 60 + minute;
}

} // namespace detail

using namespace detail;

std::string Calendar::Name() const {
    return Guard([&] { return Live(*this).name; });
}

// The day is floored with the same tolerance as DayNumber. A non-working day gives an empty list
// even when it has shifts stored.
std::vector<std::pair<int32_t, int32_t>> Calendar::WorkingTimes(const automation::Date& day) const {
    return Guard([&] {
        std::vector<std::pair<int32_t, int32_t>> out;
        const DayDef& def = DayOf(Live(*this), static_cast<int64_t>(std::floor(day.Serial() + 1e-9)));
        if (def.working)
            for (const auto& s : def.shifts)
                out.emplace_back(s.from, s.to);
        return out;
    });
}

// A day counts as working only when its flag is set and it has at least one shift.
bool Calendar::IsWorkingDay(const automation::Date& day) const {
    return Guard([&] {
        const DayDef& def = DayOf(Live(*this), static_cast<int64_t>(std::floor(day.Serial() + 1e-9)));
        return def.working && !def.shifts.empty();
    });
}

// Negative when to is earlier than from, as in detail::WorkingMinutes.
double Calendar::WorkingMinutes(const automation::Date& from, const automation::Date& to) const {
    return Guard([&] { return detail::WorkingMinutes(Live(*this), from, to); });
}

int32_t Calendars::Count() const {
    return Guard([&] { return static_cast<int32_t>(LivePlan(*this).calendars.size()); });
}

// The index is 1-based: 0, negative values, and values past Count fail.
Calendar Calendars::Item(int32_t index) const {
    return Guard([&] {
        auto& plan = LivePlan(*this);
        if (index < 1 || index > static_cast<int32_t>(plan.calendars.size()))
            Fail(kAppError, "The argument value is not valid.");
        return MakeHandle<Calendar>(plan.calendars[index - 1]);
    });
}

// The name is resolved through CalendarByName; a null result fails with the name in the message.
Calendar Calendars::Item(std::string_view name) const {
    return Guard([&] {
        auto& plan = LivePlan(*this);
        auto c = plan.CalendarByName(name);
        if (!c) Fail(kAppError, "There is no base calendar \"" + std::string(name) + "\".");
        return MakeHandle<Calendar>(c);
    });
}

} // namespace platform::msproject
