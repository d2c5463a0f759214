/*
 * Runs each HTTPS request in a helper process of its own and turns the helper's output and exit
 * status into one result. send() starts the process, files a record in requests_ under a fresh id
 * and returns; output then collects in the record. Process exit and the deadline both lead to
 * finish(), which removes the record first, so the completion runs once whichever comes first.
 * Refusals made before a helper exists go through fail(). The shared map has no lock, so calls
 * belong on the run loop's thread; fetchNow() brings a loop of its own for other threads.
 */
#include "platform/linux/helper_http_client.h"

#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/linux/fetch_frames.h"
#include "platform/loaded_module.h"
#include "platform/process.h"

namespace pelko::platform {

namespace fs = std::filesystem;

namespace {

// Room in the helper's answer for the status, the headers and the framing around the body.
constexpr size_t answerOverhead = 1 << 20;

// std::to_string writes six decimals, so trailing zeros go first and then a bare point: 2 becomes
// "2.000000", "2." and "2", while 0.3 stays "0.3".
std::string seconds(double s) {
    auto text = std::to_string(s);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string tooLargeError(size_t maxBytes) {
    return "The reply is larger than " + std::to_string(maxBytes) + " bytes";
}

// Ends the helper at once: a stopped request must not wait on a helper that lingers.
void stop(Process& process) {
    // A process that has been reaped is not signalled, since its number may belong to another by
    // then.
    if (process.isRunning()) ::kill(process.pid(), SIGKILL);
}

}  // namespace

struct HelperHttpClient::Request {
    std::unique_ptr<Process> process;
    Completion done;
    size_t maxBytes = 0;
    size_t outputCap = 0;
    std::string output;
    bool tooLarge = false;
    Cancellable deadline;
};

std::optional<fs::path> HelperHttpClient::helperPath() {
#ifdef PELKO_FETCH_HELPER
    return besideProgram("pelko-fetch", PELKO_FETCH_HELPER);
#else
    return besideProgram("pelko-fetch", nullptr);
#endif
}

HelperHttpClient::HelperHttpClient(RunLoop& loop, Options options)
    : loop_(loop), options_(std::move(options)), helper_(helperPath()) {}

HelperHttpClient::HelperHttpClient(RunLoop& loop, Options options, fs::path helper)
    : loop_(loop), options_(std::move(options)), helper_(std::move(helper)) {}

HelperHttpClient::~HelperHttpClient() {
    *alive_ = false;
    for (auto& [id, request] : requests_) {
        // The timer's callback captures this, so it must not fire once the client is gone.
        request->deadline.cancel();
        stop(*request->process);
    }
    requests_.clear();  // each process is reaped as it goes
}

// Posts the error instead of calling done directly, so a completion never runs inside send(). The
// weak pointer expires with the client, and the post then does nothing.
void HelperHttpClient::fail(Completion done, std::string error) {
    loop_.post([alive = std::weak_ptr<bool>(alive_), done = std::move(done), error = std::move(error)]() mutable {
        if (alive.lock()) done(HttpResult{std::nullopt, std::move(error)});
    });
}

void HelperHttpClient::send(HttpRequest request, Completion done) {
    bool https = request.url.size() > 8 && strncasecmp(request.url.c_str(), "https://", 8) == 0;
    if (!https) return fail(std::move(done), "Only https addresses are fetched");
    if (!helper_)
        return fail(std::move(done), "The web request helper pelko-fetch is not installed beside the program");

    Process::Options processOptions;
    processOptions.pipeInput = true;
    processOptions.pipeOutput = true;
    std::string why;
    auto process = Process::start(loop_, helper_->string(), {}, processOptions, &why);
    if (!process) return fail(std::move(done), "The web request helper could not be started: " + why);

    const uint64_t id = nextId_++;
    auto r = std::make_unique<Request>();
    r->done = std::move(done);
    r->maxBytes = request.maxBytes;
    // The sum would wrap to a tiny cap for a huge maxBytes, so it stops at the largest size_t. A
    // maxBytes of 1000 gives 1,049,576.
    r->outputCap = request.maxBytes > std::numeric_limits<size_t>::max() - answerOverhead
                       ? std::numeric_limits<size_t>::max()
                       : request.maxBytes + answerOverhead;
    Request* raw = r.get();
    process->onOutput = [raw](std::string_view bytes) {
        if (raw->tooLarge) return;
        // The output never exceeds the cap, so this subtraction cannot wrap, whereas adding the
        // two sizes could.
        if (bytes.size() > raw->outputCap - raw->output.size()) {
            raw->tooLarge = true;
            raw->output.clear();
            stop(*raw->process);
            return;
        }
        raw->output.append(bytes);
    };
    // Captures the id, not the record: an exit that comes after finish() finds no entry and is
    // ignored.
    process->onExit = [this, id](int status) {
        auto it = requests_.find(id);
        if (it == requests_.end()) return;
        Request& r = *it->second;
        HttpResult result;
        // Must come before the status checks: the kill in onOutput ends the helper with 128 + 9 =
        // 137, which would otherwise be reported as signal 9.
        if (r.tooLarge) {
            result.error = tooLargeError(r.maxBytes);
        } else if (status == 0) {
            result = readFetchAnswer(r.output, r.maxBytes);
        } else if (status >= 128) {
            result.error = "The web request helper was stopped by signal " + std::to_string(status - 128);
        } else {
            // It may still have said why (a request it could not read); an answer it gave
            // while failing is never taken as a response.
            result = readFetchAnswer(r.output, r.maxBytes);
            if (result.response || result.error.starts_with("The web request helper's answer"))
                result =
                    HttpResult{std::nullopt, "The web request helper failed with status " + std::to_string(status)};
        }
        // Destroys the record and the process whose callback this is, so nothing may follow that
        // uses r or the captures.
        finish(id, std::move(result));
    };
    process->write(writeFetchOrder(FetchOrder{request, options_.testTrustedCertificate}));
    process->closeInput();  // a helper that could not take the order ends, and its exit says so

    // A negative timeout counts as 0 and an infinite or NaN one as a day, each plus the grace: 2 s
    // waits 7 s. The error still names the request's own timeout.
    double wait = (std::isfinite(request.timeout) ? std::max(0.0, request.timeout) : 86400.0) + helperGrace;
    r->deadline = loop_.schedule(wait, [this, id, timeout = request.timeout] {
        finish(id, HttpResult{std::nullopt, "The request timed out after " + seconds(timeout) + " s"});
    });
    r->process = std::move(process);
    requests_.emplace(id, std::move(r));
}

HttpResult HelperHttpClient::fetchNow(HttpRequest request) {
    SystemRunLoop loop;
    HelperHttpClient client(loop);
    std::optional<HttpResult> result;
    client.send(std::move(request), [&](HttpResult r) {
        result = std::move(r);
        loop.quit();
    });
    // Even an immediate refusal is posted, so the completion's quit() comes while the loop is
    // running.
    loop.run();  // the request's deadline bounds it
    return std::move(result).value_or(HttpResult{std::nullopt, "The request ended without an answer"});
}

// The entry leaves the map before done runs, so running() no longer counts it and done may send
// again. After a normal exit stop() does nothing; after the deadline it kills the helper.
void HelperHttpClient::finish(uint64_t id, HttpResult result) {
    auto it = requests_.find(id);
    if (it == requests_.end()) return;
    std::unique_ptr<Request> r = std::move(it->second);
    requests_.erase(it);
    r->deadline.cancel();
    stop(*r->process);
    Completion done = std::move(r->done);
    r.reset();  // reaps the helper (also from within its own exit callback)
    done(std::move(result));
}

}  // namespace pelko::platform
