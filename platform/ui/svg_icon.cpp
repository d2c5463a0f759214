/*
 * Turns the text of an SVG document into filled outlines and paints them with cairo.
 * SvgIcon::parse walks the tags with a DocumentReader, and each shape it meets becomes one Path:
 * path data goes through parsePathData, rectangles and circles are built from arcs, and arcs end
 * up as cubic curves. Transforms are worked into the points during parsing, so drawing needs one
 * matrix for the whole icon. The reader takes a small part of SVG and declines the whole document,
 * with a reason, when it meets something else, rather than drawing part of it.
 */
#include "platform/ui/svg_icon.h"

#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

namespace pelko::ui {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads SVG's numbers, separators and flags off the front of a text.
class Scanner {
public:
    explicit Scanner(std::string_view text) : s_(text) {}

    size_t at() const { return i_; }
    bool done() const { return i_ >= s_.size(); }
    // The null character at the end matches no command, digit or comma, so callers can compare the
    // result without asking done() first.
    char peek() const { return done() ? '\0' : s_[i_]; }
    // Does not look for the end itself: call it after peek() has shown a character.
    void skip() { ++i_; }

    void skipSpace() {
        while (!done() && isSpace(s_[i_])) ++i_;
    }
    // Spaces, at most one comma, spaces.
    void skipSeparator() {
        skipSpace();
        if (peek() == ',') {
            ++i_;
            skipSpace();
        }
    }
    // Looks at one character, so a lone sign passes here and is then refused by number().
    bool startsNumber() const {
        char c = peek();
        return isDigit(c) || c == '.' || c == '-' || c == '+';
    }

    // sign? (digits ('.' digits?)? | '.' digits) (('e'|'E') sign? digits)?
    std::optional<double> number() {
        // The cursor stays here until the number is complete and valid, so a failed read consumes
        // nothing. Numbers may touch: "1.5.5" reads as 1.5 and .5, and "1-2" as 1 and -2.
        const size_t start = i_;
        size_t j = i_;
        if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
        const size_t digitsFrom = j;
        while (j < s_.size() && isDigit(s_[j])) ++j;
        // At least one digit is needed, before the point or after it: "5." and ".5" pass, a lone
        // "." does not.
        bool any = j > digitsFrom;
        if (j < s_.size() && s_[j] == '.') {
            const size_t fraction = ++j;
            while (j < s_.size() && isDigit(s_[j])) ++j;
            any = any || j > fraction;
        }
        if (!any) return std::nullopt;
        if (j < s_.size() && (s_[j] == 'e' || s_[j] == 'E')) {
            // The exponent counts only when a digit follows. In "2em" the number is 2 and the "em"
            // is left for the caller.
            size_t k = j + 1;
            if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
            if (k < s_.size() && isDigit(s_[k])) {
                while (k < s_.size() && isDigit(s_[k])) ++k;
                j = k;
            }
        }
        // from_chars takes no plus sign.
        const char* first = s_.data() + start + (s_[start] == '+');
        double value = 0;
        auto [end, error] = std::from_chars(first, s_.data() + j, value);
        // A number too large for a double, such as 1e999, is refused here instead of becoming
        // infinite.
        if (error != std::errc() || end != s_.data() + j || !std::isfinite(value)) return std::nullopt;
        i_ = j;
        return value;
    }

