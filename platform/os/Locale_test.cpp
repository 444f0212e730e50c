/*
 * Tests the user-locale functions in three settings: the plain "C" process locale, registry values
 * under the International key, and a German locale that localedef compiles for the run. The
 * fixture sets LC_ALL to "C" for each test and puts the earlier value back afterwards.
 * GermanLocale builds its folder once per program, and the tests that need it skip when it cannot
 * be built. UserLocaleOpenings lets the tests check that the locale is opened again only when a
 * variable that chooses it has changed.
 */
#include "platform/os/Locale.h"

#include "platform/os/Registry.h"
#include "platform/os/TestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace platform::os {
namespace {

class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process locale of the tests is the plain one, whatever the machine's user has.
        if (const char* all = std::getenv("LC_ALL")) previous_ = all, hadPrevious_ = true;
        ::setenv("LC_ALL", "C", 1);
    }
    void TearDown() override {
        if (hadPrevious_)
            ::setenv("LC_ALL", previous_.c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }
    static void Set(const char* name, const std::string& value) {
        ASSERT_TRUE(RegistrySetString(HKEY_CURRENT_USER, kInternationalKey, name, value));
    }
    TempKovaHome home;
    std::string previous_;
    bool hadPrevious_ = false;
    ScopedEnv numeric_{"LC_NUMERIC", "C"};
    ScopedEnv locpath_{"LOCPATH", ""};
};

// A German locale compiled into a folder of its own, for LOCPATH, once per test program and removed at
// its end; nothing where the machine lacks the locale compiler or its sources.
class GermanLocale {
public:
    // The function-local static is built on the first call and destroyed at program exit, so
    // localedef runs at most once and its folder goes at the end.
    static const std::optional<std::filesystem::path>& Folder() {
        static GermanLocale locale;
        return locale.folder_;
    }

private:
    GermanLocale() {
        // The process id in the name keeps test programs that run at the same time out of each
        // other's folders.
        const auto path = std::filesystem::temp_directory_path() / ("kova-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (path / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        // folder_ is set only when localedef succeeded and its output exists. created_ is set
        // either way, so a failed attempt's folder is removed too.
        if (std::system(command.c_str()) == 0 && std::filesystem::exists(path / "de_DE.UTF-8")) folder_ = path;
        created_ = path;
    }
    ~GermanLocale() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(created_, ignored);
    }
    std::optional<std::filesystem::path> folder_;
    std::filesystem::path created_;
};

TEST_F(LocaleTest, ThePlainLocaleGivesTheDefaultUsersSettings) {
    EXPECT_EQ(GetUserDefaultLCID(), 1033u);
    EXPECT_EQ(LocaleDecimalSeparator(), ".");
    EXPECT_EQ(LocaleListSeparator(), ",");
    EXPECT_EQ(LocaleAmDesignator(), "AM");
    EXPECT_EQ(LocalePmDesignator(), "PM");
    EXPECT_EQ(LocaleShortDatePattern(), "M/d/yyyy");
    // The pattern "M/d/yyyy" pads nothing, so 2037-01-01 becomes "1/1/2037".
    EXPECT_EQ(FormatShortDate(2037, 1, 1), "1/1/2037");
}

TEST_F(LocaleTest, TheLocaleIsOpenedOnceAndAgainOnlyWhenItsVariablesChange) {
    LocaleDecimalSeparator();
    const int opened = UserLocaleOpenings();
    // Two hundred rounds of every getter must leave the count of openings unchanged.
    for (int i = 0; i < 200; ++i) {
        LocaleDecimalSeparator();
        LocaleListSeparator();
        LocaleAmDesignator();
        LocalePmDesignator();
        LocaleShortDatePattern();
        FormatShortDate(2024, 3, 7);
    }
    EXPECT_EQ(UserLocaleOpenings(), opened);

    // Each variable that chooses the locale counts, set or unset; the same values again do not.
    for (const char* name : {"LC_NUMERIC", "LC_TIME", "LANG", "LC_ALL", "LOCPATH"}) {
        const int before = UserLocaleOpenings();
        {
            // Setting the variable to "POSIX" is a change from its current value, and it costs one
            // opening. When `changed` goes out of scope, the test expects that change back to cost
            // a second.
            ScopedEnv changed(name, "POSIX");
            EXPECT_EQ(LocaleDecimalSeparator(), ".");
            EXPECT_EQ(LocaleAmDesignator(), "AM");
            EXPECT_EQ(UserLocaleOpenings(), before + 1) << name;
        }
        EXPECT_EQ(LocaleShortDatePattern(), "M/d/yyyy");
        EXPECT_EQ(UserLocaleOpenings(), before + 2) << name;
    }
}

