// The HTTP front of a real quillet-backendd as a hostile or careless peer meets it: raw bytes on
// a socket, bodies that never end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "ServerFixture.h"
#include "support/PrometheusText.h"

namespace quillet::backendd::test {
namespace {

/// One TCP connection to the server, written and read by hand.
class RawConnection {
public:
    /// From a loopback source address of its own (127.0.0.X), as another client would be.
    explicit RawConnection(int port, const char* source = nullptr)
        : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        if (source) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            inet_pton(AF_INET, source, &from.sin_addr);
            bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval wait{5, 0};  // an answer that takes longer is no answer
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~RawConnection() { close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    /// Whether the server has closed its side (reads end) or refuses more bytes.
    bool ClosedByServer() {
        char byte;
        const ssize_t n = recv(fd_, &byte, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    /// False once the server stopped taking bytes (it closed after answering).
    bool Send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    /// What arrives until the server closes or nothing comes for the read timeout.
    std::string Receive() {
        std::string out;
        char buffer[4096];
        for (;;) {
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
            if (Complete(out)) break;
        }
        return out;
    }

    /// Up to `count` whole answers, split apart, as they arrive until the server closes or
    /// nothing comes for the read timeout.
    std::vector<std::string> ReceiveAnswers(size_t count) {
        std::vector<std::string> answers;
        std::string pending;
        char buffer[4096];
        while (answers.size() < count) {
            while (answers.size() < count && Complete(pending)) {
                const size_t size = AnswerSize(pending);
                answers.push_back(pending.substr(0, size));
                pending.erase(0, size);
            }
            if (answers.size() == count) break;
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            pending.append(buffer, static_cast<size_t>(n));
        }
        return answers;
    }

private:
    static size_t AnswerSize(const std::string& text) {
        const size_t end = text.find("\r\n\r\n");
        const size_t length = text.find("Content-Length: ");
        return end + 4 + (length < end ? std::stoul(text.substr(length + 16)) : 0);
    }
    // One whole answer: its head and as many body bytes as it states.
    static bool Complete(const std::string& text) {
        const size_t end = text.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const size_t length = text.find("Content-Length: ");
        if (length == std::string::npos || length > end) return true;
        return text.size() >= end + 4 + std::stoul(text.substr(length + 16));
    }

    int fd_;
    bool connected_ = false;
};

std::string Chunk(const std::string& data) {
    char size[32];
    snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

class HttpFront : public ServerFixture {};

/// Clients that send a request's head one line at a time, slowly, until the server closes them
/// or they give up.
class SlowClients {
public:
    SlowClients(int port, int count, const char* source, std::chrono::seconds giveUp) {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this, port, source, giveUp] {
                RawConnection c(port, source);
                const auto end = std::chrono::steady_clock::now() + giveUp;
                bool closed =
                    !c.connected() || !c.Send("POST /Client/GetUserInventory HTTP/1.1\r\n");
                while (!closed && !stop_ && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    closed = c.ClosedByServer() || !c.Send("X-Slow: 1\r\n");
                }
                if (closed) ++closedByServer_;
                ++done_;
            });
    }
    ~SlowClients() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }
    int closedByServer() const { return closedByServer_; }
    int done() const { return done_; }

private:
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<int> closedByServer_{0};
    std::atomic<int> done_{0};
};

std::string SignInRequest(const std::string& customId) {
    const std::string body =
        R"({"TitleId": "5EED", "CreateAccount": true, "CustomId": ")" + customId + R"("})";
    return "POST /Client/LoginWithCustomID HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST_P(HttpFront, SlowClientsHoldNeitherEveryWorkerNorTheStop) {
    // Four workers; each connection has 2 s for a request, each address two connections.
    server.Stop(SIGTERM);
    StartServer("0", "0",
                {"--threads", "4", "--request-deadline", "2", "--connections-per-address", "2"});
    {
        SlowClients slow(server.port(), 8, "127.0.0.1", std::chrono::seconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // all of them are in
        // Another client signs in while they trickle.
        RawConnection other(server.port(), "127.0.0.2");
        ASSERT_TRUE(other.connected());
        other.Send(SignInRequest("while-slow"));
        const std::string answer = other.Receive();
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer.substr(0, 200);
        // The two the address may hold lose theirs at the deadline.
        EXPECT_TRUE(WaitFor([&] { return slow.closedByServer() == 8; }, std::chrono::seconds(10)))
            << slow.closedByServer() << " of 8 closed";
    }

    // Without a deadline, slow connections stay until the stop, which does not wait for them.
    server.Stop(SIGTERM);
    StartServer("0", "0", {"--request-deadline", "0"});
    SlowClients slow(server.port(), 6, "127.0.0.3", std::chrono::seconds(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(slow.done(), 0) << "nothing closes them before the stop";
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    EXPECT_TRUE(WaitFor([&] { return slow.closedByServer() == 6; }, std::chrono::seconds(5)))
        << "the stop closed them: " << slow.closedByServer() << " of 6";
}

TEST_P(HttpFront, PipelinedRequestsAreAnsweredInOrderOnOneConnection) {
    const Player me = SignUp("pipelined");
    const std::string inventory =
        "POST /Client/GetUserInventory HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/json\r\nX-Authorization: " +
        me.ticket + "\r\nContent-Length: 2\r\n\r\n{}";
    const std::string metrics = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string closing =
        "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    struct Case {
        std::vector<std::string> requests;  // sent in one write
        std::vector<std::string> marks;     // what each answer, in order, holds
        bool closes;                        // whether the server closes after the last
    };
    const Case cases[] = {
        {{inventory, SignInRequest("second"), metrics},
         {"\"VirtualCurrency\"", "\"SessionTicket\"", "quillet_backend_requests_total"},
         false},
        // A request asking to close ends the connection; what came after it is not answered.
        {{inventory, closing, inventory}, {"\"VirtualCurrency\"", "# TYPE"}, true},
        // One that cannot be read is answered, and the connection closed at once.
        {{inventory, "NOT HTTP AT ALL\r\n\r\n", inventory}, {"\"VirtualCurrency\"", "400"}, true},
    };
    for (const auto& c : cases) {
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.connected());
        std::string all;
        for (const auto& r : c.requests) all += r;
        ASSERT_TRUE(connection.Send(all));
        const auto answers = connection.ReceiveAnswers(c.requests.size());
        ASSERT_EQ(answers.size(), c.marks.size()) << all;
        for (size_t i = 0; i < answers.size(); ++i) {
            EXPECT_TRUE(answers[i].starts_with("HTTP/1.1 ")) << answers[i];
            EXPECT_NE(answers[i].find(c.marks[i]), std::string::npos) << i << ": " << answers[i];
        }
        if (c.closes) {
            EXPECT_NE(answers.back().find("Connection: close"), std::string::npos);
        } else {
            // Still kept alive: another request on the same connection is answered.
            ASSERT_TRUE(connection.Send(inventory));
            const auto more = connection.ReceiveAnswers(1);
            ASSERT_EQ(more.size(), 1u);
            EXPECT_TRUE(more[0].starts_with("HTTP/1.1 200")) << more[0];
        }
    }
}

TEST_P(HttpFront, ChunkedBodiesPastTheLimitAreRefusedWhileTheyAreRead) {
    const Player me = SignUp("chunked");
    struct Case {
        std::vector<std::string> chunks;
        bool ends;  // whether the last chunk is sent
        const char* status;
    };
    const std::string piece(16 * 1024, ' ');
    const Case cases[] = {
        {{"{", "}"}, true, "HTTP/1.1 200"},
        {{"{", piece, piece, piece, "}"}, true, "HTTP/1.1 200"},  // 48 KiB of spaces: fine
        // 96 KiB and counting, the end never sent: refused without waiting for the rest.
        {{"{", piece, piece, piece, piece, piece, piece}, false, "HTTP/1.1 413"},
        // A single chunk that claims more than the limit.
        {{std::string(70 * 1024, ' ')}, false, "HTTP/1.1 413"},
    };
    for (const auto& c : cases) {
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.connected());
        std::string request =
            "POST /Client/GetUserInventory HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
            "X-Authorization: " +
            me.ticket + "\r\n\r\n";
        for (const auto& chunk : c.chunks) request += Chunk(chunk);
        if (c.ends) request += "0\r\n\r\n";
        connection.Send(request);
        const std::string answer = connection.Receive();
        EXPECT_TRUE(answer.starts_with(c.status))
            << c.chunks.size() << " chunks: " << answer.substr(0, 200);
        if (std::string(c.status).ends_with("413")) {
            EXPECT_NE(answer.find("RequestTooLarge"), std::string::npos) << answer;
        }
    }
    EXPECT_EQ(Coins(me), 300) << "the server serves on";
}

TEST_P(HttpFront, MetricsCountAnsweredOperationsInThePrometheusTextFormat) {
    const Player me = SignUp("counted");
    Coins(me);
    Coins(me);
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.connected());
    connection.Send("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string answer = connection.Receive();
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer.substr(0, 200);
    EXPECT_NE(answer.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
    for (const char* line :
         {"# TYPE quillet_backend_requests_total counter\n",
          "\nquillet_backend_requests_total{operation=\"GetUserInventory\",status=\"200\"} 2\n",
          "\nquillet_backend_requests_total{operation=\"LoginWithCustomID\",status=\"200\"} 1\n",
          "\nquillet_backend_connections_refused_total 0\n"})
        EXPECT_NE(answer.find(line), std::string::npos) << line << answer;
    const size_t body = answer.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    const auto scrape = quillet::test::PrometheusScrape::Parse(answer.substr(body + 4));
    EXPECT_EQ(scrape.error, "") << answer;
    EXPECT_EQ(scrape.Value(
                  "quillet_backend_requests_total{operation=\"GetUserInventory\",status=\"200\"}"),
              2.0);
    // Every operation answered is timed: the sign-up and the two reads.
    EXPECT_EQ(scrape.types.at("quillet_backend_request_seconds"), "histogram");
    EXPECT_EQ(scrape.Value("quillet_backend_request_seconds_count"), 3.0);
    EXPECT_EQ(scrape.Value("quillet_backend_rate_limited_total{limit=\"calls\"}"), 0.0);

    // The store's commits: the sign-up wrote, one client at a time, so one write each.
    const auto commits = [](const quillet::test::PrometheusScrape& s) {
        EXPECT_EQ(s.types.at("quillet_backend_store_commit_seconds"), "histogram");
        EXPECT_EQ(s.types.at("quillet_backend_store_commit_writes"), "histogram");
        const auto count = s.Value("quillet_backend_store_commit_seconds_count");
        EXPECT_EQ(s.Value("quillet_backend_store_commit_writes_count"), count);
        EXPECT_EQ(s.Value("quillet_backend_store_commit_writes_sum"), count);
        EXPECT_EQ(s.Value("quillet_backend_store_commit_writes_bucket{le=\"1\"}"), count);
        return count.value_or(0);
    };
    const double before = commits(scrape);
    EXPECT_GE(before, 1.0);
    SignUp("another");
    RawConnection next(server.port());
    ASSERT_TRUE(next.connected());
    next.Send("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string again = next.Receive();
    const size_t againBody = again.find("\r\n\r\n");
    ASSERT_NE(againBody, std::string::npos);
    const auto later = quillet::test::PrometheusScrape::Parse(again.substr(againBody + 4));
    ASSERT_EQ(later.error, "") << again;
    EXPECT_GT(commits(later), before) << "the new account committed";
}

INSTANTIATE_TEST_SUITE_P(Stores, HttpFront, ::testing::Values(StoreKind::SQLite),
                         [](const ::testing::TestParamInfo<StoreKind>&) { return "SQLite"; });

}  // namespace
}  // namespace quillet::backendd::test
