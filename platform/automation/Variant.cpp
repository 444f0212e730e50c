/*
 * Implements Variant's conversions in the manner of a scripting runtime: reading numbers and dates
 * from text, writing numbers and dates as text, and converting between variant types with
 * round-half-even and range checks. The functions in strict throw AutomationError on a type
 * mismatch or overflow. The C-prefixed wrappers run them inside Recording, which stores the error
 * in Err() and returns a value-initialized result instead. When text is read as a double, it is
 * tried as a number first, then as True or False, then as a date.
 */
#include "platform/automation/Variant.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/automation/Error.h"

namespace platform::automation {
namespace {

// The characters are cast to unsigned char because passing a negative char to isspace is
// undefined; a string of blanks trims to "".
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// Compares byte by byte after tolower; strings of different length are rejected before any
// character is read.
bool IEquals(const std::string& a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Numeric text as the runtime reads it: blanks around, sign, digits with one ".", exponent, or &H / &O.
bool ParseNumber(const std::string& raw, double& out) {
    std::string s = Trim(raw);
    if (s.empty()) return false;
    // The prefix must be followed by at least one more character; text exactly "&H" is read as
    // decimal and fails there.
    if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        char* end = nullptr;
        unsigned long long v = std::strtoull(s.c_str() + 2, &end, base);
        // strtoull stops at the first character that is not a digit; only the end of the text or a
        // '&' may follow.
        if (*end != '\0' && *end != '&') return false;
        // Hex literals of up to four digits are 16-bit values, up to eight 32-bit ones.
        size_t digits = static_cast<size_t>(end - (s.c_str() + 2));
        // "&HFFFF" has four digits and becomes int16 -1; "&H10000" has five digits and stays
        // 65536; octal always takes the 32-bit path.
        if (base == 16 && digits <= 4)
            out = static_cast<int16_t>(static_cast<uint16_t>(v));
        else if (v <= 0xFFFFFFFFull)
            out = static_cast<int32_t>(static_cast<uint32_t>(v));
        else
            return false;
        return true;
    }
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    bool digits = false, point = false;
    // A second '.' ends the scan, and the check below then rejects the text, so "2.5.1" is not a
    // number here.
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            break;
    }
    if (!digits) return false;
    // 'D' is accepted as an exponent mark beside 'E'; the exponent needs at least one digit, so
    // "1E" fails.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        bool expDigits = false;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            ++j;
            expDigits = true;
        }
        if (!expDigits) return false;
        i = j;
    }
    // Any character left over rejects the whole text, so "12a" is a mismatch rather than 12.
    if (i != s.size()) return false;
    std::string copy = s;
    // strtod does not read 'D' as an exponent, so "1D3" is rewritten to "1e3" and reads as 1000.
    for (char& c : copy)
        if (c == 'd' || c == 'D') c = 'e';
    out = std::strtod(copy.c_str(), nullptr);
    return true;
}

// Under nearest-even rounding, 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, as the conversion tests
// expect.
double RoundHalfEven(double v) {
    return std::nearbyint(v);
} // default rounding mode is to nearest even

// Both throwers are [[noreturn]], so switch cases that end in them need no return statement.
[[noreturn]] void Mismatch() {
    throw AutomationError(errors::TypeMismatch);
}
[[noreturn]] void Overflow() {
    throw AutomationError(errors::Overflow);
}

// Only AutomationError is caught; other exceptions pass through. On failure the result is
// value-initialized: "" for strings, 0 for numbers, false for booleans.
template <class F> auto Recording(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const AutomationError& e) {
        Err().Raise(e.number, e.source, e.description);
        return decltype(f()){};
    }
}

} // namespace

// Currency holds the value scaled by 10000: 1.23456 becomes 12345.6, which rounds to 12346.
Currency Currency::FromDouble(double value) {
    double scaled = RoundHalfEven(value * 10000.0);
    // The bound is the int64_t limit, so the cast below stays defined; NaN fails the negated
    // comparison and overflows too.
    if (!(std::fabs(scaled) < 9.2233720368547758e18)) Overflow();
    return Currency{static_cast<int64_t>(scaled)};
}

// 5000000000 lies outside int32_t and is stored as a Double, so a 64-bit value never becomes a
// Long.
Variant::Variant(int64_t l) {
    if (l >= std::numeric_limits<int32_t>::min() && l <= std::numeric_limits<int32_t>::max())
        v_ = static_cast<int32_t>(l);
    else
        v_ = static_cast<double>(l);
}

