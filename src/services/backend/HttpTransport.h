#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "services/backend/HttpBackend.h"
#include "services/backend/wire/BackendTransport.h"

namespace quillet::backend {

/// One worker thread with one HTTP client: jobs run in order, the connection is kept alive
/// between them. Destroying it drops jobs not yet started and waits for the running one.
class HttpTransport final : public BackendTransport {
public:
    explicit HttpTransport(HttpBackendConfig config);
    ~HttpTransport() override;

    void Send(std::string_view operation, nlohmann::json body, std::string ticket,
              std::function<void(TransportReply)> done) override;

private:
    struct Job {
        std::string path;
        std::string body;
        std::string ticket;
        std::function<void(TransportReply)> done;
    };

    void Run();

    HttpBackendConfig config_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace quillet::backend
