#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/backend/BackendCore.h"
#include "server/backend/ConnectionWatch.h"
#include "server/backend/RateLimiter.h"
#include "server/common/Histogram.h"
#include "server/common/ServerLog.h"

namespace httplib {
class Server;
}
using SSL_CTX = struct ssl_ctx_st;

namespace quillet::backendd {

struct HttpRequest;

struct HttpConfig {
    std::string bind = "127.0.0.1";
    int port = 8080;  ///< 0: any free port
    std::string tlsCert;
    std::string tlsKey;
    /// Sign-ins per minute per client address, and calls per second per player; 0: no limit.
    int loginsPerMinute = 120;
    int callsPerSecond = 30;
    size_t maxBodyBytes = 64 * 1024;
    /// Each worker serves one keep-alive connection at a time, and the writes of workers that
    /// run together share one durable commit: fewer workers than busy clients leave clients
    /// waiting for a worker and commits half-empty.
    int threads = 64;
    /// Where content links point; empty: this server's own address.
    std::string publicUrl;
    /// Seconds a connection has for the head and body of each request (from its opening or its
    /// last answer); 0: no deadline.
    int requestDeadlineSeconds = 10;
    /// Open connections per client address; 0: any number.
    int connectionsPerAddress = 32;
    /// Addresses of proxies (a load balancer) whose X-Forwarded-For names the client: only
    /// from these is the header read, and these hold any number of connections.
    std::vector<std::string> trustedProxies;
};

/// The HTTP(S) front of the core: POST /Client/<Operation> with a JSON body and the
/// X-Authorization ticket, GET /Content/<key> for the served files. Oversized bodies, bad JSON,
/// unknown paths and methods all get an error envelope; rate limits answer 429 with
/// Retry-After. GET /metrics serves counters in the Prometheus text format. A connection that does
/// not deliver a whole request in time, or that passes its address's share, is closed; a stop
/// closes every connection not being answered.
class HttpServer {
public:
    HttpServer(BackendCore& core, HttpConfig config, server::ServerLog& log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Binds the socket; an error text when that fails (bad certificate, port in use).
    std::optional<std::string> Bind();
    /// "ADDR:PORT" once bound.
    std::string Address() const;
    int port() const { return port_; }
    /// Serves until Stop; returns false if the server could not run.
    bool Serve();
    /// Safe from any thread.
    void Stop();

    /// The address in the form inet_ntop writes it, or empty when the text is not an IPv4 or
    /// IPv6 address.
    static std::string CanonicalAddress(std::string_view text);

    /// The counters in the Prometheus text format (served at GET /metrics).
    std::string MetricsText();

    /// An answer as written on the connection.
    struct Reply {
        int status = 200;
        std::string contentType = "application/json";
        std::string body;
        std::optional<int> retryAfter;
    };
    /// Serves one accepted connection until it closes (run by the accept loop's workers):
    /// its requests in the order they came, pipelined or not.
    void ServeConnection(int fd, SSL_CTX* tls);

private:
    Reply Answer(const HttpRequest& request, const std::string& peer);
    /// An operation answered with `status` after `seconds` of work.
    void Count(const std::string& operation, int status, double seconds);
    /// The client's address: the peer's, or for a trusted proxy the nearest address in its
    /// X-Forwarded-For that is not itself a trusted proxy.
    std::string ClientAddress(const std::string& peer, const std::string& forwardedFor) const;

    BackendCore& core_;
    HttpConfig config_;
    server::ServerLog& log_;
    std::unique_ptr<httplib::Server> server_;
    RateLimiter logins_;
    RateLimiter calls_;
    int port_ = 0;
    std::set<std::string> trusted_;  // trusted proxies, in the form inet_ntop writes
    std::unique_ptr<ConnectionWatch> watch_;
    std::mutex metricsMutex_;
    std::map<std::pair<std::string, int>, uint64_t> answered_;  // by operation and status
    server::Histogram latency_;    // of the operations answered, from their reading to the answer
    uint64_t signInsLimited_ = 0;  // refused by the sign-in rate per address
    uint64_t callsLimited_ = 0;    // refused by the call rate per player
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> serving_{false};
};

}  // namespace quillet::backendd