// kinds must list the VarType of each alternative of v_ in the alternatives' order, because
// index() indexes it directly.
VarType Variant::Type() const {
    static constexpr VarType kinds[] = {VarType::Empty, VarType::Null,   VarType::Boolean, VarType::Integer,
                                        VarType::Long,  VarType::Single, VarType::Double,  VarType::Currency,
                                        VarType::Date,  VarType::String, VarType::Object};
    return kinds[v_.index()];
}

bool Variant::IsNumeric() const {
    switch (Type()) {
    case VarType::Empty:
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency: return true;
    case VarType::String: {
        double d;
        return ParseNumber(*Peek<std::string>(), d);
    }
    default: return false;
    }
}

std::string NumberText(double value, int significantDigits) {
    // -0.0 compares equal to 0, so it is written as "0" too.
    if (value == 0) return "0";
    // A whole number of at most 15 digits is written as the format below writes it, without the format.
    if (significantDigits >= 15 && std::fabs(value) < 1e15 && value == std::trunc(value))
        return std::to_string(static_cast<long long>(value));
    // At 15 digits, %G switches to exponent form once the exponent reaches the digit count, so
    // 1e15 becomes "1E+15". That is why the shortcut above stops below 1e15.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*G", significantDigits, value);
    std::string s = buf;
    auto e = s.find('E');
    std::string mantissa = e == std::string::npos ? s : s.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
        // Zeros are stripped only after a point, so "320" keeps its zeros while a mantissa such as
        // "2.50" would become "2.5".
        while (!mantissa.empty() && mantissa.back() == '0')
            mantissa.pop_back();
        if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
    }
    if (e == std::string::npos) return mantissa;
    // The runtime writes at least two exponent digits with an explicit sign: 1E+20, 1.5E-07.
    std::string exp = s.substr(e + 1);
    char sign = '+';
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
        sign = exp[0];
        exp = exp.substr(1);
    }
    // Extra leading exponent zeros are dropped down to two digits, and a single digit gets a zero:
    // "020" becomes "20" and "5" becomes "05".
    while (exp.size() > 2 && exp[0] == '0')
        exp = exp.substr(1);
    if (exp.size() < 2) exp = "0" + exp;
    return mantissa + "E" + sign + exp;
}

std::string DateText(const Date& date) {
    auto p = SplitDate(date);
    char buf[48];
    std::string datePart, timePart;
    std::snprintf(buf, sizeof buf, "%d/%d/%04d", p.month, p.day, p.year);
    datePart = buf;
    // Hours 0 and 12 both show as 12: hour 0 is 12 AM and hour 14 is 2 PM.
    int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, p.minute, p.second, p.hour < 12 ? "AM" : "PM");
    timePart = buf;
    // A date with no time shows only m/d/yyyy; a value whose date part is serial 0 but has a time
    // shows only the time.
    bool hasTime = date.TimePart() != 0.0;
    bool hasDate = date.DatePart().Serial() != 0.0;
    if (!hasDate && hasTime) return timePart;
    if (!hasTime) return datePart;
    return datePart + " " + timePart;
}

