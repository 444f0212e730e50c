/*
 * Tests the late-bound date object through late-bound calls, using a TestBackend fixture that sets
 * the current time and the rollover switch. The tests cover the starting fields, carry-over at
 * each field's edge, every month end over two centuries compared with StampOf, stamp parsing and
 * writing, and stamps of out-of-range fields with rollover off. A last test checks that item codes
 * encode and then decode back to their project and item.
 */
#include "platform/middleware/JavaDate.h"

#include <gtest/gtest.h>

#include "platform/automation/ClassRegistry.h"
#include "platform/middleware/KovaItem.h"
#include "platform/middleware/TestBackend.h"

using namespace platform::automation;
using namespace platform::middleware;

class JavaDateTest : public ::testing::Test {
protected:
    // A fresh backend per test, so now and the rollover switch set in one test do not reach
    // another.
    TestBackend erp;
    Object Fresh() { return GetObject(kDateMoniker); }
    static void Set(const Object& d, const char* member, int value) {
        // Values go as 16-bit integers by value; the setters read them back as longs.
        Call(d, member, {ByVal(Variant(static_cast<int16_t>(value)))});
    }
};

TEST_F(JavaDateTest, StartsAtTheSettableNowWithJavaFields) {
    erp.Control().SetNow(Date::FromParts(2024, 3, 9, 14, 5, 59));
    Object d = Fresh();
    ASSERT_FALSE(d.IsNothing());
    // 2024 - 1900 = 124, and March counts as 2 because months start at 0.
    EXPECT_EQ(CLng(Call(d, "getyear")), 124);
    EXPECT_EQ(CLng(Call(d, "getmonth")), 2) << "months count from 0";
    EXPECT_EQ(CLng(Call(d, "getDate")), 9);
    EXPECT_EQ(CLng(Call(d, "gethours")), 14);
    EXPECT_EQ(CLng(Call(d, "getminutes")), 5);
    EXPECT_EQ(CLng(Call(d, "getseconds")), 59);
    // 9 March 2024 is a Saturday, so getDay answers 6.
    EXPECT_EQ(CLng(Call(d, "getDay")), 6) << "a Saturday";
}

TEST_F(JavaDateTest, SettersCarryOverAtOnceUnlessRolloverIsOff) {
    erp.Control().SetNow(Date::FromParts(2023, 2, 10));
    Object d = Fresh();
    Set(d, "setDate", 31); // 31 February 2023 is 3 March
    EXPECT_EQ(CLng(Call(d, "getmonth")), 2);
    EXPECT_EQ(CLng(Call(d, "getDate")), 3);
    // The date had no time, so hour 24 on 3 March carries to 00:00 on the 4th.
    Set(d, "setHours", 24);
    EXPECT_EQ(JavaDateStamp(d), "20230304000000");

    erp.Control().SetDateRollover(false);
    Object raw = Fresh();
    Set(raw, "setHours", 24);
    // With rollover off, the raw 24 is kept.
    EXPECT_EQ(CLng(Call(raw, "gethours")), 24);
}

// Each setter carries over at the edges of its field: the last day of each kind of month and of
// February in leap and common years, and the first value past each time field.
TEST_F(JavaDateTest, ASetterCarriesOverExactlyPastTheEdgeOfItsField) {
    // Year and month are given in the object's counting, so 124 with month 1 is February 2024. The
    // hour 08 in every stamp comes from now.
    struct Case {
        int year, month, day; // as the date object is set: year from 1900, month from 0
        const char* member;
        int value;
        const char* stamp;
    } cases[] = {
        {124, 1, 1, "setDate", 29, "20240229080000"},    {124, 1, 1, "setDate", 30, "20240301080000"},
        {123, 1, 1, "setDate", 28, "20230228080000"},    {123, 1, 1, "setDate", 29, "20230301080000"},
        {100, 1, 1, "setDate", 29, "20000229080000"},    {200, 1, 1, "setDate", 29, "21000301080000"},
        {124, 3, 1, "setDate", 30, "20240430080000"},    {124, 3, 1, "setDate", 31, "20240501080000"},
        {124, 11, 1, "setDate", 31, "20241231080000"},   {124, 11, 1, "setDate", 32, "20250101080000"},
        {124, 0, 1, "setDate", 0, "20231231080000"},     {124, 0, 1, "setMonth", 11, "20241201080000"},
        {124, 0, 1, "setMonth", 12, "20250101080000"},   {124, 0, 1, "setMonth", -1, "20231201080000"},
        {124, 0, 1, "setHours", 23, "20240101230000"},   {124, 0, 1, "setHours", 24, "20240102000000"},
        {124, 0, 1, "setHours", -1, "20231231230000"},   {124, 0, 1, "setMinutes", 59, "20240101085900"},
        {124, 0, 1, "setMinutes", 60, "20240101090000"}, {124, 0, 1, "setSeconds", 59, "20240101080059"},
        {124, 0, 1, "setSeconds", 60, "20240101080100"}, {124, 0, 1, "setSeconds", -1, "20240101075959"},
    };
    erp.Control().SetNow(Date::FromParts(2024, 1, 1, 8));
    for (const Case& c : cases) {
        Object d = Fresh();
        // Setting day 1 first keeps the year and month changes from carrying an earlier day past a
        // shorter month.
        Set(d, "setDate", 1);
        Set(d, "setYear", c.year);
        Set(d, "setMonth", c.month);
        Set(d, "setDate", c.day);
        Set(d, c.member, c.value);
        EXPECT_EQ(JavaDateStamp(d), c.stamp)
            << c.member << " " << c.value << " in " << 1900 + c.year << "-" << c.month + 1;
    }
}

