/*
 * Carries backend calls over HTTP on one worker thread. Send queues a job and wakes the worker;
 * Run takes jobs in order, has Perform post each one, and hands the reply to the job's callback on
 * the worker thread. The mutex guards the job queue and the stop flag.
 */
#include "services/backend/HttpTransport.h"

#include <charconv>

#include <httplib.h>

namespace quillet::backend {

namespace {

TransportReply Perform(httplib::Client& client, const std::string& path, const std::string& body,
                       const std::string& ticket) {
    httplib::Headers headers;
    if (!ticket.empty()) headers.emplace("X-Authorization", ticket);
    auto result = client.Post(path.c_str(), headers, body, "application/json");
    TransportReply reply;
    // No response arrived at all. An HTTP error status is not a failure here: it travels in
    // httpStatus with its body.
    if (!result) {
        reply.failure = BackendError::Make(ErrorKind::ConnectionFailed,
                                           "request failed: " + httplib::to_string(result.error()));
        return reply;
    }
    reply.httpStatus = result->status;
    if (result->has_header("Retry-After")) {
        const auto value = result->get_header_value("Retry-After");
        int seconds = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        // Only a whole number of seconds counts: "120" gives 120, while "1.5" or a date leaves the
        // field at its default.
        if (ec == std::errc() && end == value.data() + value.size())
            reply.retryAfterSeconds = seconds;
    }
    // With exceptions off, bad JSON yields a discarded value, which is tested next.
    reply.body = nlohmann::json::parse(result->body, nullptr, /*allow_exceptions=*/false);
    if (reply.body.is_discarded())
        reply.failure =
            BackendError::Make(ErrorKind::MalformedResponse,
                               "HTTP " + std::to_string(result->status) + " with a non-JSON body");
    return reply;
}

}  // namespace

// The worker starts during construction, so the members Run uses must be declared before worker_.
HttpTransport::HttpTransport(HttpBackendConfig config)
    : config_(std::move(config)), worker_([this] { Run(); }) {}

// Jobs still queued are dropped without calling done. A request under way finishes first, callback
// included, so join can wait as long as that takes.
HttpTransport::~HttpTransport() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

void HttpTransport::Send(std::string_view operation, nlohmann::json body, std::string ticket,
                         std::function<void(TransportReply)> done) {
    Job job{"/Client/" + std::string(operation), body.dump(), std::move(ticket), std::move(done)};
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void HttpTransport::Run() {
    httplib::Client client(config_.baseUrl);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_connection_timeout(config_.connectTimeoutSeconds, 0);
    client.set_read_timeout(config_.readTimeoutSeconds, 0);
    client.set_write_timeout(config_.readTimeoutSeconds, 0);
    client.enable_server_certificate_verification(config_.verifyCertificate);
    if (!config_.caCertFile.empty()) client.set_ca_cert_path(config_.caCertFile.c_str());

    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping is checked before the queue, so no further job starts after shutdown
            // begins.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        TransportReply reply;
        // A bad address fails each job in turn, so callers still get their reply.
        if (!client.is_valid())
            reply.failure = BackendError::Make(ErrorKind::ConnectionFailed,
                                               "bad backend address " + config_.baseUrl);
        else
            reply = Perform(client, job.path, job.body, job.ticket);
        // Runs without the lock held, so done may call Send.
        job.done(std::move(reply));
    }
}

}  // namespace quillet::backend
