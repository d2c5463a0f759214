/*
 * Runs many HTTPS transfers side by side on one worker thread and posts their results to the run
 * loop. A request travels from send through a locked queue to the worker, which configures it,
 * hands it to libcurl's multi handle and collects it once done. The queue and the stop flag are
 * the state the threads share; the multi handle is driven by the worker alone, apart from wakeups
 * and its creation and cleanup. Ownership moves with the request, from the queue to the worker's
 * active list and back to a smart pointer on completion.
 */
#include "platform/linux/curl_http_client.h"

#include <curl/curl.h>
#include <pthread.h>
#include <strings.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace pelko::platform {

namespace {

// libcurl keeps pointers into this object (itself, its error buffer, its header list), so it lives
// on the heap and must not move once configured.
struct Transfer {
    HttpRequest request;
    HttpClient::Completion done;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpResponse response;
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        // The easy handle goes first because it still refers to the header list.
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
    }
};

size_t takeBody(char* data, size_t size, size_t count, void* context) {
    auto& t = *static_cast<Transfer*>(context);
    size_t n = size * count;
    // The sum is tested before storing: a body of exactly maxBytes is accepted, one byte more ends
    // the transfer.
    if (t.response.body.size() + n > t.request.maxBytes) {
        // The short return alone would surface as a write error; complete() reads this flag to
        // report the size instead.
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
    // Lines without a name before a colon, such as the blank line closing the headers, are
    // consumed without being stored.
    if (colon == std::string_view::npos || colon == 0) return n;
    t.response.headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                    std::string(trimmed(line.substr(colon + 1))));
    return n;
}

bool safeHeaderText(std::string_view s) {
    return s.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

// Everything here except the incoming queue and the stop flag belongs to the worker thread while
// it runs.
struct CurlHttpClient::Worker {
    RunLoop& loop;
    Options options;
    CURLM* multi = nullptr;
    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> incoming;
    std::atomic<bool> stopping{false};
    std::vector<Transfer*> active;  // the worker's own, each added to the multi handle
    std::thread thread;

    Worker(RunLoop& l, Options o) : loop(l), options(std::move(o)) {
        static std::once_flag once;
        // Global setup happens once per process, however many clients are made and on whichever
        // threads.
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
        // Started last, since run() uses the multi handle and the other members at once.
        thread = std::thread([this] { run(); });
    }

    ~Worker() {
        stopping = true;
        // Cuts short a poll that could otherwise sleep up to a second before seeing the stop flag.
        curl_multi_wakeup(multi);
        // The join must precede the cleanup: run() uses the multi handle until its last line.
        thread.join();
        curl_multi_cleanup(multi);
    }

    void add(std::unique_ptr<Transfer> t) {
        {
            std::lock_guard lock(mutex);
            incoming.push_back(std::move(t));
        }
        // May be called from another thread while the worker polls. A wakeup sent just before the
        // poll is remembered and makes that poll return at once, so a new request does not wait
        // out the interval.
        curl_multi_wakeup(multi);
    }

    // Runs on the worker thread. False means libcurl gave no handle, and the transfer must then
    // not be added to the multi handle.
    bool configure(Transfer& t) {
        t.easy = curl_easy_init();
        if (!t.easy) return false;
        CURL* e = t.easy;
        curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        // libcurl reads 0 as no limit, so the smallest timeout passed is 1 ms; 0.3 seconds becomes
        // 300.
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1.0, t.request.timeout * 1000)));
        // Signals are process-wide, so timeouts on a worker thread must not rely on them.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.request.maxBytes));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, takeBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, takeHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
        // Lets run() find the Transfer again from the bare easy handle in a completion message.
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        for (const auto& [name, value] : t.request.headers) {
            // A value that came from a reply must not add lines of its own to the request.
            if (!safeHeaderText(name) || !safeHeaderText(value)) continue;
            t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
        }
        if (t.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
        if (options.testTrustedCertificate) {
            // The bytes are not copied; they stay valid because options lives as long as the
            // worker.
            curl_blob blob{options.testTrustedCertificate->data(), options.testTrustedCertificate->size(),
                           CURL_BLOB_NOCOPY};
            curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        }
        return true;
    }

    // Touches no worker state but the loop reference, so send() can use it from the caller's
    // thread too. The posted closure carries the completion and result by itself, and the Transfer
    // is freed here.
    void finish(std::unique_ptr<Transfer> t, HttpResult result) {
        loop.post([done = std::move(t->done), result = std::move(result)]() mutable { done(std::move(result)); });
    }

    void complete(Transfer* raw, CURLcode code) {
        std::unique_ptr<Transfer> t(raw);
        // The handle has to leave the multi handle before the Transfer's destructor cleans it up.
        curl_multi_remove_handle(multi, t->easy);
        std::erase(active, raw);
        HttpResult result;
        // Any completed exchange counts, including error statuses such as 500.
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            t->response.status = static_cast<int>(status);
            result.response = std::move(t->response);
        } else if (t->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            result.error = "The reply is larger than " + std::to_string(t->request.maxBytes) + " bytes";
        } else {
            result.error = t->errorText[0] ? t->errorText : curl_easy_strerror(code);
        }
        finish(std::move(t), std::move(result));
    }

    void run() {
        pthread_setname_np(pthread_self(), "pelko.http");
        int running = 0;
        while (!stopping) {
            std::deque<std::unique_ptr<Transfer>> batch;
            {
                std::lock_guard lock(mutex);
                // Swapping empties the queue in one short step, so senders are not held up while
                // the batch is configured.
                batch.swap(incoming);
            }
            for (auto& t : batch) {
                if (!configure(*t)) {
                    finish(std::move(t), HttpResult{std::nullopt, "The HTTP library could not start a request"});
                    continue;
                }
                curl_multi_add_handle(multi, t->easy);
                // Ownership is given up here; the raw pointer must reach either complete() or the
                // cleanup after the loop.
                active.push_back(t.release());  // owned by the worker until complete()
            }
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Transfer* t = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
                // The result code is passed by value because the message becomes invalid once
                // complete() removes the handle.
                complete(t, msg->data.result);
            }
            // Sleeps until there is network activity, a libcurl timer, a wakeup or one second has
            // passed.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // Whatever still runs is dropped without an answer.
        for (Transfer* t : active) {
            curl_multi_remove_handle(multi, t->easy);
            delete t;
        }
        active.clear();
    }
};

CurlHttpClient::CurlHttpClient(RunLoop& loop, Options options)
    : worker_(std::make_unique<Worker>(loop, std::move(options))) {}

CurlHttpClient::~CurlHttpClient() = default;

void CurlHttpClient::send(HttpRequest request, Completion done) {
    auto t = std::make_unique<Transfer>();
    // Worked out before the request is moved from, as the address is no longer there afterwards.
    bool https = request.url.size() > 8 && strncasecmp(request.url.c_str(), "https://", 8) == 0;
    t->request = std::move(request);
    t->done = std::move(done);
    if (!https) {
        // Even an immediate refusal is posted to the loop, so the completion does not run inside
        // send().
        worker_->finish(std::move(t), HttpResult{std::nullopt, "Only https addresses are fetched"});
        return;
    }
    worker_->add(std::move(t));
}

}  // namespace pelko::platform
