/*
 * Tests the Variant type: how it keeps its type, what the C-prefixed conversions produce and which
 * errors they record, and how numbers and dates are written and read as text, including Val.
 * Because the conversions report failure only through Err(), the table-driven test clears the
 * record before each case and compares the recorded number.
 */
#include "platform/automation/Variant.h"

#include <gtest/gtest.h>

#include "platform/automation/Error.h"

using namespace platform::automation;

TEST(Variant, KeepsItsType) {
    EXPECT_EQ(Variant(int16_t(500)).Type(), VarType::Integer);
    EXPECT_EQ(Variant(int32_t(500)).Type(), VarType::Long);
    // Equality takes the type into account, so an Integer 500 and a Long 500 differ.
    EXPECT_NE(Variant(int16_t(500)), Variant(int32_t(500)));
    EXPECT_EQ(Variant(500).Type(), VarType::Long);
    EXPECT_EQ(Variant(1.5f).Type(), VarType::Single);
    EXPECT_EQ(Variant("x").Type(), VarType::String);
    EXPECT_EQ(Variant().Type(), VarType::Empty);
    EXPECT_EQ(Variant::Null().Type(), VarType::Null);
    EXPECT_EQ(Variant(Date(1)).Type(), VarType::Date);
    EXPECT_EQ(Variant(Object()).Type(), VarType::Object);
    // A 64-bit value beyond the int32_t range becomes a Double.
    EXPECT_EQ(Variant(int64_t(5000000000)).Type(), VarType::Double);
}

// error 0 marks a case that must succeed; any other number is the one Err() must hold afterwards.
struct Conversion {
    Variant input;
    enum Kind { Str, Int, Lng, Dbl, Bool } to;
    Variant expected; // Empty when an error is expected
    int32_t error;
};

TEST(Variant, ConversionsFollowTheRuntime) {
    // Rounding is half to even: 2.5 gives 2 and 3.5 gives 4. Empty text gives a mismatch for CLng,
    // unlike Val, which reads it as 0.
    const Conversion cases[] = {
        {true, Conversion::Str, "True", 0},
        {false, Conversion::Str, "False", 0},
        {int16_t(-7), Conversion::Str, "-7", 0},
        {0.1, Conversion::Str, "0.1", 0},
        {1e20, Conversion::Str, "1E+20", 0},
        {1.5e-7, Conversion::Str, "1.5E-07", 0},
        {2.5, Conversion::Str, "2.5", 0},
        {Variant(), Conversion::Str, "", 0},
        {Date::FromParts(2024, 3, 9), Conversion::Str, "3/9/2024", 0},
        {Date::FromParts(2024, 3, 9, 14, 5, 0), Conversion::Str, "3/9/2024 2:05:00 PM", 0},
        {2.5, Conversion::Int, int16_t(2), 0},
        {3.5, Conversion::Int, int16_t(4), 0},
        {-2.5, Conversion::Int, int16_t(-2), 0},
        {" 12 ", Conversion::Int, int16_t(12), 0},
        {"1.5", Conversion::Int, int16_t(2), 0},
        {true, Conversion::Int, int16_t(-1), 0},
        {"&HFFFF", Conversion::Int, int16_t(-1), 0},
        {32768, Conversion::Int, Variant(), 6},
        {"abc", Conversion::Int, Variant(), 13},
        {"", Conversion::Lng, Variant(), 13},
        {"123456", Conversion::Lng, int32_t(123456), 0},
        {4.5, Conversion::Lng, int32_t(4), 0},
        {3e9, Conversion::Lng, Variant(), 6},
        {Variant(), Conversion::Lng, int32_t(0), 0},
        {"1E3", Conversion::Dbl, 1000.0, 0},
        {"-0.25", Conversion::Dbl, -0.25, 0},
        {"12a", Conversion::Dbl, Variant(), 13},
        {"true", Conversion::Bool, true, 0},
        {"False", Conversion::Bool, false, 0},
        {"0", Conversion::Bool, false, 0},
        {"-3", Conversion::Bool, true, 0},
        {2.0, Conversion::Bool, true, 0},
        {"yes", Conversion::Bool, Variant(), 13},
        {Variant::Null(), Conversion::Str, Variant(), 94},
    };
    // got is compared only when no error is expected, since a failed conversion yields a
    // value-initialized result.
    for (const auto& c : cases) {
        Err().Clear();
        Variant got;
        switch (c.to) {
        case Conversion::Str: got = CStr(c.input); break;
        case Conversion::Int: got = CInt(c.input); break;
        case Conversion::Lng: got = CLng(c.input); break;
        case Conversion::Dbl: got = CDbl(c.input); break;
        case Conversion::Bool: got = CBool(c.input); break;
        }
        SCOPED_TRACE(CStr(c.input) + " case, expected error " + std::to_string(c.error));
        EXPECT_EQ(Err().Number, c.error);
        if (c.error == 0) {
            EXPECT_EQ(got, c.expected);
        }
    }
    Err().Clear();
    // The record is not cleared between these calls; the second failure replaces the first one's
    // description.
    CInt(40000);
    EXPECT_EQ(Err().Description, "Overflow");
    CLng("x");
    EXPECT_EQ(Err().Description, "Type mismatch");
    Err().Clear();
}

