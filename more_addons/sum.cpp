/*
 * Reads typed arithmetic into a double and writes doubles back as locale-aware text. For reading,
 * `normalise` reduces the text to a small alphabet of characters, and a recursive-descent parser
 * computes the value as it goes, without building a tree. For writing, `format` takes symbols
 * limited to those the reader understands and chooses between grouped digits and a power of ten.
 * The two halves depend on each other: a mark added to the output must also be handled in
 * `normalise`.
 */
#include "more_addons/sum.h"

#include <locale.h>
#include <stdlib.h>
#include <unicode/brkiter.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace pelko {

namespace {

// A character of the normalised text: its code point, or `cluster` for a user-perceived
// character of several code points, which matches nothing in the grammar.
constexpr char32_t cluster = 0xFFFFFFFF;
// Both `sum` and `signed_` count towards this, so a bracket pair costs two levels and a sign one.
// 48 pairs around a 1 reach 2 × 49 = 98 and pass; 49 pairs reach 100 and fail.
constexpr int depthLimit = 99;

// Lower-casing comes first, so "OF" and "X" are caught by the replacements below. White space is
// dropped even between digits, so "1 000" reads as 1000. An empty result means that nothing was
// left or that the break iterator could not be made; `evaluate` answers none for both.
std::vector<char32_t> normalise(std::string_view typed, std::string_view decimal) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(typed.data(), int32_t(typed.size())));
    text.toLower(icu::Locale::getRoot());
    text.findAndReplace(u"of", u"*");
    if (decimal == ",") {
        // The points must go before the commas turn into points, or the decimal mark would be
        // deleted too: "1.250,5" becomes "1250,5", then "1250.5".
        text.findAndReplace(u".", u"");
        text.findAndReplace(u",", u".");
    } else {
        text.findAndReplace(u",", u"");
    }
    text.findAndReplace(u"\u00D7", u"*");
    text.findAndReplace(u"x", u"*");
    text.findAndReplace(u"\u00F7", u"/");
    text.findAndReplace(u"\u2212", u"-");
    text.findAndReplace(u"\u2013", u"-");
    icu::UnicodeString kept;
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) kept.append(c);
        i += U16_LENGTH(c);
    }
    std::vector<char32_t> characters;
    if (kept.isEmpty()) return characters;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) return characters;
    breaks->setText(kept);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        UChar32 first = kept.char32At(start);
        // A character counts as itself only when its first code point fills the whole span. A "1"
        // with a combining accent becomes `cluster`, so it cannot pass as the digit 1.
        characters.push_back(start + U16_LENGTH(first) == end ? char32_t(first) : cluster);
    }
    return characters;
}

// The reading of numbers never follows the program's numeric locale.
double readDecimal(const std::string& run) {
    // Created on the first call and kept for the life of the program, so later calls reuse it.
    static locale_t plain = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    return strtod_l(run.c_str(), nullptr, plain);
}

// `value` is already divided by 100 for a percentage; the flag lets `sum` tell "+10%" from "+0.1".
struct Term {
    double value;
    bool isPercent;
};

// The methods share one cursor, `position_`, which moves only past characters that have been
// accepted. They call each other in a ring, `sum`, `product`, `signed_`, `number` and back to
// `sum` for a bracket, so `depth_` must be lowered on every way out, failures included.
class Parser {
public:
    explicit Parser(std::vector<char32_t> characters) : characters_(std::move(characters)) {}

    bool atEnd() const { return position_ >= characters_.size(); }

    // Stops at the first character that continues no sum and leaves the cursor there, so the
    // caller must check what follows: a closing bracket in `number`, the end of the text in
    // `evaluate`.
    std::optional<double> sum() {
        if (++depth_ > depthLimit) return fail();
        auto first = product();
        if (!first) return fail();
        double total = first->value;
        while (next(U'+') || next(U'-')) {
            const bool minus = next(U'-');
            ++position_;
            auto term = signed_();
            if (!term) return fail();
            double f = term->value;
            if (next(U'*') || next(U'/')) {
                auto factors = applyFactors(f);
                if (!factors) return fail();
                f = *factors;
            } else if (term->isPercent) {
                // A lone percentage is a share of the running total: "100-10%-10%" goes 100, 90,
                // 81. One followed by a factor stays a plain fraction, so "200+10%*2" is 200.2.
                // Brackets lose the flag, so "200+(10%)" is 200.1.
                f *= total;
            }
            total += minus ? -f : f;
        }
        --depth_;
        return total;
    }

private:
    std::optional<double> fail() {
        --depth_;
        return std::nullopt;
    }
    bool next(char32_t c) const { return position_ < characters_.size() && characters_[position_] == c; }