    // An arc's flag: one character, with nothing needed after it ("a1 1 0 0010 10").
    std::optional<bool> flag() {
        char c = peek();
        if (c != '0' && c != '1') return std::nullopt;
        ++i_;
        return c == '1';
    }

private:
    std::string_view s_;
    size_t i_ = 0;
};

// Appends the arc from `from` to `to` as cubic curves, each at most a quarter turn.
void appendArc(Path& path, Point from, double rx, double ry, double rotationDegrees, bool large, bool sweep, Point to) {
    // An arc that ends where it starts adds nothing, which is why a full circle has to be made of
    // several arcs.
    if (from == to) return;
    rx = std::fabs(rx), ry = std::fabs(ry);
    if (rx == 0 || ry == 0) {
        path.line(to);
        return;
    }
    const double phi = rotationDegrees * M_PI / 180, cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    // The end points in the ellipse's own axes, about their middle.
    const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
    // Turns half the chord back by the ellipse's rotation. With the middle as origin the start is
    // (x1, y1) and the end is (-x1, -y1), which the angles below rely on.
    const double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
    // Radii too small to join the points grow until they just do.
    if (const double reach = std::hypot(x1 / rx, y1 / ry); reach > 1) {
        // A chord 20 long with both radii 5 has a reach of 2, so the radii become 10 and the
        // centre falls on the chord's middle.
        rx *= reach;
        ry *= reach;
    }
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double numerator = rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1, denominator = rx2 * y1 * y1 + ry2 * x1 * x1;
    // Rounding can push the numerator just below zero when the radii barely reach, and the square
    // root would then give NaN. The test of the denominator avoids a division by zero.
    double coefficient = denominator > 0 ? std::sqrt(std::max(0.0, numerator / denominator)) : 0;
    // Two ellipses of this size pass through both points, and the sign picks one. From (10, 0) to
    // (0, 10) with radius 10, the small arc with sweep keeps the coefficient at 1 and gets the
    // centre (0, 0); without sweep it is -1 and the centre is (10, 10).
    if (large == sweep) coefficient = -coefficient;
    const double cx1 = coefficient * rx * y1 / ry, cy1 = -coefficient * ry * x1 / rx;
    const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x + to.x) / 2;
    const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y + to.y) / 2;
    // Start and end as seen from the centre, scaled to a unit circle, so that plain angles can be
    // taken between them.
    const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry, vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
    const double start = std::atan2(uy, ux);
    // The angle comes out between minus and plus half a turn. The two lines after it add or take a
    // full turn when its sign goes against the sweep, which gives the long way round where that is
    // wanted.
    double turn = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (!sweep && turn > 0) turn -= 2 * M_PI;
    if (sweep && turn < 0) turn += 2 * M_PI;
    // Radii far apart in size (a hair against a mile) leave nothing to draw but the line.
    if (!std::isfinite(start) || !std::isfinite(turn) || !std::isfinite(cx) || !std::isfinite(cy) ||
        !std::isfinite(rx * ry)) {
        path.line(to);
        return;
    }
    // A hair over a quarter so that a quarter turn, rounded, stays one curve.
    const int pieces = std::max(1, int(std::ceil(std::fabs(turn) / (M_PI / 2 + 0.001))));
    // k is the length of the control handles on a unit circle, about 0.552 for a quarter turn. It
    // takes the sign of the step, so the handles also point the right way when the arc runs
    // backwards.
    const double step = turn / pieces, k = 4.0 / 3.0 * std::tan(step / 4);
    // Takes a point of the unit circle's plane to the drawing: stretched by the radii, turned,
    // then moved to the centre. It holds for points off the circle too, which is how the control
    // points are placed.
    auto onEllipse = [&](double u, double v) {
        return Point{cx + rx * cosPhi * u - ry * sinPhi * v, cy + rx * sinPhi * u + ry * cosPhi * v};
    };
    for (int n = 0; n < pieces; ++n) {
        const double a0 = start + n * step, a1 = a0 + step;
        const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        // The last piece ends on the given point itself, so rounding leaves no gap before whatever
        // follows.
        const Point end = n + 1 == pieces ? to : onEllipse(c1, s1);
        path.cubic(end, onEllipse(c0 - k * s0, s0 + k * c0), onEllipse(c1 + k * s1, s1 - k * c1));
    }
}

// The first n elements of a path.
Path firstOf(const Path& path, size_t n) {
    // Rebuilds the path element by element; an n beyond the end copies the whole of it.
    Path out;
    for (size_t i = 0; i < n && i < path.elements().size(); ++i) {
        const auto& e = path.elements()[i];
        switch (e.op) {
            case Path::Op::move:
                out.move(e.p);
                break;
            case Path::Op::line:
                out.line(e.p);
                break;
            case Path::Op::quad:
                out.quad(e.p, e.c1);
                break;
            case Path::Op::cubic:
                out.cubic(e.p, e.c1, e.c2);
                break;
            case Path::Op::close:
                out.close();
                break;
        }
    }
    return out;
}

