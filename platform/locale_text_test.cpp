/*
 * Checks the locale-dependent texts against fixed instants and names. Folding and ordering are
 * compared directly, while the tests that expect wording of one language first switch ICU's
 * default locale, call the functions and then put the earlier default back. That default is shared
 * by the whole process, so a test that left it changed would alter the results of those that
 * follow. EXPECT failures do not leave a test, so the restoring line is still reached.
 */
#include "platform/locale_text.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace pelko::platform {
namespace {

TEST(LocaleTextTest, FoldingDropsCaseAndAccents) {
    EXPECT_EQ(foldForSearch("Brasília"), "brasilia");
    EXPECT_EQ(foldForSearch("ZÜRICH"), "zurich");
    EXPECT_EQ(foldForSearch("São Tomé"), "sao tome");
    EXPECT_EQ(foldForSearch(""), "");
}

TEST(LocaleTextTest, NamesOrderWithoutCase) {
    EXPECT_TRUE(localizedCaseInsensitiveLess("abidjan", "Accra"));
    // False in both directions means the two names rank as equal, which a sort needs from a strict
    // ordering.
    EXPECT_FALSE(localizedCaseInsensitiveLess("Dublin", "dublin"));
    EXPECT_FALSE(localizedCaseInsensitiveLess("dublin", "Dublin"));
    EXPECT_TRUE(localizedCaseInsensitiveLess("Brasília", "Brazzaville"));
}

TEST(LocaleTextTest, ShortTimeUsesTheZonesOwnOffset) {
    auto almaty = *TimeZone::named("Asia/Almaty");
    // 2024-07-01 00:00 UTC is 05:00 in Almaty (ICU's old data would say 06:00).
    std::string text = shortTimeText(1'719'792'000, almaty);
    // The locale is not fixed here, so the test looks for the hour's digit instead of a whole
    // text.
    EXPECT_NE(text.find('5'), std::string::npos) << text;
    EXPECT_EQ(text.find('6'), std::string::npos) << text;
}

TEST(LocaleTextTest, HoursInTheLocalesOwnForm) {
    icu::Locale before = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    auto tokyo = *TimeZone::named("Asia/Tokyo");
    Date at = 1'797'420'300;  // 2026-12-16 11:25 UTC, 20:25 in Tokyo
    struct Case {
        icu::Locale locale;
        const char* hour;
        const char* withMinutes;
    };
    // The US form joins the day period with U+202F, a narrow no-break space, so an ordinary space
    // would not compare equal.
    for (const auto& [locale, hour, withMinutes] :
         {Case{icu::Locale::getUS(), "8\u202fPM", "8:25\u202fPM"}, Case{icu::Locale::getUK(), "20", "20:25"}}) {
        icu::Locale::setDefault(locale, status);
        EXPECT_EQ(hourText(at, tokyo, false), hour);
        EXPECT_EQ(hourText(at, tokyo, true), withMinutes);
    }
    icu::Locale::setDefault(before, status);
}

TEST(LocaleTextTest, RelativeDatesInWords) {
    icu::Locale before = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    Date now = 1'797'336'000;
    EXPECT_NE(relativeDateText(now + 2 * 3600 + 5, now).find("2 hours"), std::string::npos) << relativeDateText(now + 7205, now);
    EXPECT_NE(relativeDateText(now + 86400, now).find("tomorrow"), std::string::npos) << relativeDateText(now + 86400, now);
    // 90 seconds is one and a half minutes; the text must say 1, so the part unit is dropped, not
    // rounded up.
    EXPECT_NE(relativeDateText(now + 90, now).find("1 minute"), std::string::npos) << relativeDateText(now + 90, now);
    icu::Locale::setDefault(before, status);
}

TEST(LocaleTextTest, DateFieldsInTheLocalesWordsAndTheZonesDay) {
    icu::Locale before = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    Date instant = 1'797'336'000 + 11 * 3600;  // Tuesday 15 December 2026, 23:00 UTC
    EXPECT_EQ(dateText(instant, TimeZone::utc(), "EEEE"), "Tuesday");
    EXPECT_EQ(dateText(instant, TimeZone::utc(), "d"), "15");
    // 23:00 UTC is 08:00 the next morning in Tokyo, so weekday and day must both move on by one.
    EXPECT_EQ(dateText(instant, *TimeZone::named("Asia/Tokyo"), "EEEE"), "Wednesday");
    EXPECT_EQ(dateText(instant, *TimeZone::named("Asia/Tokyo"), "d"), "16");
    icu::Locale::setDefault(icu::Locale::getGerman(), status);
    EXPECT_EQ(dateText(instant, TimeZone::utc(), "EEEE"), "Dienstag");
    icu::Locale::setDefault(before, status);
}

}  // namespace
}  // namespace pelko::platform
