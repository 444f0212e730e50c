#include "platform/os/Locale.h"

#include "platform/os/Registry.h"

#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <unistd.h>

namespace platform::os {

namespace {

// Appends the environment variables that choose the process locale (LANG, LC_ALL and the other LC_*
// variables) and the folder of its files (LOCPATH) to `key`, as they stand in the environment. One pass
// over the environment: this runs at every call, and a getenv of each would read it fifteen times.
void AppendLocaleEnvironment(std::string& key) {
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* text = *entry;
        if (text[0] != 'L') continue; // most variables: one comparison
        if (std::strncmp(text, "LC_", 3) == 0 || std::strncmp(text, "LANG=", 5) == 0 ||
            std::strncmp(text, "LOCPATH=", 8) == 0) {
            key += text;
            key += '\0';
        }
    }
}

// The process locale, opened once: opening it reads and maps the locale's files, which costs far more
// than the numbers and times it is asked for. It is opened again only when the variables that choose
// it changed since (a test that sets LC_ALL, say), so it follows them as opening it each time did.
class UserLocale {
public:
    std::string Item(nl_item item) {
        std::lock_guard guard(mutex_);
        now_.clear();
        AppendLocaleEnvironment(now_);
        if (!opened_ || now_ != environment_) {
            if (locale_) ::freelocale(locale_);
            locale_ = ::newlocale(LC_ALL_MASK, "", nullptr);
            if (!locale_) locale_ = ::newlocale(LC_ALL_MASK, "C", nullptr);
            environment_ = now_;
            opened_ = true;
            ++openings_;
        }
        return locale_ ? ::nl_langinfo_l(item, locale_) : std::string();
    }
    int Openings() {
        std::lock_guard guard(mutex_);
        return openings_;
    }

private:
    std::mutex mutex_;
    bool opened_ = false;
    std::string environment_; // the variables the locale was opened with
    std::string now_;         // the variables at this call (kept for its buffer)
    locale_t locale_ = nullptr;
    int openings_ = 0;
};

UserLocale& TheUserLocale() {
    static UserLocale* locale = new UserLocale; // never destroyed: asked for during exit too
    return *locale;
}

// One item of the process locale.
std::string LangInfo(nl_item item) {
    return TheUserLocale().Item(item);
}

bool Override(const char* name, std::string& value) {
    return RegistryGetString(HKEY_CURRENT_USER, kInternationalKey, name, value);
}

// strftime's date format in the short-date pattern language.
std::string PatternFromStrftime(const std::string& format) {
    if (format == "%m/%d/%y") return "M/d/yyyy"; // the POSIX locale: no one's choice, take the default user's
    std::string pattern;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            pattern += format[i];
            continue;
        }
        bool unpadded = false;
        char c = format[++i];
        while ((c == '-' || c == '_' || c == '0' || c == 'E' || c == 'O') && i + 1 < format.size()) {
            unpadded |= c == '-';
            c = format[++i];
        }
        switch (c) {
        case 'd': pattern += unpadded ? "d" : "dd"; break;
        case 'e': pattern += "d"; break;
        case 'm': pattern += unpadded ? "M" : "MM"; break;
        case 'y': pattern += "yy"; break;
        case 'Y': pattern += "yyyy"; break;
        case 'D': pattern += "MM/dd/yy"; break;
        case 'F': pattern += "yyyy-MM-dd"; break;
        case '%': pattern += '%'; break;
        default: break;
        }
    }
    return pattern;
}

std::string Padded(int value, size_t digits) {
    std::string text = std::to_string(value);
    if (text.size() < digits) text.insert(0, digits - text.size(), '0');
    return text;
}

} // namespace

int UserLocaleOpenings() {
    return TheUserLocale().Openings();
}

uint32_t GetUserDefaultLCID() {
    std::string text;
    if (Override("Locale", text) && !text.empty()) {
        char* end = nullptr;
        unsigned long lcid = std::strtoul(text.c_str(), &end, 16);
        if (end && *end == '\0' && lcid > 0) return static_cast<uint32_t>(lcid);
    }
    return 1033;
}

std::string LocaleDecimalSeparator() {
    std::string value;
    if (Override("sDecimal", value)) return value;
    value = LangInfo(RADIXCHAR);
    return value.empty() ? "." : value;
}

std::string LocaleListSeparator() {
    std::string value;
    if (Override("sList", value)) return value;
    return LocaleDecimalSeparator() == "," ? ";" : ",";
}

std::string LocaleAmDesignator() {
    std::string value;
    return Override("s1159", value) ? value : LangInfo(AM_STR);
}

std::string LocalePmDesignator() {
    std::string value;
    return Override("s2359", value) ? value : LangInfo(PM_STR);
}

std::string LocaleShortDatePattern() {
    std::string value;
    if (Override("sShortDate", value)) return value;
    value = PatternFromStrftime(LangInfo(D_FMT));
    return value.empty() ? "M/d/yyyy" : value;
}

std::string FormatShortDate(int year, int month, int day) {
    const std::string pattern = LocaleShortDatePattern();
    std::string text;
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') { // quoted literal; '' inside stands for one quote
            size_t end = ++i;
            while (end < pattern.size() && pattern[end] != '\'')
                ++end;
            text += end == i ? "'" : pattern.substr(i, end - i);
            i = end + 1;
            continue;
        }
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        if (c == 'd') {
            text += Padded(day, run >= 2 ? 2 : 1);
        } else if (c == 'M') {
            text += Padded(month, run >= 2 ? 2 : 1);
        } else if (c == 'y') {
            text += run >= 3 ? Padded(year, 4) : Padded(year % 100, run == 2 ? 2 : 1);
        } else {
            text.append(run, c);
        }
        i += run;
    }
    return text;
}

int32_t GetLocaleInfo(uint32_t /*lcid*/, uint32_t lcType, char* buffer, int32_t size) {
    std::string text;
    switch (lcType) {
    case LOCALE_SLIST: text = LocaleListSeparator(); break;
    case LOCALE_SDECIMAL: text = LocaleDecimalSeparator(); break;
    case LOCALE_SSHORTDATE: text = LocaleShortDatePattern(); break;
    case LOCALE_S1159: text = LocaleAmDesignator(); break;
    case LOCALE_S2359: text = LocalePmDesignator(); break;
    default: return 0;
    }
    auto needed = static_cast<int32_t>(text.size() + 1);
    if (size == 0) return needed;
    if (!buffer || size < needed) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return needed;
}

} // namespace platform::os
