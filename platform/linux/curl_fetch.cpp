/*
 * Performs one blocking HTTPS request and turns every outcome into either a response or an error
 * text. The order's headers, limits and optional certificate are set on a libcurl handle, whose
 * callbacks then gather headers and body into a Transfer on the stack. Everything libcurl is given
 * by pointer (the Transfer, the error buffer, the header list, the certificate) has to stay in
 * place until the perform call returns.
 */
#include "platform/linux/curl_fetch.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <memory>

namespace pelko::platform {

namespace {

// Holds the request by reference, which works because the transfer ends before curlFetch returns.
struct Transfer {
    const HttpRequest& request;
    HttpResponse response;
    bool tooLarge = false;
};

size_t takeBody(char* data, size_t size, size_t count, void* context) {
    auto& t = *static_cast<Transfer*>(context);
    size_t n = size * count;
    // Checked before storing, so the body never exceeds the cap: with a cap of 10 and 8 bytes
    // held, 2 more pass and 3 more do not.
    if (t.response.body.size() + n > t.request.maxBytes) {
        // Returning fewer bytes than given makes libcurl report a plain write error; this flag
        // lets curlFetch name the real reason.
        t.tooLarge = true;
        return 0;  // ends the transfer
    }
    t.response.body.insert(t.response.body.end(), data, data + n);
    return n;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

size_t takeHeader(char* data, size_t size, size_t count, void* context) {
    auto& t = *static_cast<Transfer*>(context);
    size_t n = size * count;
    std::string_view line(data, n);
    // Each reply of a redirect chain starts with its status line; keep only the last reply's headers.
    if (line.starts_with("HTTP/")) {
        t.response.headers.clear();
        return n;
    }
    auto colon = line.find(':');
    // The blank line that ends the headers has no colon and is passed over; returning n still
    // tells libcurl to go on.
    if (colon == std::string_view::npos || colon == 0) return n;
    t.response.headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                    std::string(trimmed(line.substr(colon + 1))));
    return n;
}

bool safeHeaderText(std::string_view s) {
    return s.find_first_of("\r\n") == std::string_view::npos;
}

struct EasyFree {
    void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

HttpResult curlFetch(const FetchOrder& order) {
    const HttpRequest& request = order.request;
    if (request.url.size() <= 8 || strncasecmp(request.url.c_str(), "https://", 8) != 0)
        return HttpResult{std::nullopt, "Only https addresses are fetched"};
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return HttpResult{std::nullopt, "The HTTP library could not start a request"};
    std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy) return HttpResult{std::nullopt, "The HTTP library could not start a request"};

    Transfer t{request, {}, false};
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    // The first address and each redirect target have separate protocol lists, so both are
    // narrowed to https.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // Seconds become milliseconds, 0.3 giving 300. The floor of 1 matters because libcurl takes 0
    // as no timeout at all.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1.0, request.timeout * 1000)));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    // Lets libcurl refuse a reply whose announced length is over the cap; takeBody counts the
    // bytes when no length is announced.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, takeBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, takeHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    std::unique_ptr<curl_slist, ListFree> headerList;
    for (const auto& [name, value] : request.headers) {
        // A value that came from a reply must not add lines of its own to the request.
        if (!safeHeaderText(name) || !safeHeaderText(value)) continue;
        // Appending returns the list's head, so ownership is released to the call and taken back
        // from its result.
        headerList.reset(curl_slist_append(headerList.release(), (name + ": " + value).c_str()));
    }
    if (headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList.get());
    if (order.trustedCertificate) {
        // The blob refers to the order's bytes without copying them, so the certificate must
        // outlive the transfer.
        curl_blob blob{const_cast<char*>(order.trustedCertificate->data()), order.trustedCertificate->size(),
                       CURL_BLOB_NOCOPY};
        // Clearing the default authority file and folder leaves the given certificate as the only
        // trust anchor.
        curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    }

    CURLcode code = curl_easy_perform(e);
    // Success means the exchange completed, whatever the HTTP status: a 404 or 500 is returned as
    // a response.
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        t.response.status = static_cast<int>(status);
        return HttpResult{std::move(t.response), {}};
    }
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return HttpResult{std::nullopt, "The reply is larger than " + std::to_string(request.maxBytes) + " bytes"};
    // libcurl's detailed message is preferred; the buffer started zeroed, so an empty one means
    // the general text for the code is used.
    return HttpResult{std::nullopt, errorText[0] ? errorText : curl_easy_strerror(code)};
}

}  // namespace pelko::platform
