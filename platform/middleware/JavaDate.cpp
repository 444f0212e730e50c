/*
 * Implements a late-bound date object with separate year, month, day, hour, minute and second
 * fields. A static member table maps its getters and setters onto those fields, with offsets so
 * callers count years from 1900 and months from 0. Each setter stores the raw value and then, when
 * the test control's rollover switch is on, normalizes through the automation Date, so
 * out-of-range values carry into neighbouring fields. Dates move to and from records as 14-digit
 * text stamps through Stamp, StampOf, ParseStamp, MakeJavaDate and JavaDateStamp.
 */
#include "platform/middleware/JavaDate.h"

#include <cstdio>

#include "platform/middleware/TestControl.h"

namespace platform::middleware {

using namespace platform::automation;

JavaDate::JavaDate(Date start) : StandIn(kDateClass, kDateMoniker) {
    DateParts p = SplitDate(start);
    year = p.year;
    month = p.month;
    day = p.day;
    hour = p.hour;
    minute = p.minute;
    second = p.second;
}

// With rollover off, a field keeps any value it is given, such as hour 24, until it is stamped.
void JavaDate::Set(int& field, int value) {
    field = value;
    if (TestControl::Instance().DateRollover()) Normalize();
}

namespace {
bool IsLeapYear(int year) {
    // Gregorian rule: 2024 and 2000 are leap years, 1900 and 2100 are not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Whether the fields already name a moment as they stand, so that carrying over would change none.
bool InRange(int year, int month, int day, int hour, int minute, int second) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    // February gains one day only in a leap year: 29 in 2024, 28 in 2100.
    const int days = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    return day <= days && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}
} // namespace

void JavaDate::Normalize() {
    // Fields that already form a valid moment are left alone, without a round trip through Date.
    if (InRange(year, month, day, hour, minute, second)) return;
    // FromParts is relied on to carry out-of-range parts. For example, 31 February 2023 comes back
    // as 3 March, as the tests expect.
    DateParts p = SplitDate(Date::FromParts(year, month, day, hour, minute, second));
    year = p.year;
    month = p.month;
    day = p.day;
    hour = p.hour;
    minute = p.minute;
    second = p.second;
}

std::string JavaDate::Stamp() const {
    const int fields[] = {month, day, hour, minute, second};
    // The fast path needs a year that fits four digits and other fields that fit two, all
    // non-negative.
    bool plain = year >= 0 && year <= 9999;
    for (int f : fields)
        plain = plain && f >= 0 && f <= 99;
    if (!plain) {
        char buf[80];
        // Printf widths are minimums, so an oversized or negative field is written whole. For
        // example, hour 100 gives "202401021000000" and second -5 ends in "-5".
        std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second);
        return buf;
    }
    // Written digit by digit: dates are stamped for every line the library sends.
    std::string stamp(14, '0');
    for (int i = 3, y = year; i >= 0; --i, y /= 10)
        stamp[static_cast<size_t>(i)] = static_cast<char>('0' + y % 10);
    for (size_t k = 0; k < 5; ++k) {
        // Each remaining field takes two digits, so minute 7 becomes "07".
        stamp[4 + 2 * k] = static_cast<char>('0' + fields[k] / 10);
        stamp[5 + 2 * k] = static_cast<char>('0' + fields[k] % 10);
    }
    return stamp;
}

const MemberTable<JavaDate>& JavaDate::Members() {
    using D = JavaDate;
    // Setters add the caller's offset: setYear(124) stores 2024 and setMonth(0) stores 1. Getters
    // subtract the same offset.
    auto setter = [](int D::*field, int offset) {
        return [field, offset](D& d, CallArgs& a) -> Variant {
            d.Set(d.*field, a.Long(0) + offset);
            return Variant();
        };
    };
    auto getter = [](int D::*field, int offset) {
        return [field, offset](D& d, CallArgs&) -> Variant { return Variant(int32_t(d.*field - offset)); };
    };
    // Built once, on the first call, and shared by every date object.
    static const MemberTable<D> table = {
        {"setDate", setter(&D::day, 0)},
        {"setMonth", setter(&D::month, 1)},
        {"setYear", setter(&D::year, 1900)},
        {"setHours", setter(&D::hour, 0)},
        {"setMinutes", setter(&D::minute, 0)},
        {"setSeconds", setter(&D::second, 0)},
        {"getYear", getter(&D::year, 1900)},
        {"getMonth", getter(&D::month, 1)},
        {"getDate", getter(&D::day, 0)},
        {"getHours", getter(&D::hour, 0)},
        {"getMinutes", getter(&D::minute, 0)},
        {"getSeconds", getter(&D::second, 0)},
        // Day of the week, 0 = Sunday.
        {"getDay",
         [](D& d, CallArgs&) -> Variant {
             // The time of day is not passed, since the weekday depends only on the date.
             // Subtracting 1 gives the 0 = Sunday numbering.
             return Variant(int32_t(Date::FromParts(d.year, d.month, d.day).Weekday() - 1));
         }},
        {"toString", [](D& d, CallArgs&) -> Variant { return d.Stamp(); }},
    };
    return table;
}

std::string StampOf(const Date& date) {
    DateParts p = SplitDate(date);
    char buf[32];
    // Always fixed widths; no carry-over is involved because the parts come from a Date.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

bool ParseStamp(const std::string& stamp, DateParts& parts) {
    // Only exactly 14 ASCII digits are accepted; otherwise parts is left untouched. The field
    // values are not range-checked.
    if (stamp.size() != 14) return false;
    for (char c : stamp)
        if (c < '0' || c > '9') return false;
    auto field = [&](size_t at, size_t len) { return std::stoi(stamp.substr(at, len)); };
    parts = {field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2), field(12, 2)};
    return true;
}

Object MakeJavaDate(const std::string& stamp) {
    DateParts p;
    if (!ParseStamp(stamp, p)) return Object();
    // The fields are assigned directly, bypassing Set, so a parsed stamp is never normalized,
    // whatever the rollover switch says.
    auto date = std::make_shared<JavaDate>(Date());
    date->year = p.year;
    date->month = p.month;
    date->day = p.day;
    date->hour = p.hour;
    date->minute = p.minute;
    date->second = p.second;
    return Object(date);
}

std::string JavaDateStamp(const Object& date) {
    auto d = date.As<JavaDate>();
    // Nothing, or an object of another class, gives an empty string.
    return d ? d->Stamp() : std::string();
}

} // namespace platform::middleware
