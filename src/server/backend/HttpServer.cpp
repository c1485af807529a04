/*
 * Answers HTTP(S) requests for the backend core on top of httplib's accept loop and worker pool.
 * Bind prepares the socket, the connection watch and the public URL, and has to succeed before
 * Serve can run; Stop may come from another thread. Each accepted socket goes through Front to
 * ServeConnection, which reads requests one by one, lets Answer route them to operations, content
 * or metrics, and writes the reply. Workers share the rate limiters and the counters, the latter
 * under metricsMutex_.
 */
#include "server/backend/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <httplib.h>

#include "server/backend/HttpChannel.h"
#include "server/backend/HttpRequestReader.h"

#include "services/backend/wire/BackendCodec.h"

namespace quillet::backendd {

using backend::BackendError;
using backend::ErrorKind;
using nlohmann::json;

namespace {

// The body is dumped without indentation, on one line.
HttpServer::Reply FromCore(const CoreResponse& response) {
    HttpServer::Reply reply;
    reply.status = response.httpStatus;
    // Replace, never throw, should a stored text not be valid UTF-8.
    reply.body = response.body.dump(-1, ' ', false, json::error_handler_t::replace);
    reply.retryAfter = response.retryAfterSeconds;
    return reply;
}

// Errors found in this layer take the same route as the core's own, so a client sees one envelope
// for both. The wait, when given, becomes the Retry-After header.
HttpServer::Reply ErrorReply(ErrorKind kind, std::string message,
                             std::optional<int> retryAfter = std::nullopt) {
    BackendError error = BackendError::Make(kind, std::move(message));
    error.retryAfterSeconds = retryAfter;
    return FromCore(BackendCore::ErrorResponse(error));
}

const char* Reason(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        default:
            return "Unknown";
    }
}

// Content-Length is the body's size in bytes, and on a kept connection it alone tells the client
// where this answer ends and the next begins.
std::string Serialize(const HttpServer::Reply& reply, bool keepAlive) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                      "\r\nContent-Type: " + reply.contentType +
                      "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                      (keepAlive ? "\r\nConnection: keep-alive" : "\r\nConnection: close");
    if (reply.retryAfter) out += "\r\nRetry-After: " + std::to_string(*reply.retryAfter);
    out += "\r\n\r\n";
    out += reply.body;
    return out;
}

// Letters only, so a name that passes can stand in an error text or a metric label as it is.
bool IsOperationName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    return true;
}

// A slash is not allowed, so a path with further segments after the key is answered as an unknown
// path.
bool IsContentKey(std::string_view key) {
    if (key.empty() || key.size() > 100) return false;
    for (char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '-')
            return false;
    return true;
}

/// The library's accept loop and worker pool, with every accepted connection served by our
/// own request reader: the library's reader drops a request that arrived together with the
/// one before it.
template <typename Base>
class Front final : public Base {
public:
    // The arguments go to the base as they are: certificate and key paths for SSLServer, none for
    // the plain Server. The owner is kept by reference and must outlive this object.
    template <typename... Args>
    explicit Front(HttpServer& owner, Args&&... args)
        : Base(std::forward<Args>(args)...), owner_(owner) {}

private:
    // Runs on a pool worker and returns only when the connection is done, so one connection holds
    // one worker for its whole life. The channel is gone by the time ServeConnection returns, so
    // nothing still uses the descriptor when it is closed here.
    bool process_and_close_socket(socket_t sock) override {
        owner_.ServeConnection(sock, Tls());
        shutdown(sock, SHUT_RDWR);
        close(sock);
        return true;
    }
    // The plain Server has no ssl_context, so that branch may only be compiled for SSLServer. Null
    // makes the channel a plain one.
    SSL_CTX* Tls() const {
        if constexpr (std::is_same_v<Base, httplib::SSLServer>)
            return this->ssl_context();
        else
            return nullptr;
    }

    HttpServer& owner_;
};