    // Multiplies and divides by the signed factors that follow.
    std::optional<double> applyFactors(double v) {
        while (next(U'*') || next(U'/')) {
            const bool times = next(U'*');
            ++position_;
            auto factor = signed_();
            if (!factor) return std::nullopt;
            // Works left to right. Division by zero is not stopped here but gives an infinity,
            // which may still vanish later: "1/(1/0)" is 0.
            v = times ? v * factor->value : v / factor->value;
        }
        return v;
    }

    std::optional<Term> product() {
        auto first = signed_();
        if (!first) return std::nullopt;
        if (!next(U'*') && !next(U'/')) return first;
        auto v = applyFactors(first->value);
        if (!v) return std::nullopt;
        return Term{*v, false};
    }

    // A sign applies to everything the inner call reads, power included, so "-3^2" is -9. It keeps
    // the percent flag, which makes "200+-10%" 180.
    std::optional<Term> signed_() {
        if (++depth_ > depthLimit) {
            --depth_;
            return std::nullopt;
        }
        if (next(U'-') || next(U'+')) {
            const bool minus = next(U'-');
            ++position_;
            auto inner = signed_();
            --depth_;
            if (!inner) return std::nullopt;
            if (minus) inner->value = -inner->value;
            return inner;
        }
        auto v = number();
        if (!v) {
            --depth_;
            return std::nullopt;
        }
        Term term{*v, false};
        while (next(U'%')) {
            ++position_;
            term.value /= 100;
            term.isPercent = true;
        }
        // The exponent is read by `signed_` itself, which allows "2^-1" and groups powers from the
        // right: "2^3^2" is 2^9 = 512. Percent signs are applied before this, so "50%^2" is 0.25
        // and no longer a percentage.
        if (next(U'^')) {
            ++position_;
            auto power = signed_();
            --depth_;
            if (!power) return std::nullopt;
            return Term{std::pow(term.value, power->value), false};
        }
        --depth_;
        return term;
    }

    std::optional<double> number() {
        if (next(U'(')) {
            ++position_;
            auto inner = sum();
            if (!inner || !next(U')')) return std::nullopt;
            ++position_;
            return inner;
        }
        std::string run;
        int points = 0;
        while (position_ < characters_.size()) {
            char32_t c = characters_[position_];
            if (c == U'.')
                ++points;
            else if (c < U'0' || c > U'9')
                break;
            run.push_back(char(c));
            ++position_;
        }
        // A point may lead or trail, as in ".5" and "1.", but needs at least one digit beside it.
        if (run.empty() || run == "." || points > 1) return std::nullopt;
        return readDecimal(run);
    }

    std::vector<char32_t> characters_;
    size_t position_ = 0;
    int depth_ = 0;
};

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// An empty string gives false, so a locale without a grouping mark is not taken to group by
// spaces.
bool allWhiteSpace(const icu::UnicodeString& s) {
    if (s.isEmpty()) return false;
    for (int32_t i = 0; i < s.length();) {
        UChar32 c = s.char32At(i);
        if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return false;
        i += U16_LENGTH(c);
    }
    return true;
}

// The current locale's number symbols, kept to what `evaluate` reads back: Latin digits, a
// decimal separator of "." or ",", a minus sign the reader knows, and grouping only with a mark
// that the reader drops beside that separator.
struct Symbols {
    icu::Locale locale;
    icu::UnicodeString decimal, grouping, minus;
    bool groups = false;
};