bool ParseDateText(const std::string& raw, Date& out) {
    std::string s = Trim(raw);
    if (s.empty()) return false;
    int a = 0, b = 0, c = 0, h = 0, mi = 0, sec = 0;
    char s1 = 0, s2 = 0;
    int consumed = 0;
    bool haveDate = false;
    // The three numbers must share one separator of '-', '/' or '.'. %n records how much text the
    // date used, so any time after it can be read.
    if (std::sscanf(s.c_str(), "%d%c%d%c%d%n", &a, &s1, &b, &s2, &c, &consumed) == 5 && s1 == s2 &&
        (s1 == '-' || s1 == '/' || s1 == '.')) {
        int year, month, day;
        // A first number above 31 can only be a year, so "2037-01-01" reads as year, month, day.
        if (a > 31) { // yyyy-mm-dd
            year = a;
            month = b;
            day = c;
        } else if (s1 == '.') { // d.m.yyyy
            day = a;
            month = b;
            year = c;
        } else { // m/d/yyyy, swapped when the first cannot be a month
            month = a;
            day = b;
            year = c;
            if (month > 12 && day <= 12) std::swap(month, day);
        }
        // Two-digit years below 30 fall in the 2000s and the rest in the 1900s: 29 becomes 2029
        // and 30 becomes 1930.
        if (year < 100) year += year < 30 ? 2000 : 1900;
        if (month < 1 || month > 12 || day < 1 || day > 31) return false;
        Date d = Date::FromParts(year, month, day);
        if (d.Month() != month) return false; // 31 April and the like
        out = d;
        haveDate = true;
        s = Trim(s.substr(static_cast<size_t>(consumed)));
        // Skips the 'T' that separates date and time in forms such as "2024-03-09T08:30".
        if (!s.empty() && (s[0] == 'T' || s[0] == 't')) s = s.substr(1);
        if (s.empty()) return true;
    }
    int n = 0;
    // The time needs at least hours and minutes; text that is neither a date nor "h:mm" fails
    // here.
    if (std::sscanf(s.c_str(), "%d:%d%n", &h, &mi, &n) < 2) return false;
    std::string rest = s.substr(static_cast<size_t>(n));
    if (!rest.empty() && rest[0] == ':') {
        int m2 = 0;
        if (std::sscanf(rest.c_str(), ":%d%n", &sec, &m2) < 1) return false;
        rest = rest.substr(static_cast<size_t>(m2));
    }
    rest = Trim(rest);
    // 12 PM stays 12 and 1 to 11 PM gain 12; 12 AM becomes 0. An AM or PM hour outside 1 to 12 is
    // rejected.
    if (IEquals(rest, "PM")) {
        if (h < 1 || h > 12) return false;
        if (h != 12) h += 12;
    } else if (IEquals(rest, "AM")) {
        if (h < 1 || h > 12) return false;
        if (h == 12) h = 0;
    } else if (!rest.empty()) {
        return false;
    }
    if (h > 23 || mi > 59 || sec > 59 || h < 0 || mi < 0 || sec < 0) return false;
    // The time is a fraction of a day: 6:00 PM is 18 * 3600 / 86400 = 0.75.
    double time = (h * 3600 + mi * 60 + sec) / 86400.0;
    // With no date, the value is the bare fraction, a serial in [0, 1).
    out = haveDate ? Date(out.Serial() + time) : Date(time);
    return true;
}

double Val(const std::string& text) {
    // Plain digits, as most numbers in text fields are, make the number without the parser; fifteen
    // digits are exact in a double.
    if (!text.empty() && text.size() <= 15 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Fifteen digits cannot overflow int64_t, so "007" becomes 7 without strtod; longer runs
        // go through the general path below.
        int64_t whole = 0;
        for (char c : text)
            whole = whole * 10 + (c - '0');
        return static_cast<double>(whole);
    }
    std::string digits;
    size_t i = 0;
    // Leading spaces, tabs, newlines and carriage returns are skipped before the optional sign.
    auto skip = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
    };
    skip();
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) digits += text[i++];
    bool point = false, any = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        // Spaces and tabs inside the number are skipped, so " 1 2.5kg" reads as "12.5".
        if (c == ' ' || c == '\t') continue;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
            any = true;
        } else if (c == '.' && !point) {
            digits += c;
            point = true;
        } else {
            // Any other character ends the number: "1,5" reads 1 and "2.5.1" reads 2.5. No
            // exponent or &H form is read.
            break;
        }
    }
    // Text with no digits, such as "abc" or a lone "-", gives 0 rather than an error.
    if (!any) return 0.0;
    return std::strtod(digits.c_str(), nullptr);
}

