/*
 * Runs one blocking https transfer and gathers the body in memory; any failure, a body over the
 * cap included, gives empty bytes.
 */
#include "media_stream/curl_artwork_download.h"

#include <curl/curl.h>

#include <mutex>

namespace pelko {

using platform::Bytes;

Bytes curlArtworkDownload(const std::string& address, size_t cap) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) return {};
    struct Sink {
        Bytes bytes;
        size_t cap;
    } sink{{}, cap};
    // The plus sign makes the lambda a plain function pointer, which the variadic curl_easy_setopt
    // needs for a callback.
    auto take = +[](char* data, size_t size, size_t count, void* context) -> size_t {
        auto& s = *static_cast<Sink*>(context);
        size_t n = size * count;
        if (s.bytes.size() + n > s.cap) return 0;  // aborts the transfer
        s.bytes.insert(s.bytes.end(), data, data + n);
        return n;
    };
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    // Stops early when the server announces a larger size; the check in take() also covers a body
    // whose size was not announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    // Keeps libcurl from using signals for its timeouts, which would be unsound on a worker
    // thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // Whatever arrived before a failure is dropped, so a partial picture is not returned.
    if (result != CURLE_OK) return {};
    return std::move(sink.bytes);
}

}  // namespace pelko
