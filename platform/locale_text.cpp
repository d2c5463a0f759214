/*
 * Turns dates, numbers and lists into text for the user's default locale through ICU, and folds
 * and compares strings for search and sorting. Text comes in and goes out as UTF-8, and the two
 * helpers at the top convert it to and from ICU's UTF-16 strings. When ICU fails, the date
 * functions return an empty string, while the number and list functions build a plain form by
 * hand. Sorting falls back on foldForSearch when no collator can be made.
 */
#include "platform/locale_text.h"

#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/listformatter.h>
#include <unicode/normalizer2.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/reldatefmt.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace pelko::platform {

namespace {

// Malformed UTF-8 does not fail here: ICU puts U+FFFD in its place.
icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

// ICU counts in milliseconds, for the moment as for the offset: a zone two hours ahead gives 7200
// * 1000. The format takes ownership of the new zone, so it is not deleted here.
std::string shortTimeText(Date date, const TimeZone& zone) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort));
    if (!format) return {};
    // A fixed offset taken from the system's database at that moment.
    format->adoptTimeZone(new icu::SimpleTimeZone(zone.secondsFromGMT(date) * 1000, unicode(zone.identifier())));
    icu::UnicodeString out;
    format->format(UDate(date * 1000.0), out);
    return utf8(out);
}

// The skeleton names the wanted fields, and the locale decides their order, separators and words.
// The offset is looked up for this very date, so summer time is right for it, not for today.
std::string dateText(Date date, const TimeZone& zone, std::string_view skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> patterns(
        icu::DateTimePatternGenerator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status)) return {};
    icu::UnicodeString pattern = patterns->getBestPattern(unicode(skeleton), status);
    icu::SimpleDateFormat format(pattern, icu::Locale::getDefault(), status);
    // One check covers both the pattern and the format, since ICU calls do nothing once status
    // holds a failure.
    if (U_FAILURE(status)) return {};
    format.adoptTimeZone(new icu::SimpleTimeZone(zone.secondsFromGMT(date) * 1000, unicode(zone.identifier())));
    icu::UnicodeString out;
    format.format(UDate(date * 1000.0), out);
    return utf8(out);
}

// j stands for the hour in the locale's own cycle, so "jm" gives 3:05 PM in American English and
// 15:05 in German.
std::string hourText(Date date, const TimeZone& zone, bool minutes) {
    return dateText(date, zone, minutes ? "jm" : "j");
}

// Takes a fraction, not a percentage: 0.426 becomes 43%. ICU multiplies by 100 itself, the
// fallback does it by hand.
std::string percentText(double fraction) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createPercentInstance(status));
    if (U_FAILURE(status) || !format) return std::to_string(int(std::lround(fraction * 100))) + "%";
    format->setMaximumFractionDigits(0);
    icu::UnicodeString out;
    format->format(fraction, out);
    return utf8(out);
}

std::string wholeNumberText(double value) {
    // This comes first, as llround in the fallback has no defined result for NaN or an infinity.
    if (!std::isfinite(value)) return "–";
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
                         .precision(icu::number::Precision::integer())
                         .formatDouble(value, status);
    auto out = formatted.toString(status);
    if (U_FAILURE(status)) return std::to_string(std::llround(value));
    return utf8(out);
}

std::string temperatureText(double celsius, bool fahrenheit) {
    // Converted before rounding, so the fraction of a degree counts: 20.4 °C is 68.72 °F and shows
    // as 69, where rounding first would give 68.
    const double value = fahrenheit ? celsius * 9 / 5 + 32 : celsius;
    if (!std::isfinite(value)) return "–";
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
                         .unit(fahrenheit ? icu::MeasureUnit::getFahrenheit() : icu::MeasureUnit::getCelsius())
                         .unitWidth(UNUM_UNIT_WIDTH_SHORT)
                         .precision(icu::number::Precision::integer())
                         .formatDouble(value, status);
    auto out = formatted.toString(status);
    if (U_FAILURE(status)) return std::to_string(std::llround(value)) + (fahrenheit ? "°F" : "°C");
    return utf8(out);
}

