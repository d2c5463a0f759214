// Answers of the web-request helper, and the orders it reads: any bytes give either a response
// or an error, never both; a response's body keeps within the cap; and whatever is read, written
// again, reads back the same. The first byte steers the input to the order reader instead.
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "platform/linux/fetch_frames.h"

using namespace pelko::platform;

namespace {

bool same(const HttpResult& a, const HttpResult& b) {
    if (a.error != b.error || a.response.has_value() != b.response.has_value()) return false;
    if (!a.response) return true;
    return a.response->status == b.response->status && a.response->headers == b.response->headers &&
           a.response->body == b.response->body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pelko::fuzz::FuzzInput input(data, size);
    const bool order = input.byte() == 'O';
    const size_t maxBytes = input.number(0, 1 << 16);
    std::string_view bytes = input.rest();

    if (order) {
        auto read = readFetchOrder(bytes);
        if (!read) return 0;
        auto again = readFetchOrder(writeFetchOrder(*read));
        if (!again || again->request.url != read->request.url || again->request.headers != read->request.headers ||
            again->request.maxBytes != read->request.maxBytes || again->request.timeout != read->request.timeout ||
            again->trustedCertificate != read->trustedCertificate)
            std::abort();
        return 0;
    }

    HttpResult result = readFetchAnswer(bytes, maxBytes);
    if (result.response.has_value() == !result.error.empty()) std::abort();
    if (result.response) {
        if (result.response->body.size() > maxBytes) std::abort();
        if (result.response->status < 100 || result.response->status > 999) std::abort();
    }
    if (!same(readFetchAnswer(writeFetchAnswer(result), maxBytes), result)) std::abort();
    return 0;
}