int argumentCount(char command) {
    // Setting this bit makes an ASCII capital small, so both forms of a command share a case. The
    // parser uses the same trick throughout.
    switch (command | 0x20) {
        case 'z':
            return 0;
        case 'h':
        case 'v':
            return 1;
        case 'm':
        case 'l':
        case 't':
            return 2;
        case 's':
        case 'q':
            return 4;
        case 'c':
            return 6;
        case 'a':
            return 7;
    }
    // Tells the parser that the character is no command, as distinct from 0 for a close, which
    // takes no numbers.
    return -1;
}

}  // namespace

// The outer loop reads a command letter, the inner one the groups of numbers that share it. On an
// error the path holds the groups completed before it and errorAt is an offset into the text;
// without one the text was read to its end. Empty text gives an empty path and no error.
PathData parsePathData(std::string_view d) {
    PathData out;
    Path& path = out.path;
    Scanner s(d);
    Point current, subpathStart, lastControl;
    // The command before, for the reflected control point of a smooth curve.
    char previous = 0;
    bool closed = false;
    s.skipSpace();
    while (!s.done()) {
        const size_t commandAt = s.at();
        const char command = s.peek();
        const int count = argumentCount(command);
        // previous is 0 until a first group has been read, so data that opens with something other
        // than a move stops here.
        if (count < 0 || (previous == 0 && (command | 0x20) != 'm')) {
            out.errorAt = commandAt;
            return out;
        }
        s.skip();
        s.skipSpace();
        // Kept apart from the letter read, because later groups of a move are handled as lines.
        char op = command;
        bool first = true;
        do {
            const size_t groupAt = s.at();
            double a[7] = {};
            bool ok = true;
            for (int n = 0; n < count && ok; ++n) {
                if (n > 0) s.skipSeparator();
                // The fourth and fifth values of an arc are single characters. In "0010 10" they
                // take the two zeros and leave 10 for the x; read as a number, the first would
                // swallow all four digits.
                if ((op | 0x20) == 'a' && (n == 3 || n == 4)) {
                    auto f = s.flag();
                    ok = f.has_value();
                    a[n] = f.value_or(false);
                } else {
                    auto v = s.number();
                    ok = v.has_value();
                    a[n] = v.value_or(0);
                }
            }
            if (!ok) {
                // Points at the start of the group, not at the bad number in it. "M0 0 L5 5 6"
                // reports offset 10, where the 6 begins, and keeps the line to (5, 5).
                out.errorAt = groupAt;
                return out;
            }
            // Marks where this group's elements begin, so they can be checked and taken back
            // together.
            const size_t kept = path.elements().size();
            // Small letters have the higher codes. The origin is fixed before the group is
            // applied, so every point of a relative curve counts from the curve's start and not
            // from the point before it.
            const bool relative = op >= 'a';
            const Point origin = relative ? current : Point{};
            auto at = [&](double x, double y) { return Point{origin.x + x, origin.y + y}; };
            // A drawing command after a close starts its outline where the closed one began.
            if (closed && (op | 0x20) != 'm' && (op | 0x20) != 'z') path.move(current);
            closed = false;
            switch (op | 0x20) {
                case 'm':
                    // Also remembers the point to which a later close returns.
                    current = subpathStart = at(a[0], a[1]);
                    path.move(current);
                    break;
                case 'z':
                    // A second close in a row adds no element, but still counts as closed for the
                    // command after it.
                    if (!path.empty() && path.elements().back().op != Path::Op::close) path.close();
                    current = subpathStart;
                    closed = true;
                    break;
                case 'l':
                    current = at(a[0], a[1]), path.line(current);
                    break;
                case 'h':
                    current = {relative ? current.x + a[0] : a[0], current.y}, path.line(current);
                    break;
                case 'v':
                    current = {current.x, relative ? current.y + a[0] : a[0]}, path.line(current);
                    break;
                case 'c': {
                    const Point c1 = at(a[0], a[1]);
                    // The second control point is kept because a smooth curve that follows mirrors
                    // it.
                    lastControl = at(a[2], a[3]);
                    current = at(a[4], a[5]);
                    path.cubic(current, c1, lastControl);
                    break;
                }
                case 's': {
                    // Without a cubic just before, lastControl may be left from an older curve, so
                    // the current point serves instead. Otherwise it is mirrored: at (10, 0) with
                    // a last control of (8, -4), the new one is (12, 4).
                    const bool follows = (previous | 0x20) == 'c' || (previous | 0x20) == 's';
                    const Point c1 =
                        follows ? Point{2 * current.x - lastControl.x, 2 * current.y - lastControl.y} : current;
                    lastControl = at(a[0], a[1]);
                    current = at(a[2], a[3]);
                    path.cubic(current, c1, lastControl);
                    break;
                }
                case 'q':
                    lastControl = at(a[0], a[1]);
                    current = at(a[2], a[3]);
                    path.quad(current, lastControl);
                    break;
                case 't': {
                    const bool follows = (previous | 0x20) == 'q' || (previous | 0x20) == 't';
                    // The mirrored point becomes lastControl itself, so a run of these commands
                    // mirrors each from the one before. It must be worked out before current moves
                    // on.
                    lastControl =
                        follows ? Point{2 * current.x - lastControl.x, 2 * current.y - lastControl.y} : current;
                    current = at(a[0], a[1]);
                    path.quad(current, lastControl);
                    break;
                }
                case 'a': {
                    // The end point alone is relative; radii, rotation and flags are taken as
                    // written.
                    const Point to = at(a[5], a[6]);
                    appendArc(path, current, a[0], a[1], a[2], a[3] != 0, a[4] != 0, to);
                    current = to;
                    break;
                }
            }
            // Numbers that overflow on the way (a sum of huge relative steps) end the data.
            auto finite = [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); };
            // Looks at the control points too, since an arc's curves can overflow even when its
            // end point is finite.
            for (size_t k = kept; k < path.elements().size(); ++k) {
                const auto& e = path.elements()[k];
                if (!finite(e.p) || !finite(e.c1) || !finite(e.c2) || !finite(current) || !finite(lastControl)) {
                    // Drops the whole group, including a move added after a close and any pieces
                    // of an arc already appended.
                    out.path = firstOf(path, kept);
                    out.errorAt = groupAt;
                    return out;
                }
            }
            // Stores the command as carried out: after "M0 0 5 5" it is L, not M.
            previous = op;
            // Pairs after a move's first are lines.
            if (first && (op | 0x20) == 'm') op = op == 'm' ? 'l' : 'L';
            first = false;
            // A close reads nothing, so a number after it would keep this loop running without
            // moving forward. Leaving lets the outer loop report that number as an unknown
            // command.
            if (count == 0) break;
            s.skipSpace();
            if (s.peek() == ',') {
                s.skip();
                s.skipSpace();
                // A comma is followed by another group.
                if (!s.startsNumber()) {
                    out.errorAt = s.at();
                    return out;
                }
            } else if (!s.startsNumber()) {
                // Something other than a number ends the groups, and the outer loop takes it as
                // the next command. A sign is enough to start another group, as in "L1 2-3 4".
                break;
            }
        } while (true);
        s.skipSpace();
    }
    return out;
}