// A wildcard address can be bound but is no destination for a client, so it becomes the loopback
// address. IPv6 needs brackets to keep its colons apart from the port: "::" ends up as "[::1]".
std::string HostForUrl(const std::string& bind) {
    std::string host = bind == "0.0.0.0" ? "127.0.0.1" : bind == "::" ? "::1" : bind;
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

// The limiters read config_ and not the parameter, which has been moved from by then. That relies
// on config_ being declared before them in the class. The latency bounds are seconds, from 1 ms to
// 2.5 s.
HttpServer::HttpServer(BackendCore& core, HttpConfig config, server::ServerLog& log)
    : core_(core),
      config_(std::move(config)),
      log_(log),
      logins_(config_.loginsPerMinute, std::chrono::minutes(1)),
      calls_(config_.callsPerSecond, std::chrono::seconds(1)),
      latency_({0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5}) {}

// Defined here because the header only declares httplib::Server, and destroying the unique_ptr
// needs the complete type.
HttpServer::~HttpServer() = default;

// Parsing and printing again gives each address one spelling, so "0:0::1" and "::1" compare equal
// as strings in the trusted set. An address with a port or brackets is not accepted. The copy is
// needed because inet_pton wants a terminated string.
std::string HttpServer::CanonicalAddress(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty() || text.size() > INET6_ADDRSTRLEN) return "";
    const std::string address(text);
    char out[INET6_ADDRSTRLEN] = {};
    in6_addr v6{};
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return inet_ntop(AF_INET, &v4, out, sizeof out) ? out : "";
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1)
        return inet_ntop(AF_INET6, &v6, out, sizeof out) ? out : "";
    return "";
}

std::string HttpServer::ClientAddress(const std::string& peer,
                                      const std::string& forwardedFor) const {
    // The header counts only if the peer itself is a trusted proxy; for anyone else it is just
    // text the client chose.
    const std::string from = CanonicalAddress(peer);
    if (trusted_.empty() || !trusted_.count(from) || forwardedFor.empty()) return peer;
    // Each proxy appends the address it heard from: read from the right, past the trusted
    // ones. Whatever the client itself wrote lies further left and is never reached first.
    std::string_view list(forwardedFor);
    // With proxies P1 and P2 trusted, peer P1 and the header "X, C, P2", the loop skips P2 and
    // returns C; X, which the client may have written itself, is not looked at. If all entries are
    // trusted, the peer is returned.
    while (!list.empty()) {
        const auto comma = list.rfind(',');
        const std::string_view entry =
            comma == std::string_view::npos ? list : list.substr(comma + 1);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(0, comma);
        const std::string address = CanonicalAddress(entry);
        if (address.empty()) return peer;  // a broken header names no one: the proxy answers
        if (!trusted_.count(address)) return address;
    }
    return peer;
}

