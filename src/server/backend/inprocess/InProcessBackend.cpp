/*
 * Runs a backend core inside the process and gives clients a transport that calls it directly.
 * InProcessServer::Create builds the log, opens the store, then opens the core on both, and
 * returns a message if either opening fails. Connect makes clients that share that one core, so
 * they all see the same data.
 */
#include "server/backend/inprocess/InProcessBackend.h"
#include "BuildPaths.h"

namespace quillet::backendd {

namespace {

class InProcessTransport final : public backend::BackendTransport {
public:
    explicit InProcessTransport(BackendCore& core) : core_(core) {}

    void Send(std::string_view operation, nlohmann::json body, std::string ticket,
              std::function<void(backend::TransportReply)> done) override {
        // The request is handled on the calling thread, and done has been called before Send
        // returns.
        CoreResponse response = core_.Handle(operation, body, ticket);
        backend::TransportReply reply;
        reply.httpStatus = response.httpStatus;
        reply.body = std::move(response.body);
        reply.retryAfterSeconds = response.retryAfterSeconds;
        done(std::move(reply));
    }

private:
    // Not owned: the core must outlive every client built on it, so a server from Create must
    // outlive the clients it connects.
    BackendCore& core_;
};

}  // namespace

InProcessBackend::InProcessBackend(BackendCore& core, backend::CallbackQueue& queue)
    : BackendClient(core.config().titleId, queue, std::make_unique<InProcessTransport>(core)) {}

std::variant<std::unique_ptr<InProcessServer>, std::string> InProcessServer::Create(
    InProcessServerConfig config) {
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<InProcessServer> server(new InProcessServer());
    // The log comes first because the core is opened with a reference to it. As a member declared
    // before core_, it is also destroyed after it.
    server->log_ = std::make_unique<server::ServerLog>(config.logLevel);
    auto opened = OpenStore(config.storeUrl, 4);
    if (!opened.store) return "store: " + opened.error->message;
    CoreConfig core;
    core.titleId = config.titleId;
    core.contentDir = config.contentDir.empty()
                          ? std::filesystem::path(QUILLET_CONTENT_DIR) / "backend"
                          : config.contentDir;
    core.clock = std::move(config.clock);
    core.randomSeed = config.randomSeed;
    auto created = BackendCore::Open(std::move(opened.store), std::move(core), *server->log_);
    if (auto* error = std::get_if<std::string>(&created)) return *error;
    server->core_ = std::move(std::get<std::unique_ptr<BackendCore>>(created));
    return server;
}

std::unique_ptr<backend::BackendClient> InProcessServer::Connect(backend::CallbackQueue& queue) {
    return std::make_unique<InProcessBackend>(*core_, queue);
}

}  // namespace quillet::backendd