namespace {

// The parts of a document the reader takes: elements with attributes, nothing else.
struct Element {
    std::string name;
    // The transparent comparison lets attributes be looked up by a plain literal without making a
    // string first.
    std::map<std::string, std::string, std::less<>> attributes;
};

// A cursor over the text. It must not pass the end, because substr throws beyond it; at the end
// itself substr gives an empty text, so the comparisons simply fail. A failed call may leave the
// cursor inside a tag, so reading is not resumed after one.
class DocumentReader {
public:
    explicit DocumentReader(std::string_view text) : s_(text) {}

    std::string declined;

    // Keeps the first reason, the one nearest the cause, and returns false so that a caller can
    // fail and return in one statement.
    bool fail(std::string why) {
        if (declined.empty()) declined = std::move(why);
        return false;
    }

    // Spaces and comments (and the XML declaration, at the start).
    bool skipMisc() {
        // Goes round again after each comment or declaration, as more space or another comment may
        // follow.
        while (true) {
            while (i_ < s_.size() && isSpace(s_[i_])) ++i_;
            if (s_.substr(i_, 4) == "<!--") {
                auto end = s_.find("-->", i_ + 4);
                if (end == std::string_view::npos) return fail("an unclosed comment");
                i_ = end + 3;
            } else if (s_.substr(i_, 5) == "<?xml") {
                auto end = s_.find("?>", i_);
                if (end == std::string_view::npos) return fail("an unclosed declaration");
                i_ = end + 2;
            } else {
                return true;
            }
        }
    }