Symbols readableSymbols() {
    Symbols s{icu::Locale::getDefault(), ".", ",", "-", false};
    UErrorCode status = U_ZERO_ERROR;
    s.locale.setKeywordValue("numbers", "latn", status);
    // ICU calls do nothing when handed a failed status, so it is reset to keep a failed keyword
    // from blocking the symbols.
    status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(s.locale, status);
    if (U_FAILURE(status)) return s;
    icu::UnicodeString decimal = symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    if (decimal == u"." || decimal == u",") s.decimal = decimal;
    icu::UnicodeString grouping = symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
    s.grouping = grouping;
    // A mark the reader would not drop, such as an apostrophe, turns grouping off, since "1'000"
    // could not be read back.
    s.groups =
        (s.decimal == u"." && grouping == u",") || (s.decimal == u"," && grouping == u".") || allWhiteSpace(grouping);
    icu::UnicodeString minus = symbols.getSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol);
    if (minus == u"-" || minus == u"\u2212" || minus == u"\u2013") s.minus = minus;
    return s;
}

std::string scientific(double value, const Symbols& s) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7e", std::fabs(value));
    std::string text = buf;
    const size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const int exponent = std::atoi(text.c_str() + e + 1);
    // For 1e15 the mantissa "1.0000000" loses its zeros, then the bare point, and the result is
    // "1×10^15".
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0') mantissa.pop_back();
        if (mantissa.back() == '.') mantissa.pop_back();
    }
    std::string out = value < 0 ? utf8(s.minus) : "";
    for (char c : mantissa) out += c == '.' ? utf8(s.decimal) : std::string(1, c);
    out += "\u00D710^";
    if (exponent < 0) out += utf8(s.minus);
    out += std::to_string(std::abs(exponent));
    return out;
}

}  // namespace

std::optional<double> Sum::evaluate(std::string_view text, std::string_view decimal) {
    std::vector<char32_t> characters = normalise(text, decimal);
    if (characters.empty()) return std::nullopt;
    Parser parser(std::move(characters));
    auto value = parser.sum();
    // Leftover characters reject "2(3)", where the sum ends after the 2. The finite test rejects
    // "5/0" and the NaN from "(-8)^(1/3)".
    if (!value || !parser.atEnd() || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::string Sum::format(double value) {
    const Symbols s = readableSymbols();
    const double size = std::fabs(value);
    // Zero is below the lower bound too, so it is excluded by name and prints as "0".
    if (size >= 1e15 || (value != 0 && size < 1e-9)) return scientific(value, s);
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols* symbols = new icu::DecimalFormatSymbols(s.locale, status);
    if (U_FAILURE(status)) {
        delete symbols;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.12g", value);
        return buf;
    }
    symbols->setSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, s.decimal);
    symbols->setSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, s.grouping);
    symbols->setSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol, s.minus);
    icu::DecimalFormat format(u"#,##0.###", symbols, status);  // adopts the symbols
    if (U_FAILURE(status)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.12g", value);
        return buf;
    }
    // The locale's own grouping sizes (Indian lakhs), where it has them.
    status = U_ZERO_ERROR;
    // Only the group sizes are taken from this formatter; if it cannot be made, the pattern's
    // groups of three stay.
    std::unique_ptr<icu::NumberFormat> local(icu::NumberFormat::createInstance(s.locale, status));
    if (auto* d = dynamic_cast<icu::DecimalFormat*>(local.get())) {
        format.setGroupingSize(d->getGroupingSize());
        format.setSecondaryGroupingSize(d->getSecondaryGroupingSize());
    }
    format.setGroupingUsed(s.groups);
    // From here significant digits decide the length, not the pattern's three decimals:
    // 123456789.012345 keeps twelve digits and ends in ".012".
    format.setSignificantDigitsUsed(true);
    format.setMinimumSignificantDigits(1);
    format.setMaximumSignificantDigits(12);
    format.setRoundingMode(icu::DecimalFormat::kRoundHalfEven);
    icu::UnicodeString out;
    format.format(value, out);
    return utf8(out);
}

std::string Sum::decimalSeparator() {
    icu::Locale locale = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("numbers", "latn", status);
    status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(locale, status);
    if (U_FAILURE(status)) return ".";
    std::string decimal = utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    return decimal.empty() ? "." : decimal;
}

}  // namespace pelko