namespace strict {

// Single, Double and Currency are written with 7, 15 and 19 significant digits through NumberText.
std::string ToString(const Variant& v) {
    switch (v.Type()) {
    case VarType::Empty: return "";
    case VarType::Null: throw AutomationError(94);
    case VarType::Boolean: return *v.Peek<bool>() ? "True" : "False";
    case VarType::Integer: return std::to_string(*v.Peek<int16_t>());
    case VarType::Long: return std::to_string(*v.Peek<int32_t>());
    case VarType::Single: return NumberText(*v.Peek<float>(), 7);
    case VarType::Double: return NumberText(*v.Peek<double>(), 15);
    case VarType::Currency: return NumberText(v.Peek<Currency>()->ToDouble(), 19);
    case VarType::Date: return DateText(*v.Peek<Date>());
    case VarType::String: return *v.Peek<std::string>();
    case VarType::Object: Mismatch();
    }
    Mismatch();
}

// True becomes -1. Text is tried as a number, then as True or False, then as a date, so "6:00 PM"
// gives 0.75.
double ToDouble(const Variant& v) {
    switch (v.Type()) {
    case VarType::Empty: return 0.0;
    case VarType::Null: throw AutomationError(94);
    case VarType::Boolean: return *v.Peek<bool>() ? -1.0 : 0.0;
    case VarType::Integer: return *v.Peek<int16_t>();
    case VarType::Long: return *v.Peek<int32_t>();
    case VarType::Single: return *v.Peek<float>();
    case VarType::Double: return *v.Peek<double>();
    case VarType::Currency: return v.Peek<Currency>()->ToDouble();
    case VarType::Date: return v.Peek<Date>()->Serial();
    case VarType::String: {
        const std::string& s = *v.Peek<std::string>();
        double d;
        if (ParseNumber(s, d)) return d;
        std::string t = Trim(s);
        if (IEquals(t, "True")) return -1.0;
        if (IEquals(t, "False")) return 0.0;
        Date date;
        if (ParseDateText(s, date)) return date.Serial();
        Mismatch();
    }
    case VarType::Object: Mismatch();
    }
    Mismatch();
}

// An Integer is returned as is; anything else is rounded half to even and then range-checked, so
// 32768 and NaN overflow and "1.5" gives 2.
int16_t ToInteger(const Variant& v) {
    if (auto p = v.Peek<int16_t>()) return *p;
    double d = RoundHalfEven(ToDouble(v));
    if (!(d >= -32768.0 && d <= 32767.0)) Overflow();
    return static_cast<int16_t>(d);
}

// Same as ToInteger with the int32_t range: 3e9 overflows and Empty gives 0.
int32_t ToLong(const Variant& v) {
    if (auto p = v.Peek<int32_t>()) return *p;
    double d = RoundHalfEven(ToDouble(v));
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) Overflow();
    return static_cast<int32_t>(d);
}

float ToSingle(const Variant& v) {
    if (auto p = v.Peek<float>()) return *p;
    double d = ToDouble(v);
    // Infinities and NaN pass through unchanged; only a finite value beyond the float range
    // overflows.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) Overflow();
    return static_cast<float>(d);
}

Currency ToCurrency(const Variant& v) {
    if (auto p = v.Peek<Currency>()) return *p;
    return Currency::FromDouble(ToDouble(v));
}

// Text is tried as the words True and False before numbers, and no date form is read, so "yes" is
// a mismatch while "-3" is true.
bool ToBoolean(const Variant& v) {
    switch (v.Type()) {
    case VarType::Boolean: return *v.Peek<bool>();
    case VarType::String: {
        std::string t = Trim(*v.Peek<std::string>());
        if (IEquals(t, "True")) return true;
        if (IEquals(t, "False")) return false;
        double d;
        if (ParseNumber(t, d)) return d != 0.0;
        Mismatch();
    }
    default: return ToDouble(v) != 0.0;
    }
}

Date ToDate(const Variant& v) {
    switch (v.Type()) {
    case VarType::Date: return *v.Peek<Date>();
    case VarType::String: {
        Date d;
        // Text is tried as a date first, then as a number, so "45000" becomes serial 45000; this
        // path skips the range check below.
        if (ParseDateText(*v.Peek<std::string>(), d)) return d;
        double n;
        if (ParseNumber(*v.Peek<std::string>(), n)) return Date(n);
        Mismatch();
    }
    case VarType::Boolean: Mismatch();
    default: {
        double d = ToDouble(v);
        if (!(d >= -657434.0 && d < 2958466.0)) Overflow(); // years 100 to 9999
        return Date(d);
    }
    }
}

// Empty converts to Nothing; any other type that is not an Object is a mismatch.
Object ToObject(const Variant& v) {
    if (auto p = v.Peek<Object>()) return *p;
    if (v.IsEmpty()) return Object();
    Mismatch();
}

} // namespace strict

// Each wrapper returns its value-initialized type on failure and leaves Err() untouched on
// success, so callers must clear the record themselves.
std::string CStr(const Variant& v) {
    return Recording([&] { return strict::ToString(v); });
}
int16_t CInt(const Variant& v) {
    return Recording([&] { return strict::ToInteger(v); });
}
int32_t CLng(const Variant& v) {
    return Recording([&] { return strict::ToLong(v); });
}
float CSng(const Variant& v) {
    return Recording([&] { return strict::ToSingle(v); });
}
double CDbl(const Variant& v) {
    return Recording([&] { return strict::ToDouble(v); });
}
Currency CCur(const Variant& v) {
    return Recording([&] { return strict::ToCurrency(v); });
}
bool CBool(const Variant& v) {
    return Recording([&] { return strict::ToBoolean(v); });
}
Date CDate(const Variant& v) {
    return Recording([&] { return strict::ToDate(v); });
}

} // namespace platform::automation