    // "<name a="…" …" up to and past "/>" or ">"; `empty` tells which.
    bool startTag(Element& e, bool& empty) {
        if (s_.substr(i_, 1) != "<") return fail("text outside the elements");
        ++i_;
        e.name = name();
        // name() stops at once on an exclamation mark, so a document type arrives here with an
        // empty name and gets its own reason.
        if (e.name.empty()) return fail(i_ < s_.size() && s_[i_] == '!' ? "a document type" : "a malformed tag");
        while (true) {
            const size_t before = i_;
            while (i_ < s_.size() && isSpace(s_[i_])) ++i_;
            if (s_.substr(i_, 2) == "/>") {
                i_ += 2;
                empty = true;
                return true;
            }
            if (s_.substr(i_, 1) == ">") {
                ++i_;
                empty = false;
                return true;
            }
            // No space was passed and the tag did not end, so something touches the name or the
            // attribute before it, as in a="1"b="2".
            if (i_ == before) return fail("a malformed tag <" + e.name + ">");
            std::string attribute = name();
            // The equals sign must follow the name directly; a space before it is refused.
            if (attribute.empty() || s_.substr(i_, 1) != "=") return fail("a malformed attribute in <" + e.name + ">");
            ++i_;
            if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return fail("an unquoted attribute");
            const char quote = s_[i_++];
            // Searches for the same kind of quote that opened the value, so the other kind may
            // stand inside it.
            auto end = s_.find(quote, i_);
            if (end == std::string_view::npos) return fail("an unclosed attribute");
            std::string_view value = s_.substr(i_, end - i_);
            i_ = end + 1;
            // Entities are not decoded, so a value holding one is declined rather than passed on
            // in its raw form.
            if (value.find('&') != std::string_view::npos) return fail("an entity in " + attribute);
            if (value.find('<') != std::string_view::npos) return fail("a malformed attribute " + attribute);
            // emplace leaves an existing entry alone and says so, which is how a repeated
            // attribute is noticed.
            if (!e.attributes.emplace(attribute, std::string(value)).second)
                return fail("a repeated attribute " + attribute);
        }
    }

    bool endTag(const std::string& expected) {
        // Records no reason when there is no end tag here, so the caller's own wording is used.
        if (s_.substr(i_, 2) != "</") return false;
        i_ += 2;
        if (name() != expected) return fail("a mismatched end tag");
        while (i_ < s_.size() && isSpace(s_[i_])) ++i_;
        if (s_.substr(i_, 1) != ">") return fail("a malformed end tag");
        ++i_;
        return true;
    }

    bool atEndTag() const { return s_.substr(i_, 2) == "</"; }
    bool atEnd() const { return i_ >= s_.size(); }

private:
    // May return an empty name without moving, which callers treat as an error.
    std::string name() {
        const size_t start = i_;
        auto nameChar = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == ':' || c == '-' ||
                   c == '.';
        };
        while (i_ < s_.size() && nameChar(s_[i_])) ++i_;
        return std::string(s_.substr(start, i_ - start));
    }

    std::string_view s_;
    size_t i_ = 0;
};

// A length in user units: a plain number, or one in px.
std::optional<double> length(std::string_view text) {
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    // "24px" becomes 24. A bare "px" is too short to be cut and then fails as a number.
    if (text.size() > 2 && text.substr(text.size() - 2) == "px") text.remove_suffix(2);
    Scanner s(text);
    s.skipSpace();
    auto v = s.number();
    if (!v) return std::nullopt;
    s.skipSpace();
    // Anything left over, such as "em" or a percent sign, means the unit is not supported.
    return s.done() ? v : std::nullopt;
}