TEST(Variant, SingleTextUsesSevenDigits) {
    EXPECT_EQ(CStr(Variant(0.1f)), "0.1");
    // 1/3 as a float is written with seven significant digits, not the float's full precision.
    EXPECT_EQ(CStr(Variant(1.0f / 3.0f)), "0.3333333");
}

TEST(Variant, WholeNumbersAsTheRuntimeWritesThem) {
    // Whole numbers are written by a shorter path; it must agree with the general one at its edges.
    struct Case {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {1, 15, "1"},
        {-1, 15, "-1"},
        {320, 15, "320"},
        {-4400, 15, "-4400"},
        {999999999999999.0, 15, "999999999999999"},
        {-999999999999999.0, 15, "-999999999999999"},
        {1e15, 15, "1E+15"},
        {-1e15, 15, "-1E+15"},
        {1234567890123456.0, 15, "1.23456789012346E+15"},
        {1e20, 15, "1E+20"},
        {12345678, 7, "1.234568E+07"},
        {1234567, 7, "1234567"},
        {100, 2, "1E+02"},
        {2.5, 15, "2.5"},
        {-0.0, 15, "0"},
    };
    // 999999999999999 takes the shortcut, while 1e15 goes through %G. 12345678 at 7 digits rounds
    // to 1.234568E+07, and 100 at 2 digits becomes 1E+02.
    for (const auto& c : cases)
        EXPECT_EQ(NumberText(c.value, c.digits), c.text) << c.value << " with " << c.digits << " digits";
}

TEST(Variant, DatesFromText) {
    // "31/12/2024" has a first number above 12, so month and day swap; "2024-03-09 08:30" has no
    // seconds.
    const std::pair<const char*, Date> cases[] = {
        {"2037-01-01", Date::FromParts(2037, 1, 1)},
        {"01-01-2037", Date::FromParts(2037, 1, 1)},
        {"12/31/2024", Date::FromParts(2024, 12, 31)},
        {"31/12/2024", Date::FromParts(2024, 12, 31)},
        {"3/9/2024 2:05:00 PM", Date::FromParts(2024, 3, 9, 14, 5, 0)},
        {"2024-03-09 08:30", Date::FromParts(2024, 3, 9, 8, 30, 0)},
        {"12:00 AM", Date(0.0)},
        {"6:00 PM", Date(0.75)},
    };
    for (const auto& [text, expected] : cases) {
        Err().Clear();
        EXPECT_EQ(CDate(text), expected) << text;
        EXPECT_EQ(Err().Number, 0) << text;
    }
    // February 30 fails ParseDateText and ParseNumber alike, so CDate records 13.
    CDate("2024-02-30");
    EXPECT_EQ(Err().Number, 13);
    Err().Clear();
    // A number converts to the date with that serial.
    EXPECT_EQ(CDate(45000), Date(45000));
    // Text written by CStr reads back as the same date.
    Date d = Date::FromParts(2031, 11, 5, 23, 59, 58);
    EXPECT_EQ(CDate(CStr(d)), d);
}

TEST(Variant, ValReadsTheLeadingNumber) {
    // Spaces inside the number are skipped, and the number ends at the first character that is not
    // a digit or the first '.'.
    EXPECT_DOUBLE_EQ(Val(" 1 2.5kg"), 12.5);
    EXPECT_DOUBLE_EQ(Val("-3.25"), -3.25);
    EXPECT_DOUBLE_EQ(Val("abc"), 0.0);
    EXPECT_DOUBLE_EQ(Val("1,5"), 1.0);
    EXPECT_DOUBLE_EQ(Val("2.5.1"), 2.5);
    // Plain digits, of every length up to where a double stops being exact and past it.
    struct Case {
        const char* text;
        double value;
    } plain[] = {{"", 0.0},
                 {"0", 0.0},
                 {"7", 7.0},
                 {"007", 7.0},
                 {"20", 20.0},
                 {"999999999999999", 999999999999999.0},
                 {"1234567890123456", 1234567890123456.0},
                 {"12345678901234567890", 12345678901234567890.0}};
    // "" skips the digit shortcut and finds no digits, so it gives 0. The 16- and 20-digit texts
    // go through strtod and must match the compiler's reading of the same literal.
    for (const Case& c : plain)
        EXPECT_EQ(Val(c.text), c.value) << c.text;
}