// Runs once before Serve. The trusted set comes first because the watch copies it, and the port
// must be known before the watch and the public URL are set up.
std::optional<std::string> HttpServer::Bind() {
    for (const auto& proxy : config_.trustedProxies) {
        const std::string address = CanonicalAddress(proxy);
        if (address.empty()) return "--trusted-proxy " + proxy + " is not an IP address";
        trusted_.insert(address);
    }
    // One of the two files is enough to mean HTTPS, so a half-filled configuration is an error and
    // does not fall back to plain HTTP.
    const bool tls = !config_.tlsCert.empty() || !config_.tlsKey.empty();
    if (tls) {
        if (config_.tlsCert.empty() || config_.tlsKey.empty())
            return std::string("HTTPS needs both --tls-cert and --tls-key");
        server_ = std::make_unique<Front<httplib::SSLServer>>(*this, config_.tlsCert.c_str(),
                                                              config_.tlsKey.c_str());
    } else {
        server_ = std::make_unique<Front<httplib::Server>>(*this);
    }
    if (!server_->is_valid()) return std::string("cannot load the TLS certificate or key");

    // At least one worker, or no accepted connection would be served. The library takes ownership
    // of the pool returned by the factory.
    const int threads = std::max(1, config_.threads);
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // The packaged library listens with a backlog of 5, which drops connections in a burst of
    // clients; the bound socket is put to listen again with a real backlog below.
    int listening = -1;
    // The callback writes to a local variable by reference, so it may run only during the bind
    // calls below. SO_REUSEADDR lets a restarted server bind while old connections on the port are
    // still in TIME_WAIT.
    server_->set_socket_options([&listening](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });

    // For port 0 the system picks a free one, and port_ holds the real number from here on. A
    // failure of either call leaves -1.
    if (config_.port == 0)
        port_ = server_->bind_to_any_port(config_.bind);
    else
        port_ = server_->bind_to_port(config_.bind, config_.port) ? config_.port : -1;
    if (port_ <= 0) return "cannot listen on " + config_.bind + ":" + std::to_string(config_.port);
    if (listening >= 0) ::listen(listening, 1024);

    ConnectionLimits limits;
    limits.port = port_;
    // Negative settings count as 0, which means no limit.
    limits.requestDeadline = std::chrono::seconds(std::max(0, config_.requestDeadlineSeconds));
    limits.perAddress = std::max(0, config_.connectionsPerAddress);
    limits.unlimited = trusted_;
    watch_ = std::make_unique<ConnectionWatch>(limits, log_);

    // Only now is the port known when the configuration asked for 0, so the default URL cannot be
    // built any earlier.
    core_.SetPublicUrl(!config_.publicUrl.empty()
                           ? config_.publicUrl
                           : std::string(tls ? "https://" : "http://") + HostForUrl(config_.bind) +
                                 ":" + std::to_string(port_));
    return std::nullopt;
}

std::string HttpServer::Address() const {
    return config_.bind + ":" + std::to_string(port_);
}

// serving_ is set before stopRequested_ is read, while Stop writes stopRequested_ before it reads
// serving_. So in any interleaving either this call sees the stop and never listens, or Stop sees
// it serving and waits until it can be stopped.
bool HttpServer::Serve() {
    if (!server_) return false;
    serving_ = true;
    // A stop already requested counts as a successful run. The flag is not reset, so a later Serve
    // returns true at once.
    const bool ok = stopRequested_ || server_->listen_after_bind();
    serving_ = false;
    return ok;
}

void HttpServer::Stop() {
    if (!server_) return;
    stopRequested_ = true;
    // A stop that came before the serving loop began listening would be lost: wait for it.
    while (serving_ && !server_->is_running()) std::this_thread::yield();
    // The accept loop ends first, and ServeConnection's loops see is_running turn false; only then
    // are the waiting connections closed.
    server_->stop();
    // Idle and slow connections are not waited for; answers in progress are.
    if (watch_) watch_->Closing();
}

// Takes metricsMutex_ itself, so it must not be called with that mutex held: std::mutex cannot be
// locked twice by one thread. The first answer for a pair of operation and status creates its
// entry at 0.
void HttpServer::Count(const std::string& operation, int status, double seconds) {
    std::lock_guard lock(metricsMutex_);
    ++answered_[{operation, status}];
    latency_.Observe(seconds);
}

std::string HttpServer::MetricsText() {
    std::string out =
        "# HELP quillet_backend_requests_total Operations answered, by operation and HTTP "
        "status.\n"
        "# TYPE quillet_backend_requests_total counter\n";
    {
        // Held for this block only, so the table, the histogram and the two refusal counts come
        // from one moment. The store's and the watch's numbers are read after it is released.
        std::lock_guard lock(metricsMutex_);
        // Only known operation names reach the table: the labels need no escaping.
        for (const auto& [key, count] : answered_)
            out += "quillet_backend_requests_total{operation=\"" + key.first + "\",status=\"" +
                   std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
        latency_.AppendText(out, "quillet_backend_request_seconds",
                            "Operations answered, from their reading to their answer.");
        out +=
            "# HELP quillet_backend_rate_limited_total Operations refused by a rate limit: the "
            "sign-ins per address or the calls per player.\n"
            "# TYPE quillet_backend_rate_limited_total counter\n"
            "quillet_backend_rate_limited_total{limit=\"sign_in\"} " +
            std::to_string(signInsLimited_) +
            "\n"
            "quillet_backend_rate_limited_total{limit=\"calls\"} " +
            std::to_string(callsLimited_) + "\n";
    }
    // For counters without labels, which need exactly one sample line. Before Bind there is no
    // watch, and its two counters read 0.
    const auto counter = [&out](const char* name, const char* help, uint64_t value) {
        out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n" +
               name + " " + std::to_string(value) + "\n";
    };
    core_.store().metrics().AppendText(out);
    counter("quillet_backend_connections_refused_total",
            "Connections closed for passing their address's share.",
            watch_ ? watch_->refusedForAddress() : 0);
    counter("quillet_backend_connections_timed_out_total",
            "Connections closed for not delivering a whole request in time.",
            watch_ ? watch_->timedOut() : 0);
    return out;
}

