// The locale the logon reports: Windows locale numbers and country texts, with the fallbacks
// sent when the system names no usable locale.

#include "modLocaleInfo.h"

#include <gtest/gtest.h>

using namespace modLocaleInfo;

TEST(LocaleInfo, WindowsNumbersAndCountryTexts)
{
    struct Case {
        const char* locale;
        qint32 id;
        const char* abbreviation;
        const char* country;
    };
    const Case cases[] = {
        {"en_US", 1033, "USA", "United States"},
        {"de_DE", 1031, "DEU", "Germany"},
        {"fr_FR", 1036, "FRA", "France"},
        {"en_GB", 2057, "GBR", "United Kingdom"},
        {"C", 1033, "USA", "United States"},
        {"", 1033, "USA", "United States"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(LocaleIdOf(c.locale), c.id);
        EXPECT_EQ(LocaleTextOf(c.locale, LOCALE_SABBREVCTRYNAME), c.abbreviation);
        EXPECT_EQ(LocaleTextOf(c.locale, LOCALE_SCOUNTRY), c.country);
    }
}
