#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

#include <sys/types.h>

using SSL_CTX = struct ssl_ctx_st;

namespace quillet::backendd {

/// One accepted connection's bytes, plain or TLS. Reads and writes block; a read that waits
/// past the socket's receive timeout, or on a socket shut down under it, ends the connection.
class HttpChannel {
public:
    virtual ~HttpChannel() = default;
    /// Up to `size` bytes; 0 when the peer closed or the connection failed.
    virtual size_t Read(char* into, size_t size) = 0;
    virtual bool Write(std::string_view bytes) = 0;
    /// Whether bytes can be read within `wait` (bytes already decrypted count).
    virtual bool Readable(std::chrono::milliseconds wait) = 0;

    /// A channel on the socket; with a TLS context, after a handshake (none if it fails).
    static std::unique_ptr<HttpChannel> Open(int fd, SSL_CTX* tls);
};

}  // namespace quillet::backendd