// Runs on one worker from the accepted socket to its end. It does not close the descriptor; its
// caller does that after the return.
void HttpServer::ServeConnection(int fd, SSL_CTX* tls) {
    // Each read and write waits 10 s at most; a whole request has --request-deadline (the
    // watch), and an idle connection 3 s between requests.
    timeval wait{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    int yes = 1;  // small JSON answers must not wait for delayed ACKs
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // Large enough for either family. If the peer cannot be determined, the family stays 0, the
    // address empty and the port 0.
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length);
    char text[INET6_ADDRSTRLEN] = {};
    int peerPort = 0;
    if (peer.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        peerPort = ntohs(v4.sin_port);
    } else if (peer.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        peerPort = ntohs(v6.sin6_port);
    }
    const std::string address = text;

    // Opened after the timeouts are set, so a TLS handshake is bound by them too. If it fails, no
    // answer is possible and the caller just closes the socket.
    auto channel = HttpChannel::Open(fd, tls);
    if (!channel) return;
    HttpRequestReader::Limits limits;
    // Only the body limit is configurable; the target, head and idle limits are the reader's
    // defaults.
    limits.maxBody = config_.maxBodyBytes;
    HttpRequestReader reader(*channel, limits);
    // After this many requests the connection is closed and its worker becomes free for another
    // client.
    constexpr int kMaxPerConnection = 1000;
    for (int served = 0; served < kMaxPerConnection && server_->is_running(); ++served) {
        HttpRequest request;
        // Called between head and body. A client that sent "Expect: 100-continue" may hold its
        // body back until it gets this line; HTTP/1.0 does not know the interim answer, so it is
        // not sent there.
        const auto error = reader.Next(request, [&](const HttpRequest& head) {
            if (head.minorVersion >= 1 &&
                strcasecmp(head.Header("expect").c_str(), "100-continue") == 0)
                channel->Write("HTTP/1.1 100 Continue\r\n\r\n");
        });
        if (error == HttpReadError::Closed) break;
        // Paired with Answered below: each request that gets an answer, an error included, lies
        // between the two calls.
        watch_->Busy(address, peerPort);
        Reply reply;
        bool keepAlive = false;
        // A request read without error is mapped to Closed, which is free for this use because a
        // real Closed has left the loop above. The Closed case below is therefore the normal one,
        // and the others answer without reaching Answer.
        switch (error.value_or(HttpReadError::Closed)) {
            case HttpReadError::BadRequest:
                reply = ErrorReply(ErrorKind::InvalidParams, "the request could not be read");
                // Set by hand so the status is 400 whatever the core assigns to this error kind.
                reply.status = 400;
                break;
            case HttpReadError::UriTooLong:
                reply = ErrorReply(ErrorKind::UriTooLong, "the request's address is too long");
                break;
            case HttpReadError::BodyTooLarge:
                reply = ErrorReply(ErrorKind::RequestTooLarge, "the request body is too large");
                break;
            case HttpReadError::Closed:
                reply = Answer(request, address);
                keepAlive = request.KeepAlive();
                break;
        }
        // After a request that was not read to its end, the connection cannot carry another.
        keepAlive = keepAlive && served + 1 < kMaxPerConnection && server_->is_running();
        // The header sent agrees with what the loop does next: on the last allowed request served
        // is 999, 999 + 1 < 1000 is false, and the client is told "close".
        const bool written = channel->Write(Serialize(reply, keepAlive));
        watch_->Answered(address, peerPort);
        if (!written || !keepAlive) break;
    }
}

