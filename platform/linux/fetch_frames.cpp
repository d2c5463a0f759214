/*
 * Turns a web request and its answer into length-prefixed records and back. The write functions
 * build one string through put; the read functions take it apart with Records, checking names,
 * order and numbers as they go. Because a value's length comes before its bytes, values may hold
 * newlines or binary data. A message is accepted only if it closes with an empty "end" record and
 * nothing follows.
 */
#include "platform/linux/fetch_frames.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pelko::platform {

namespace {

// The name "header" with the value "A:b" appends "header 3\nA:b\n". The length leaves out the
// closing newline, and the name must hold no space or newline, or Records would split it wrongly.
void put(std::string& out, std::string_view name, std::string_view value) {
    out.append(name);
    out.push_back(' ');
    out.append(std::to_string(value.size()));
    out.push_back('\n');
    out.append(value);
    out.push_back('\n');
}

// Both views point into the bytes given to Records and are valid only as long as those are.
struct Record {
    std::string_view name, value;
};

// Takes records off the front; a record that does not parse stops the reading for good.
class Records {
public:
    explicit Records(std::string_view bytes) : rest_(bytes) {}

    // False at the end of the bytes or at a broken record (then broken() holds).
    bool next(Record& record) {
        if (broken_ || rest_.empty()) return false;
        size_t space = rest_.find(' ');
        size_t newline = rest_.find('\n');
        if (newline == std::string_view::npos) return runOut();
        if (space == std::string_view::npos || space == 0 || space > newline) return fail();
        std::string_view digits = rest_.substr(space + 1, newline - space - 1);
        size_t length = 0;
        // A length has one spelling: "0" passes, "007" does not. Twelve digits at most keep length
        // + 1 far from overflowing a 64-bit size_t.
        if (digits.empty() || digits.size() > 12 || (digits.size() > 1 && digits[0] == '0')) return fail();
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
        if (error != std::errc() || end != digits.data() + digits.size()) return fail();
        size_t start = newline + 1;
        // The extra byte is the closing newline. For "url 3\na:b\n" start is 6 and four bytes
        // remain, just enough. start is at most the size, so the subtraction cannot wrap.
        if (rest_.size() - start < length + 1) return runOut();
        if (rest_[start + length] != '\n') return fail();
        record = {rest_.substr(0, space), rest_.substr(start, length)};
        rest_.remove_prefix(start + length + 1);
        return true;
    }
    bool broken() const { return broken_; }
    // The bytes ended inside a record.
    bool ranOut() const { return ranOut_; }
    bool atEnd() const { return rest_.empty(); }

private:
    bool fail() {
        broken_ = true;
        return false;
    }
    bool runOut() {
        ranOut_ = true;
        return fail();
    }
    std::string_view rest_;
    bool broken_ = false, ranOut_ = false;
};

// The whole text has to be the number: from_chars skips no spaces and the end check refuses
// trailing characters, so "12x" gives nullopt, as does a value too large for the type.
template <class Number>
std::optional<Number> number(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool lineFree(std::string_view s) {
    return s.find_first_of("\r\n") == std::string_view::npos;
}

// "Name:value", split at the first colon; the name is never empty.
std::optional<std::pair<std::string, std::string>> header(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    return std::pair{std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

constexpr long long kLongestTimeoutMs = 86'400'000;

// Whole milliseconds, rounded up, from 1 ms to a day. The slack keeps a timeout read from whole
// milliseconds at the same count (2.007 * 1000 is a hair above 2007).
long long timeoutMilliseconds(double seconds) {
    // Written as a negation so that NaN ends up at 1 ms too, along with zero and negative values.
    if (!(seconds > 0.001)) return 1;
    // Capped before the cast below, since converting infinity or a huge double to long long is
    // undefined.
    if (seconds >= kLongestTimeoutMs / 1000.0) return kLongestTimeoutMs;
    return std::max(1LL, static_cast<long long>(std::ceil(seconds * 1000 - 1e-6)));
}

}  // namespace

std::string writeFetchOrder(const FetchOrder& order) {
    std::string out;
    put(out, "url", order.request.url);
    for (const auto& [name, value] : order.request.headers) {
        // A header that would add lines (or split wrongly) is not sent at all.
        if (name.empty() || name.find(':') != std::string::npos || !lineFree(name) || !lineFree(value)) continue;
        put(out, "header", name + ":" + value);
    }
    put(out, "timeout", std::to_string(timeoutMilliseconds(order.request.timeout)));
    put(out, "max-bytes", std::to_string(order.request.maxBytes));
    if (order.trustedCertificate) put(out, "trust", *order.trustedCertificate);
    put(out, "end", "");
    return out;
}

std::optional<FetchOrder> readFetchOrder(std::string_view bytes) {
    FetchOrder order;
    bool url = false, ended = false;
    Records records(bytes);
    // Testing ended first stops the loop without pulling another record, so bytes after "end" are
    // left for the atEnd check.
    for (Record r; !ended && records.next(r);) {
        // A second url falls through to the final else, which refuses the order; a repeated
        // timeout, max-bytes or trust replaces the earlier one.
        if (r.name == "url" && !url) {
            order.request.url = r.value;
            url = true;
        } else if (r.name == "header") {
            auto h = header(r.value);
            if (!h || !lineFree(r.value)) return std::nullopt;
            order.request.headers.push_back(std::move(*h));
        } else if (r.name == "timeout") {
            auto ms = number<long long>(r.value);
            if (!ms || *ms <= 0) return std::nullopt;
            // Longer timeouts are cut to a day, not refused. 2007 becomes 2.007 seconds, which
            // timeoutMilliseconds turns back into 2007.
            order.request.timeout = static_cast<double>(std::min(*ms, kLongestTimeoutMs)) / 1000;
        } else if (r.name == "max-bytes") {
            auto n = number<size_t>(r.value);
            if (!n) return std::nullopt;
            order.request.maxBytes = *n;
        } else if (r.name == "trust") {
            order.trustedCertificate = std::string(r.value);
        } else if (r.name == "end" && r.value.empty()) {
            ended = true;
        } else {
            return std::nullopt;
        }
    }
    if (!ended || !url || !records.atEnd()) return std::nullopt;
    return order;
}

std::string writeFetchAnswer(const HttpResult& result) {
    std::string out;
    if (result.response) {
        put(out, "status", std::to_string(result.response->status));
        for (const auto& [name, value] : result.response->headers) {
            // The reader splits at the first colon, so a name "a:b" with the value "c" would come
            // back as "a" with "b:c".
            if (name.empty() || name.find(':') != std::string::npos) continue;
            put(out, "header", name + ":" + value);
        }
        const auto& body = result.response->body;
        put(out, "body", std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    } else {
        // readFetchAnswer refuses an empty error record, so some text has to be supplied.
        put(out, "error", result.error.empty() ? std::string("The request failed") : result.error);
    }
    put(out, "end", "");
    return out;
}

HttpResult readFetchAnswer(std::string_view bytes, size_t maxBytes) {
    const auto malformed = [] { return HttpResult{std::nullopt, "The web request helper's answer is malformed"}; };
    HttpResponse response;
    std::optional<std::string> error;
    bool status = false, body = false, ended = false;
    Records records(bytes);
    for (Record r; !ended && records.next(r);) {
        if (r.name == "end" && r.value.empty()) {
            ended = true;
        } else if (error) {
            return malformed();  // an error stands alone
        } else if (r.name == "error" && !status) {
            if (r.value.empty()) return malformed();
            error = std::string(r.value);
        } else if (r.name == "status" && !status) {
            auto code = number<int>(r.value);
            // Leaves 100 to 999: the size test refuses "0200", the lower bound "-12" and "099".
            if (!code || r.value.size() != 3 || *code < 100) return malformed();
            response.status = *code;
            status = true;
        } else if (r.name == "header" && status && !body) {
            auto h = header(r.value);
            if (!h) return malformed();
            response.headers.push_back(std::move(*h));
        } else if (r.name == "body" && status && !body) {
            if (r.value.size() > maxBytes)
                return HttpResult{std::nullopt, "The reply is larger than " + std::to_string(maxBytes) + " bytes"};
            response.body.assign(r.value.begin(), r.value.end());
            body = true;
        } else {
            return malformed();
        }
    }
    // Has to come before the cut-short test, because a broken record also leaves ended false.
    // Input that ran out, or was empty from the start, passes on to that test.
    if ((records.broken() && !records.ranOut()) || (ended && !records.atEnd())) return malformed();
    if (!ended) return HttpResult{std::nullopt, "The web request helper's answer is cut short"};
    if (error) return HttpResult{std::nullopt, std::move(*error)};
    if (!status || !body) return malformed();
    return HttpResult{std::move(response), {}};
}

}  // namespace pelko::platform
