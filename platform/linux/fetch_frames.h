// What the program and its web-request helper (pelko-fetch) say to each other over the helper's
// standard input and output: records of a name, a length and that many bytes,
//   "<name> <length>\n<bytes>\n"
// ending with an "end 0\n\n" record. The program writes the request (address, headers, timeout,
// cap, a test's trusted certificate); the helper answers with the status, the final reply's
// headers and the body, or with the error that stopped it. Nothing in either is a command line,
// so no header or address shows in the process list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http_client.h"

namespace pelko::platform {

struct FetchOrder {
    HttpRequest request;
    std::optional<std::string> trustedCertificate;  // PEM, for tests only
};

std::string writeFetchOrder(const FetchOrder& order);
// None when the bytes are not a whole, well-formed order.
std::optional<FetchOrder> readFetchOrder(std::string_view bytes);

std::string writeFetchAnswer(const HttpResult& result);
// The helper's answer as the program reports it: a response, or an error (the helper's own, or
// why its output could not be read: cut short, malformed, a body over `maxBytes`). Never a
// response from bytes that are not a whole answer.
HttpResult readFetchAnswer(std::string_view bytes, size_t maxBytes);

}  // namespace pelko::platform