// Routes by path prefix and turns each outcome, a thrown exception included, into a reply. For an
// operation the checks run from cheap to costly: method, name, sign-in rate, and then the core.
HttpServer::Reply HttpServer::Answer(const HttpRequest& request, const std::string& peer) {
    try {
        const std::string_view path = request.path;
        if (path.starts_with("/Client/")) {
            // 8 is the length of "/Client/", as 9 is that of "/Content/" below.
            const std::string operation(path.substr(8));
            if (request.method != "POST")
                return ErrorReply(ErrorKind::MethodNotAllowed, "operations are called with POST");
            if (!IsOperationName(operation))
                return ErrorReply(ErrorKind::OperationNotFound, "no such path");
            // Unknown names return before Count is reached, so clients cannot add entries to the
            // metrics table by making up names.
            if (!BackendCore::IsKnownOperation(operation))
                return ErrorReply(ErrorKind::OperationNotFound, "no operation " + operation);
            // The clock starts once the whole request is in, so a slow sender does not show up in
            // the latency.
            const auto started = std::chrono::steady_clock::now();
            const auto seconds = [&] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                    .count();
            };
            if (BackendCore::IsSignIn(operation)) {
                // Sign-ins are limited by address, and before the core is called, so a refused one
                // costs it no work. Behind a trusted proxy the forwarded address counts, or all
                // its clients would share one allowance.
                const std::string client = ClientAddress(peer, request.Header("x-forwarded-for"));
                if (auto wait = logins_.Admit(client)) {
                    {
                        // The inner block frees the mutex before Count locks it again.
                        std::lock_guard lock(metricsMutex_);
                        ++signInsLimited_;
                    }
                    Count(operation, 429, seconds());
                    return ErrorReply(ErrorKind::TooManyRequests,
                                      "too many sign-ins from this address", wait);
                }
            }
            // Calls are limited by player, whose id reaches this code only through the callback
            // that the core is given. The flag records a refusal made there, so that it can be
            // counted apart from other failed calls.
            bool limited = false;
            const CallAdmission admit = [this, &limited](const std::string& playerId) {
                auto wait = calls_.Admit(playerId);
                limited = wait.has_value();
                return wait;
            };
            const auto response =
                core_.HandleText(operation, request.body, request.Header("x-authorization"), admit);
            log_.Debug("HttpServer: POST /Client/{} {}", operation, response.httpStatus);
            if (limited) {
                std::lock_guard lock(metricsMutex_);
                ++callsLimited_;
            }
            Count(operation, response.httpStatus, seconds());
            return FromCore(response);
        }
        if (path.starts_with("/Content/") && IsContentKey(path.substr(9))) {
            if (request.method != "GET")
                return ErrorReply(ErrorKind::MethodNotAllowed, "method not allowed");
            // A missing file is a null pointer. The file's own content type replaces the JSON
            // default of Reply.
            const auto* file = core_.content().Find(std::string(path.substr(9)));
            if (!file) return ErrorReply(ErrorKind::ContentNotFound, "no such content");
            Reply reply;
            reply.body = file->bytes;
            reply.contentType = file->contentType;
            return reply;
        }
        if (path == "/metrics") {
            if (request.method != "GET")
                return ErrorReply(ErrorKind::MethodNotAllowed, "method not allowed");
            Reply reply;
            reply.body = MetricsText();
            reply.contentType = "text/plain; version=0.0.4";
            return reply;
        }
        return ErrorReply(ErrorKind::OperationNotFound, "no such path");
    } catch (const std::exception& e) {
        // The cause goes to the log only, and the client gets a general text. Caught here, an
        // exception costs one answer and the connection can carry on.
        log_.Error("HttpServer: a handler threw: {}", e.what());
        return ErrorReply(ErrorKind::InternalServerError, "internal error; nothing was changed");
    }
}

}  // namespace quillet::backendd
