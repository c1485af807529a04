/*
 * Carries one connection's bytes over a bare socket or over TLS, behind the same three calls. Open
 * picks the kind and completes the TLS handshake before handing out a channel. Read answers 0 for
 * end, error and timeout alike, while Write either sends everything or answers false. Neither kind
 * closes the descriptor; that stays with the caller.
 */
#include "server/backend/HttpChannel.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include <openssl/ssl.h>

namespace quillet::backendd {

namespace {

bool PollReadable(int fd, std::chrono::milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    int n;
    do {
        n = poll(&p, 1, static_cast<int>(wait.count()));
    } while (n < 0 && errno == EINTR);
    // Also true for a hang-up or an error, which a plain Read then reports as 0.
    return n > 0;
}

class PlainChannel final : public HttpChannel {
public:
    explicit PlainChannel(int fd) : fd_(fd) {}

    size_t Read(char* into, size_t size) override {
        ssize_t n;
        do {
            n = recv(fd_, into, size, 0);
        } while (n < 0 && errno == EINTR);
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
    bool Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error; without it SIGPIPE would
            // by default end the process.
            const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    bool Readable(std::chrono::milliseconds wait) override { return PollReadable(fd_, wait); }

private:
    int fd_;
};

class TlsChannel final : public HttpChannel {
public:
    TlsChannel(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    ~TlsChannel() override {
        // Sends the TLS closing alert, so the descriptor must still be open when the channel is
        // destroyed.
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
    }

    size_t Read(char* into, size_t size) override {
        const int n = SSL_read(ssl_, into, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
    bool Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const int n = SSL_write(ssl_, bytes.data(),
                                    static_cast<int>(std::min<size_t>(bytes.size(), 1 << 30)));
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    bool Readable(std::chrono::milliseconds wait) override {
        // OpenSSL may hold decrypted bytes that poll cannot see, such as the rest of a record only
        // partly read.
        return SSL_pending(ssl_) > 0 || PollReadable(fd_, wait);
    }

private:
    int fd_;
    SSL* ssl_;
};

}  // namespace

std::unique_ptr<HttpChannel> HttpChannel::Open(int fd, SSL_CTX* tls) {
    if (!tls) return std::make_unique<PlainChannel>(fd);
    SSL* ssl = SSL_new(tls);
    if (!ssl) return nullptr;
    SSL_set_fd(ssl, fd);
    // The socket's receive timeout bounds the handshake, as it bounds every read.
    if (SSL_accept(ssl) != 1) {
        // No channel exists yet to own the session, so it is freed here; after a good handshake
        // TlsChannel frees it.
        SSL_free(ssl);
        return nullptr;
    }
    return std::make_unique<TlsChannel>(fd, ssl);
}

}  // namespace quillet::backendd