// Joins the items as the locale writes a list, in American English "a, b, and c"; the fallback
// gives "a, b, c".
std::string listText(const std::vector<std::string>& items) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> format(icu::ListFormatter::createInstance(status));
    std::vector<icu::UnicodeString> parts;
    for (auto& item : items) parts.push_back(unicode(item));
    icu::UnicodeString out;
    if (U_SUCCESS(status) && format) format->format(parts.data(), int32_t(parts.size()), out, status);
    // status may hold a failure from creating the formatter or from using it; both end in the
    // plain join.
    if (U_FAILURE(status) || !format) {
        std::string joined;
        for (auto& item : items) joined += (joined.empty() ? "" : ", ") + item;
        return joined;
    }
    return utf8(out);
}

std::string decimalText(double value, int maximumFractionDigits) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(status));
    if (U_FAILURE(status) || !format) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", maximumFractionDigits, value);
        return buf;
    }
    // No thousands separators, and no zeros at the end: with two digits at most, 1234.5 becomes
    // 1234.5 and not 1,234.50. The decimal sign is still the locale's.
    format->setGroupingUsed(false);
    format->setMinimumFractionDigits(0);
    format->setMaximumFractionDigits(maximumFractionDigits);
    icu::UnicodeString out;
    format->format(value, out);
    return utf8(out);
}

// Picks the largest unit that fits, up to days, and drops the remainder. A date 5400 seconds ago
// gives -1.5 hours, cut to -1, hence "1 hour ago". A day is 86400 seconds and not a calendar day:
// 30 hours ago is -1.25, cut to -1.
std::string relativeDateText(Date date, Date now) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter format(icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG,
                                          UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) return {};
    double seconds = date - now;
    double size = std::fabs(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    double amount = seconds;
    if (size >= 86400)
        unit = UDAT_REL_UNIT_DAY, amount = seconds / 86400;
    else if (size >= 3600)
        unit = UDAT_REL_UNIT_HOUR, amount = seconds / 3600;
    else if (size >= 60)
        unit = UDAT_REL_UNIT_MINUTE, amount = seconds / 60;
    icu::UnicodeString out;
    // trunc cuts towards zero, so past and future dates round alike. This call prefers words to
    // numbers where the locale has them, such as "yesterday" for -1 day.
    format.format(std::trunc(amount), unit, out, status);
    return U_FAILURE(status) ? std::string() : utf8(out);
}

// Makes a key in which case and accents don't count: decomposition splits é into e and a combining
// accent, the accent is dropped, and case folding does the rest, so "Café" becomes "cafe". If ICU
// fails, the text comes back unchanged, so both sides of a comparison have to pass through here.
std::string foldForSearch(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString decomposed = nfd->normalize(unicode(text), status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        // Characters beyond U+FFFF take two UTF-16 units, so the step depends on the character.
        i += U16_LENGTH(c);
    }
    // Folding can lengthen the text, as ß becomes ss, so positions in the result don't match those
    // in the input.
    bare.foldCase();
    return utf8(bare);
}

bool localizedCaseInsensitiveLess(std::string_view a, std::string_view b) {
    // Built once, on the first call, from the locale in effect then; a later change of locale does
    // not reach it.
    static const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The POSIX locale (LANG unset or C) orders by code point; the root order suits it better.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
        // Secondary strength tells accents apart but not case: "apple" and "Apple" are equal,
        // "cote" and "côte" are not.
        if (U_FAILURE(status))
            c.reset();
        else
            c->setStrength(icu::Collator::SECONDARY);
        return c;
    }();
    if (!collator) return foldForSearch(a) < foldForSearch(b);
    UErrorCode status = U_ZERO_ERROR;
    // Equal strings give false both ways round, as a sort's comparison requires.
    return collator->compareUTF8(icu::StringPiece(a.data(), int32_t(a.size())),
                                 icu::StringPiece(b.data(), int32_t(b.size())), status) == UCOL_LESS;
}

}  // namespace pelko::platform