TEST_F(LocaleTest, ALocaleSetOnPurposeIsFollowedAtTheNextCall) {
    const auto& folder = GermanLocale::Folder();
    if (!folder) GTEST_SKIP() << "no locale compiler (localedef) or no sources of de_DE here";
    ::setenv("LOCPATH", folder->c_str(), 1);
    ScopedEnv lang("LANG", "C");
    // Running two rounds shows that switching between the German and plain locales reopens the
    // locale each time, not just the first time.
    for (int round = 0; round < 2; ++round) {
        ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        EXPECT_EQ(LocaleDecimalSeparator(), ",");
        EXPECT_EQ(LocaleListSeparator(), ";");
        // The German locale has no AM designator, so the result is empty rather than "AM".
        EXPECT_EQ(LocaleAmDesignator(), "");
        EXPECT_EQ(LocaleShortDatePattern(), "dd.MM.yyyy");
        EXPECT_EQ(FormatShortDate(2037, 1, 1), "01.01.2037");
        char buffer[4] = {};
        // The result 2 counts "," and its terminating zero, which fit in the 4-byte buffer.
        EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, sizeof buffer), 2);
        EXPECT_STREQ(buffer, ",");
        Set("sDecimal", "'"); // the registry's setting still wins over the locale
        EXPECT_EQ(LocaleDecimalSeparator(), "'");
        // Removing the whole key lets the next steps see the process locale alone.
        ASSERT_TRUE(RegistryDeleteTree(HKEY_CURRENT_USER, kInternationalKey));

        ::setenv("LC_ALL", "C", 1);
        EXPECT_EQ(LocaleDecimalSeparator(), ".");
        EXPECT_EQ(LocaleAmDesignator(), "AM");
        EXPECT_EQ(LocaleShortDatePattern(), "M/d/yyyy");
        // The category's own variable counts when LC_ALL is not set.
        ::unsetenv("LC_ALL");
        ::setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
        EXPECT_EQ(LocaleDecimalSeparator(), ",");
        ::setenv("LC_NUMERIC", "C", 1);
        EXPECT_EQ(LocaleDecimalSeparator(), ".");
    }
}

TEST_F(LocaleTest, TheRegistryOverridesEachSetting) {
    Set("sDecimal", ",");
    EXPECT_EQ(LocaleDecimalSeparator(), ",");
    EXPECT_EQ(LocaleListSeparator(), ";"); // follows the decimal separator
    Set("sList", "|");
    EXPECT_EQ(LocaleListSeparator(), "|");
    Set("s1159", "vorm.");
    // Storing an empty text counts as a setting, so the PM designator is "" rather than the
    // default "PM".
    Set("s2359", ""); // an empty designator is a setting too
    EXPECT_EQ(LocaleAmDesignator(), "vorm.");
    EXPECT_EQ(LocalePmDesignator(), "");
    // The value is read as hexadecimal: 0x407 = 4·256 + 7 = 1031.
    Set("Locale", "00000407");
    EXPECT_EQ(GetUserDefaultLCID(), 1031u);
    // Text that cannot be read as hexadecimal falls back to 1033.
    Set("Locale", "rubbish");
    EXPECT_EQ(GetUserDefaultLCID(), 1033u);
}

TEST_F(LocaleTest, ShortDatePatterns) {
    struct Case {
        const char* pattern;
        int year, month, day;
        const char* text;
    };
    const Case cases[] = {
        {"M/d/yyyy", 2024, 3, 7, "3/7/2024"},     {"MM/dd/yyyy", 2024, 3, 7, "03/07/2024"},
        {"dd.MM.yyyy", 2037, 1, 1, "01.01.2037"}, {"yy-MM-dd", 2005, 12, 31, "05-12-31"},
        {"d 'de' M", 1999, 11, 2, "2 de 11"},     {"yyyy''M", 1899, 12, 30, "1899'12"},
    };
    for (const auto& c : cases) {
        Set("sShortDate", c.pattern);
        EXPECT_EQ(LocaleShortDatePattern(), c.pattern);
        EXPECT_EQ(FormatShortDate(c.year, c.month, c.day), c.text) << c.pattern;
    }
}

TEST_F(LocaleTest, GetLocaleInfoFirstTellsTheLengthThenCopies) {
    Set("sList", ";");
    int32_t needed = GetLocaleInfo(GetUserDefaultLCID(), LOCALE_SLIST, nullptr, 0);
    // The length 2 is ";" plus the terminating zero.
    EXPECT_EQ(needed, 2);
    // Filling the buffer with '#' shows that the copy writes the zero as well.
    std::string buffer(needed, '#');
    EXPECT_EQ(GetLocaleInfo(GetUserDefaultLCID(), LOCALE_SLIST, buffer.data(), needed), 2);
    EXPECT_EQ(buffer, std::string(";\0", 2));

    char small[2] = {'#', '#'};
    Set("s1159", "AM");
    // "AM" needs 3 bytes with its zero, so a buffer of 2 gets 0 and is left untouched.
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_S1159, small, 2), 0);
    EXPECT_EQ(small[0], '#');
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, 0x9999, small, 2), 0);
}

} // namespace
} // namespace platform::os
