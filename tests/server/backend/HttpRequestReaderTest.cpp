// The server's HTTP/1.1 reader on bytes that arrive whole or a few at a time: the same requests
// come out whichever way the bytes were cut, in order, with what follows a request kept for the
// next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "server/backend/HttpRequestReader.h"

namespace quillet::backendd {
namespace {

/// Bytes handed out at most `step` at a time, then the end of the connection.
class MemoryChannel final : public HttpChannel {
public:
    MemoryChannel(std::string bytes, size_t step) : bytes_(std::move(bytes)), step_(step) {}
    size_t Read(char* into, size_t size) override {
        const size_t n = std::min({size, step_, bytes_.size() - at_});
        std::memcpy(into, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    bool Write(std::string_view) override { return true; }
    bool Readable(std::chrono::milliseconds) override { return at_ < bytes_.size(); }

private:
    std::string bytes_;
    size_t step_;
    size_t at_ = 0;
};

/// What each call of Next gave, as text: "METHOD PATH [BODY]" or the error.
std::vector<std::string> ReadAll(const std::string& bytes, size_t step) {
    MemoryChannel channel(bytes, step);
    HttpRequestReader reader(channel, {});
    std::vector<std::string> out;
    for (int i = 0; i < 10; ++i) {
        HttpRequest request;
        const auto error = reader.Next(request, nullptr);
        if (!error) {
            out.push_back(request.method + " " + request.path + " [" + request.body + "]");
            continue;
        }
        switch (*error) {
            case HttpReadError::Closed:
                out.push_back("closed");
                break;
            case HttpReadError::BadRequest:
                out.push_back("400");
                break;
            case HttpReadError::UriTooLong:
                out.push_back("414");
                break;
            case HttpReadError::BodyTooLarge:
                out.push_back("413");
                break;
        }
        break;
    }
    return out;
}

std::string Post(const std::string& path, const std::string& body) {
    return "POST " + path +
           " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

TEST(HttpRequestReader, GivesTheSameRequestsHoweverTheBytesAreCut) {
    struct Case {
        std::string bytes;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Pipelined: the second request arrived with the first.
        {Post("/Client/A", "{}") + Post("/Client/B", "{\"x\":1}"),
         {"POST /Client/A [{}]", "POST /Client/B [{\"x\":1}]", "closed"}},
        // Chunked, with an extension and a trailer, then a request without a body.
        {"POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\n"
         "T: 1\r\n\r\nGET /metrics?full=1 HTTP/1.1\r\n\r\n",
         {"POST /c [abcde]", "GET /metrics []", "closed"}},
        {"GET /a HTTP/1.0\nHost: x\n\n", {"GET /a []", "closed"}},  // bare line feeds
        {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", {"414"}},
        {"POST /a HTTP/1.1\r\nContent-Length: 70000\r\n\r\n{", {"413"}},
        {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n11000\r\n", {"413"}},
        // Framings that could disagree about where the next request starts.
        {"POST /a HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         {"400"}},
        {"POST /a HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", {"400"}},
        {"POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n", {"400"}},
        {"POST /a HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", {"400"}},
        {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n0\r\n\r\n", {"400"}},
        {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", {"400"}},
        {"GET /a HTTP/1.1\r\nX: 1\r\n folded\r\n\r\n", {"400"}},
        {"GET /a HTTP/2.0\r\n\r\n", {"400"}},
        {"GET\r\n\r\n", {"400"}},
        // A body cut short by the end of the connection owes no answer.
        {"POST /a HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", {"closed"}},
    };
    for (const auto& c : cases)
        for (size_t step : {size_t{1 << 20}, size_t{1}, size_t{2}, size_t{7}})
            EXPECT_EQ(ReadAll(c.bytes, step), c.expected)
                << "cut every " << step << " bytes: " << c.bytes.substr(0, 80);
}

TEST(HttpRequestReader, KeepsAliveByVersionAndConnectionHeader) {
    struct Case {
        const char* head;
        bool keepAlive;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: Close\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: upgrade, close\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        MemoryChannel channel(c.head, 1 << 20);
        HttpRequestReader reader(channel, {});
        HttpRequest request;
        ASSERT_FALSE(reader.Next(request, nullptr).has_value()) << c.head;
        EXPECT_EQ(request.KeepAlive(), c.keepAlive) << c.head;
    }
}

}  // namespace
}  // namespace quillet::backendd