// Past the last day of any month of two centuries the day carries into the next month exactly as the
// automation date counts the days, leap years and centuries included.
TEST_F(JavaDateTest, TheLastDaysOfEveryMonthCarryOverAsTheCalendarDoes) {
    erp.Control().SetNow(Date::FromParts(2024, 1, 1, 8));
    // The range takes in 1900 and 2100, which are not leap years, and 2000, which is.
    for (int year = 1896; year <= 2104; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 28; day <= 32; ++day) {
                Object d = Fresh();
                Set(d, "setDate", 1);
                Set(d, "setYear", year - 1900);
                Set(d, "setMonth", month - 1);
                Set(d, "setDate", day);
                // StampOf of FromParts carries the days the same way, so both sides must agree.
                ASSERT_EQ(JavaDateStamp(d), StampOf(Date::FromParts(year, month, day, 8)))
                    << year << "-" << month << "-" << day;
            }
}

TEST_F(JavaDateTest, StampsGoInAndOut) {
    // Neither an empty text nor four digits is 14 digits, so both give Nothing.
    EXPECT_TRUE(MakeJavaDate("").IsNothing());
    EXPECT_TRUE(MakeJavaDate("2024").IsNothing());
    Object d = MakeJavaDate("20241231235958");
    EXPECT_EQ(CLng(Call(d, "getyear")), 124);
    EXPECT_EQ(CLng(Call(d, "getmonth")), 11);
    EXPECT_EQ(JavaDateStamp(d), "20241231235958");
    // Nothing stamps as an empty string.
    EXPECT_EQ(JavaDateStamp(Object()), "");
    EXPECT_EQ(StampOf(Date::FromParts(2024, 2, 29, 7, 8, 9)), "20240229070809");
}

// A stamp is four digits of year and two of each other field. Without the carry-over a field can stay
// out of its range: it is then written whole.
TEST_F(JavaDateTest, AStampPadsEveryFieldAndWritesAFieldOutOfRangeWhole) {
    // Fields are given in calendar counting and converted by the Set calls below.
    struct Case {
        bool rollover;
        int year, month, day, hour, minute, second;
        const char* stamp;
    } cases[] = {
        {true, 2024, 1, 2, 3, 4, 5, "20240102030405"},     {true, 5, 12, 31, 23, 59, 59, "00051231235959"},
        {true, 999, 10, 10, 10, 10, 10, "09991010101010"}, {true, 9999, 12, 31, 0, 0, 0, "99991231000000"},
        {false, 10000, 1, 1, 0, 0, 0, "100000101000000"},  {false, 2024, 1, 2, 100, 0, 0, "202401021000000"},
        {false, 2024, 1, 2, 3, 4, -5, "202401020304-5"},
    };
    for (const Case& c : cases) {
        // The switch is set for each case, because it stays in the fixture across loop passes.
        erp.Control().SetDateRollover(c.rollover);
        Object d = Fresh();
        // Seconds are cleared and the day set to 1 first, so neither the time from now nor a large
        // day carries once rollover is on.
        Set(d, "setSeconds", 0);
        Set(d, "setDate", 1);
        Set(d, "setYear", c.year - 1900);
        Set(d, "setMonth", c.month - 1);
        Set(d, "setDate", c.day);
        Set(d, "setHours", c.hour);
        Set(d, "setMinutes", c.minute);
        Set(d, "setSeconds", c.second);
        EXPECT_EQ(JavaDateStamp(d), c.stamp) << c.year << " " << c.hour << " " << c.second;
    }
}

TEST(KovaItemCode, EncodesProjectItemsAndKeepsStandardItemsBare) {
    struct Case {
        std::string project, item, code;
    } cases[] = {{"", "CONCRETE", "CONCRETE"}, {"BRIDGE", "STEEL", "BRIDGE#STEEL"}, {"P", "A.B", "P#A.B"}};
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeItemCode(c.project, c.item), c.code);
        std::string project, item;
        // Each code must decode back to the project and item it was made from.
        DecodeItemCode(c.code, project, item);
        EXPECT_EQ(project, c.project);
        EXPECT_EQ(item, c.item);
    }
}
