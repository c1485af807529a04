#include "server/backend/HttpServer.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdlib>
#include <thread>

#include <httplib.h>

#include "services/backend/wire/BackendCodec.h"

namespace quillet::backendd {

using backend::BackendError;
using backend::ErrorKind;
using nlohmann::json;

namespace {

void Send(httplib::Response& res, const CoreResponse& response) {
    res.status = response.httpStatus;
    // Replace, never throw, should a stored text not be valid UTF-8.
    res.set_content(response.body.dump(-1, ' ', false, json::error_handler_t::replace),
                    "application/json");
    if (response.retryAfterSeconds)
        res.set_header("Retry-After", std::to_string(*response.retryAfterSeconds));
}

void SendError(httplib::Response& res, ErrorKind kind, std::string message,
               std::optional<int> retryAfter = std::nullopt) {
    BackendError error = BackendError::Make(kind, std::move(message));
    error.retryAfterSeconds = retryAfter;
    Send(res, BackendCore::ErrorResponse(error));
}

std::string HostForUrl(const std::string& bind) {
    std::string host = bind == "0.0.0.0" ? "127.0.0.1" : bind == "::" ? "::1" : bind;
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

HttpServer::HttpServer(BackendCore& core, HttpConfig config, server::ServerLog& log)
    : core_(core),
      config_(std::move(config)),
      log_(log),
      logins_(config_.loginsPerMinute, std::chrono::minutes(1)),
      calls_(config_.callsPerSecond, std::chrono::seconds(1)) {}

HttpServer::~HttpServer() = default;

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
    const std::string from = CanonicalAddress(peer);
    if (trusted_.empty() || !trusted_.count(from) || forwardedFor.empty()) return peer;
    // Each proxy appends the address it heard from: read from the right, past the trusted
    // ones. Whatever the client itself wrote lies further left and is never reached first.
    std::string_view list(forwardedFor);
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

std::optional<std::string> HttpServer::Bind() {
    for (const auto& proxy : config_.trustedProxies) {
        const std::string address = CanonicalAddress(proxy);
        if (address.empty()) return "--trusted-proxy " + proxy + " is not an IP address";
        trusted_.insert(address);
    }
    const bool tls = !config_.tlsCert.empty() || !config_.tlsKey.empty();
    if (tls) {
        if (config_.tlsCert.empty() || config_.tlsKey.empty())
            return std::string("HTTPS needs both --tls-cert and --tls-key");
        server_ =
            std::make_unique<httplib::SSLServer>(config_.tlsCert.c_str(), config_.tlsKey.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) return std::string("cannot load the TLS certificate or key");

    const int threads = std::max(1, config_.threads);
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_->set_payload_max_length(config_.maxBodyBytes);
    server_->set_read_timeout(10, 0);
    server_->set_write_timeout(10, 0);
    server_->set_tcp_nodelay(true);  // small JSON answers must not wait for delayed ACKs
    server_->set_keep_alive_max_count(1000);
    server_->set_keep_alive_timeout(3);  // idle connections hold a worker; a stop waits for them
    Routes();
    // The packaged library listens with a backlog of 5, which drops connections in a burst of
    // clients; the bound socket is put to listen again with a real backlog below.
    int listening = -1;
    server_->set_socket_options([&listening](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });

    if (config_.port == 0)
        port_ = server_->bind_to_any_port(config_.bind);
    else
        port_ = server_->bind_to_port(config_.bind, config_.port) ? config_.port : -1;
    if (port_ <= 0) return "cannot listen on " + config_.bind + ":" + std::to_string(config_.port);
    if (listening >= 0) ::listen(listening, 1024);

    ConnectionLimits limits;
    limits.port = port_;
    limits.requestDeadline = std::chrono::seconds(std::max(0, config_.requestDeadlineSeconds));
    limits.perAddress = std::max(0, config_.connectionsPerAddress);
    limits.unlimited = trusted_;
    watch_ = std::make_unique<ConnectionWatch>(limits, log_);
    server_->set_logger([this](const httplib::Request& req, const httplib::Response&) {
        watch_->Answered(req.remote_addr, req.remote_port);
    });

    core_.SetPublicUrl(!config_.publicUrl.empty()
                           ? config_.publicUrl
                           : std::string(tls ? "https://" : "http://") + HostForUrl(config_.bind) +
                                 ":" + std::to_string(port_));
    return std::nullopt;
}

std::string HttpServer::Address() const {
    return config_.bind + ":" + std::to_string(port_);
}

bool HttpServer::Serve() {
    if (!server_) return false;
    serving_ = true;
    const bool ok = stopRequested_ || server_->listen_after_bind();
    serving_ = false;
    return ok;
}

void HttpServer::Stop() {
    if (!server_) return;
    stopRequested_ = true;
    // A stop that came before the serving loop began listening would be lost: wait for it.
    while (serving_ && !server_->is_running()) std::this_thread::yield();
    server_->stop();
    // Idle and slow connections are not waited for; answers in progress are.
    if (watch_) watch_->Closing();
}

void HttpServer::Count(const std::string& operation, int status) {
    std::lock_guard lock(metricsMutex_);
    ++answered_[{operation, status}];
}

std::string HttpServer::MetricsText() {
    std::string out =
        "# HELP quillet_backend_requests_total Operations answered, by operation and HTTP "
        "status.\n"
        "# TYPE quillet_backend_requests_total counter\n";
    {
        std::lock_guard lock(metricsMutex_);
        // Only known operation names reach the table: the labels need no escaping.
        for (const auto& [key, count] : answered_)
            out += "quillet_backend_requests_total{operation=\"" + key.first + "\",status=\"" +
                   std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
    }
    const auto counter = [&out](const char* name, const char* help, uint64_t value) {
        out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n" +
               name + " " + std::to_string(value) + "\n";
    };
    counter("quillet_backend_connections_refused_total",
            "Connections closed for passing their address's share.",
            watch_ ? watch_->refusedForAddress() : 0);
    counter("quillet_backend_connections_timed_out_total",
            "Connections closed for not delivering a whole request in time.",
            watch_ ? watch_->timedOut() : 0);
    return out;
}

void HttpServer::Routes() {
    // The body is read here, piece by piece, so that no body (chunked or not) grows past the
    // limit in memory: the library's own limit holds only for bodies that state their length.
    server_->Post(
        R"(/Client/([A-Za-z]{1,64}))", [this](const httplib::Request& req, httplib::Response& res,
                                              const httplib::ContentReader& reader) {
            const std::string operation = req.matches[1];
            auto refuseBody = [&res](ErrorKind kind, std::string message) {
                // What is left of the body is never read: the connection cannot carry another
                // request.
                res.set_header("Connection", "close");
                SendError(res, kind, std::move(message));
            };
            const size_t limit = config_.maxBodyBytes;
            if (req.has_header("Content-Length")) {
                const std::string stated = req.get_header_value("Content-Length");
                if (stated.size() > 18 || std::strtoull(stated.c_str(), nullptr, 10) > limit)
                    return refuseBody(ErrorKind::RequestTooLarge, "the request body is too large");
            }
            std::string body;
            bool tooLarge = false;
            const bool complete = reader([&](const char* data, size_t length) {
                if (body.size() + length > limit) {
                    tooLarge = true;
                    return false;
                }
                body.append(data, length);
                return true;
            });
            watch_->Busy(req.remote_addr, req.remote_port);
            if (tooLarge || (!complete && res.status == 413))
                return refuseBody(ErrorKind::RequestTooLarge, "the request body is too large");
            if (!complete)
                return refuseBody(ErrorKind::InvalidParams, "the request body could not be read");

            if (!BackendCore::IsKnownOperation(operation))
                return SendError(res, ErrorKind::OperationNotFound, "no operation " + operation);
            if (BackendCore::IsSignIn(operation)) {
                const std::string client =
                    ClientAddress(req.remote_addr, req.get_header_value("X-Forwarded-For"));
                if (auto wait = logins_.Admit(client))
                    return SendError(res, ErrorKind::TooManyRequests,
                                     "too many sign-ins from this address", wait);
            }
            const CallAdmission admit = [this](const std::string& playerId) {
                return calls_.Admit(playerId);
            };
            const auto response =
                core_.HandleText(operation, body, req.get_header_value("X-Authorization"), admit);
            log_.Debug("HttpServer: POST /Client/{} {}", operation, response.httpStatus);
            Send(res, response);
            Count(operation, response.httpStatus);
        });

    server_->Get(R"(/Content/([A-Za-z0-9_.\-]{1,100}))",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     watch_->Busy(req.remote_addr, req.remote_port);
                     const auto* file = core_.content().Find(req.matches[1]);
                     if (!file)
                         return SendError(res, ErrorKind::ContentNotFound, "no such content");
                     res.set_content(file->bytes, file->contentType.c_str());
                 });

    server_->Get("/metrics", [this](const httplib::Request& req, httplib::Response& res) {
        watch_->Busy(req.remote_addr, req.remote_port);
        res.set_content(MetricsText(), "text/plain; version=0.0.4");
    });

    auto notAllowed = [](const httplib::Request&, httplib::Response& res) {
        SendError(res, ErrorKind::MethodNotAllowed, "operations are called with POST");
    };
    server_->Get(R"(/Client/.*)", notAllowed);
    server_->Put(R"(/Client/.*)", notAllowed);
    server_->Delete(R"(/Client/.*)", notAllowed);
    server_->Patch(R"(/Client/.*)", notAllowed);

    // Answers httplib produces itself (too large, no route, unreadable request) get our shape.
    server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        // A request the library refused before its end (too long an address or head, a bad
        // line) leaves unread bytes behind: the connection cannot carry another request.
        if (res.status == 414 || res.status == 413 || res.status == 400)
            res.set_header("Connection", "close");
        switch (res.status) {
            case 413:
                return SendError(res, ErrorKind::RequestTooLarge, "the request body is too large");
            case 404:
                return SendError(res, ErrorKind::OperationNotFound, "no such path");
            case 405:
                return SendError(res, ErrorKind::MethodNotAllowed, "method not allowed");
            case 414:
                return SendError(res, ErrorKind::UriTooLong, "the request's address is too long");
            default: {
                const int status = res.status;
                SendError(res, ErrorKind::InvalidParams, "the request could not be read");
                if (status >= 400 && status < 500) res.status = status;
            }
        }
    });
    server_->set_exception_handler(
        [this](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            log_.Error("HttpServer: a handler threw");
            SendError(res, ErrorKind::InternalServerError, "internal error; nothing was changed");
        });
}

}  // namespace quillet::backendd