// Numbers separated by spaces or commas.
std::optional<std::vector<double>> numberList(std::string_view text) {
    // Empty text gives an empty list rather than a failure, so callers check the count they need.
    std::vector<double> out;
    Scanner s(text);
    s.skipSpace();
    while (!s.done()) {
        auto v = s.number();
        if (!v) return std::nullopt;
        out.push_back(*v);
        s.skipSeparator();
    }
    return out;
}

// Takes x to a*x + c*y + e and y to b*x + d*y + f, the order of the six numbers in matrix().
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Affine then(const Affine& inner) const {  // this ∘ inner
        return {a * inner.a + c * inner.b, b * inner.a + d * inner.b,     a * inner.c + c * inner.d,
                b * inner.c + d * inner.d, a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
    }
};

// matrix(), translate(), scale() and rotate(), in a list applied left to right.
std::optional<Affine> transformList(std::string_view text) {
    Affine total;
    size_t i = 0;
    while (true) {
        while (i < text.size() && (isSpace(text[i]) || text[i] == ',')) ++i;
        // Text without any transform gives the identity.
        if (i >= text.size()) return total;
        const size_t open = text.find('(', i), close = text.find(')', i);
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
        std::string_view kind = text.substr(i, open - i);
        while (!kind.empty() && isSpace(kind.back())) kind.remove_suffix(1);
        auto args = numberList(text.substr(open + 1, close - open - 1));
        if (!args) return std::nullopt;
        const auto& v = *args;
        Affine t;
        // A known name with the wrong count of numbers falls through to the refusal at the end, as
        // an unknown name does.
        if (kind == "matrix" && v.size() == 6) {
            t = {v[0], v[1], v[2], v[3], v[4], v[5]};
        } else if (kind == "translate" && (v.size() == 1 || v.size() == 2)) {
            // A missing second number is 0 for a move, but repeats the first for a scale.
            t.e = v[0], t.f = v.size() == 2 ? v[1] : 0;
        } else if (kind == "scale" && (v.size() == 1 || v.size() == 2)) {
            t.a = v[0], t.d = v.size() == 2 ? v[1] : v[0];
        } else if (kind == "rotate" && (v.size() == 1 || v.size() == 3)) {
            const double r = v[0] * M_PI / 180, cx = v.size() == 3 ? v[1] : 0, cy = v.size() == 3 ? v[2] : 0;
            // Read from the last factor to the first: the centre goes to the origin, the turn is
            // made, and the centre goes back.
            t = Affine{1, 0, 0, 1, cx, cy}
                    .then(Affine{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0})
                    .then(Affine{1, 0, 0, 1, -cx, -cy});
        } else {
            return std::nullopt;
        }
        // The last transform in the list meets the points first: "translate(10 0) scale(2)" takes
        // x = 3 to 6 and then to 16.
        total = total.then(t);
        i = close + 1;
    }
}

// The outlines SVG gives a rounded rectangle and a circle: quarter arcs from the top edge's
// start (the rectangle's) or the rightmost point (the circle's), clockwise.
Path roundedRect(double x, double y, double w, double h, double rx, double ry) {
    Path p;
    // Without a radius in both directions the corners are square, so the arcs are left out.
    if (rx <= 0 || ry <= 0) {
        p.move({x, y});
        p.line({x + w, y});
        p.line({x + w, y + h});
        p.line({x, y + h});
        p.close();
        return p;
    }
    // Expects radii of at most half the sides, which parse sees to; larger ones would make the
    // straight edges run backwards.
    p.move({x + rx, y});
    p.line({x + w - rx, y});
    appendArc(p, {x + w - rx, y}, rx, ry, 0, false, true, {x + w, y + ry});
    p.line({x + w, y + h - ry});
    appendArc(p, {x + w, y + h - ry}, rx, ry, 0, false, true, {x + w - rx, y + h});
    p.line({x + rx, y + h});
    appendArc(p, {x + rx, y + h}, rx, ry, 0, false, true, {x, y + h - ry});
    p.line({x, y + ry});
    appendArc(p, {x, y + ry}, rx, ry, 0, false, true, {x + rx, y});
    p.close();
    return p;
}

