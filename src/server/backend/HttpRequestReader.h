#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/backend/HttpChannel.h"

namespace quillet::backendd {

/// One HTTP/1.1 request as read off a connection.
struct HttpRequest {
    std::string method;
    std::string path;  ///< the target without its query
    int minorVersion = 1;
    std::vector<std::pair<std::string, std::string>> headers;  ///< names in lower case
    std::string body;

    /// The first header of that (lower-case) name, or empty.
    std::string Header(std::string_view name) const;
    /// Whether the client asked to keep the connection open after the answer.
    bool KeepAlive() const;
};

/// What stopped a request from being read.
enum class HttpReadError {
    Closed,       ///< the peer closed, or nothing came in time: no answer is owed
    BadRequest,   ///< 400: not HTTP, or a head that is too large or contradicts itself
    UriTooLong,   ///< 414
    BodyTooLarge  ///< 413: a stated length or a chunked body past the limit
};

/// Reads the requests of one connection, one after the other. The bytes read past a request
/// (a client that sends its next request before the answer, pipelining) stay here for the
/// next call, so every request that arrived is answered in its turn. After an error the
/// connection cannot carry another request: its answer closes it.
class HttpRequestReader {
public:
    struct Limits {
        size_t maxTarget = 8 * 1024;
        size_t maxHead = 64 * 1024;
        size_t maxHeaders = 100;
        size_t maxBody = 64 * 1024;
        /// How long an open connection may sit idle between requests.
        std::chrono::milliseconds idle{3000};
    };

    HttpRequestReader(HttpChannel& channel, Limits limits) : channel_(channel), limits_(limits) {}

    /// The next request, or why there is none. `headRead` is called once the head is in and
    /// before the body is read (the caller may answer "100 Continue" there).
    std::optional<HttpReadError> Next(HttpRequest& out,
                                      const std::function<void(const HttpRequest&)>& headRead);
    /// Whether bytes of another request are already here.
    bool HasPending() const { return begin_ < buffer_.size(); }

private:
    /// Reads more bytes into the buffer; false when the connection ended.
    bool Fill();
    std::optional<HttpReadError> ReadHead(HttpRequest& out, std::string& transferEncoding,
                                          std::optional<size_t>& length);
    std::optional<HttpReadError> ReadChunked(HttpRequest& out);
    /// The next line (without its line end), reading as needed; none when the connection ended
    /// or the line would pass `limit`.
    std::optional<std::string> Line(size_t limit, bool& tooLong);

    HttpChannel& channel_;
    Limits limits_;
    std::string buffer_;
    size_t begin_ = 0;  // where the unread bytes start
};

}  // namespace quillet::backendd
