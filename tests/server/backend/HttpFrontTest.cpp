// The HTTP front of a real quillet-backendd as a hostile or careless peer meets it: raw bytes on
// a socket, bodies that never end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ServerFixture.h"

namespace quillet::backendd::test {
namespace {

/// One TCP connection to the server, written and read by hand.
class RawConnection {
public:
    explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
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

private:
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

INSTANTIATE_TEST_SUITE_P(Stores, HttpFront, ::testing::Values(StoreKind::SQLite),
                         [](const ::testing::TestParamInfo<StoreKind>&) { return "SQLite"; });

}  // namespace
}  // namespace quillet::backendd::test