Path circle(double cx, double cy, double r) {
    Path p;
    // Four quarter arcs, as a single arc back to its own start would draw nothing.
    p.move({cx + r, cy});
    appendArc(p, {cx + r, cy}, r, r, 0, false, true, {cx, cy + r});
    appendArc(p, {cx, cy + r}, r, r, 0, false, true, {cx - r, cy});
    appendArc(p, {cx - r, cy}, r, r, 0, false, true, {cx, cy - r});
    appendArc(p, {cx, cy - r}, r, r, 0, false, true, {cx + r, cy});
    p.close();
    return p;
}

}  // namespace

// Returns the icon, or nothing with the reason in `declined`, which is left untouched on success.
std::optional<SvgIcon> SvgIcon::parse(std::string_view text, std::string& declined) {
    DocumentReader reader(text);
    auto decline = [&](std::string why) -> std::optional<SvgIcon> {
        // The reader's reason wins over the caller's, being closer to the fault. Calls with an
        // empty text below rely on the reader having recorded one.
        declined = reader.declined.empty() ? std::move(why) : reader.declined;
        return std::nullopt;
    };
    Element root;
    bool empty = false;
    if (!reader.skipMisc() || !reader.startTag(root, empty)) return decline("no document");
    if (root.name != "svg") return decline("the root <" + root.name + ">");
    auto allowed = [&](const Element& e, std::initializer_list<std::string_view> names) -> std::optional<std::string> {
        for (const auto& [name, value] : e.attributes) {
            // These do not stop an icon from loading and are otherwise ignored. Other attributes
            // have to be in the caller's list, so a stroke or a style declines the icon.
            if (name == "class" || name == "id" || name.rfind("xmlns", 0) == 0) continue;
            // Drawing sets no colour of its own, so a fill that names one is declined.
            if (name == "fill" && value != "currentColor") return "the fill " + value;
            if (name != "fill" && std::find(names.begin(), names.end(), name) == names.end())
                return "the attribute " + name + " of <" + e.name + ">";
        }
        return std::nullopt;
    };
    if (auto why = allowed(root, {"width", "height", "viewBox", "version"})) return decline(*why);
    SvgIcon icon;
    if (auto it = root.attributes.find("viewBox"); it != root.attributes.end()) {
        auto v = numberList(it->second);
        // Both sides must be above zero, as draw divides by them.
        if (!v || v->size() != 4 || (*v)[2] <= 0 || (*v)[3] <= 0) return decline("the viewBox " + it->second);
        icon.viewBox_ = Rect((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
    } else {
        auto side = [&](const char* name) {
            auto it = root.attributes.find(name);
            // A missing side and one that cannot be read, such as a percentage, both become 0 and
            // are declined below.
            return it == root.attributes.end() ? 0.0 : length(it->second).value_or(0.0);
        };
        const double w = side("width"), h = side("height");
        if (w <= 0 || h <= 0) return decline("no viewBox and no size in pixels");
        icon.viewBox_ = Rect(0, 0, w, h);
    }
    // A root written as <svg/> skips the loop and gives an icon without shapes.
    while (!empty) {
        if (!reader.skipMisc()) return decline("");
        if (reader.atEndTag()) {
            if (!reader.endTag("svg")) return decline("a mismatched end tag");
            break;
        }
        if (reader.atEnd()) return decline("an unclosed <svg>");
        Element e;
        bool leaf = false;
        if (!reader.startTag(e, leaf)) return decline("");
        // A shape may have a separate end tag with spaces or comments before it. A group with
        // children is declined here, since its first child stands where the end tag should be.
        if (!leaf && !(reader.skipMisc() && reader.endTag(e.name))) return decline("the content of <" + e.name + ">");
        auto number = [&](const char* name, double fallback) -> std::optional<double> {
            auto it = e.attributes.find(name);
            // The fallback stands for a missing attribute; one that is present but unreadable
            // gives nothing, which the checks below decline.
            return it == e.attributes.end() ? std::optional(fallback) : length(it->second);
        };
        Shape shape;
        if (e.name == "path") {
            if (auto why = allowed(e, {"d", "fill-rule", "transform"})) return decline(*why);
            auto it = e.attributes.find("d");
            // A path without data draws nothing, so it is passed over instead of declining the
            // icon.
            if (it == e.attributes.end()) continue;
            auto data = parsePathData(it->second);
            // parsePathData would still hand over the part before the error, but half an outline
            // is not used.
            if (data.errorAt) return decline("path data malformed at " + std::to_string(*data.errorAt));
            shape.path = std::move(data.path);
        } else if (e.name == "rect") {
            if (auto why = allowed(e, {"x", "y", "width", "height", "rx", "ry", "fill-rule", "transform"}))
                return decline(*why);
            auto x = number("x", 0), y = number("y", 0), w = number("width", 0), h = number("height", 0);
            // -1 marks a radius that was not given; a negative one in the document is treated
            // alike.
            auto rx = number("rx", -1), ry = number("ry", -1);
            if (!x || !y || !w || !h || !rx || !ry || *w < 0 || *h < 0) return decline("a rectangle's size");
            if (*w == 0 || *h == 0) continue;
            // A missing radius is the other one.
            double rxv = *rx < 0 ? (*ry < 0 ? 0 : *ry) : *rx, ryv = *ry < 0 ? rxv : *ry;
            // Limits each radius to half its side. A 20 by 10 rectangle with just rx = 8 gets 8
            // across and 5 down.
            shape.path = roundedRect(*x, *y, *w, *h, std::min(rxv, *w / 2), std::min(ryv, *h / 2));
        } else if (e.name == "circle") {
            if (auto why = allowed(e, {"cx", "cy", "r", "fill-rule", "transform"})) return decline(*why);
            auto cx = number("cx", 0), cy = number("cy", 0), r = number("r", 0);
            if (!cx || !cy || !r || *r < 0) return decline("a circle's size");
            if (*r == 0) continue;
            shape.path = circle(*cx, *cy, *r);
        } else {
            return decline("the element <" + e.name + ">");
        }
        if (auto it = e.attributes.find("fill-rule"); it != e.attributes.end()) {
            if (it->second == "evenodd")
                shape.rule = FillRule::evenOdd;
            else if (it->second != "nonzero")
                return decline("the fill rule " + it->second);
        }
        if (auto it = e.attributes.find("transform"); it != e.attributes.end()) {
            auto t = transformList(it->second);
            if (!t) return decline("the transform " + it->second);
            // Applied to the finished outline, so arcs and rounded corners are stretched or turned
            // along with the rest.
            shape.path = shape.path.transformed(t->a, t->b, t->c, t->d, t->e, t->f);
        }
        icon.shapes_.push_back(std::move(shape));
    }
    // Spaces and comments may follow the root element; a second element may not.
    if (!reader.skipMisc() || !reader.atEnd()) return decline("something after </svg>");
    return icon;
}

void SvgIcon::draw(cairo_t* cr, const Rect& viewport) const {
    // The smaller ratio keeps the proportions and fits the whole viewBox. A 24 by 24 icon in a 48
    // by 30 viewport is scaled by 1.25 to 30 by 30, leaving 9 free on the left and right.
    const double scale = std::min(viewport.width() / viewBox_.width(), viewport.height() / viewBox_.height());
    cairo_save(cr);
    // Cairo applies the latest of these steps to the points first: the viewBox's corner goes to
    // the origin, then comes the scale, then the move that centres the icon.
    cairo_translate(cr, viewport.minX() + (viewport.width() - viewBox_.width() * scale) / 2,
                    viewport.minY() + (viewport.height() - viewBox_.height() * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -viewBox_.minX(), -viewBox_.minY());
    for (const Shape& shape : shapes_) {
        // Clears any path the caller left on the context, which cairo_save does not set aside and
        // which would be filled along with the first shape.
        cairo_new_path(cr);
        shape.path.appendTo(cr);
        cairo_set_fill_rule(cr, shape.rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        // Uses the source the caller has set, and empties the path for the next shape.
        cairo_fill(cr);
    }
    // Gives the caller back its matrix and fill rule.
    cairo_restore(cr);
}

}  // namespace pelko::ui
