#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace quillet {

/// What a download brought back.
struct WebResponse {
    bool ok = false;  ///< an answer with status 200 (or a file that could be read)
    int status = 0;   ///< the HTTP status; 0 for files and for no answer
    std::string body;
    std::string error;  ///< why it is not ok
};

/// One download by address, as a routine waits for it: "http://", "https://" on a thread of its
/// own, "file://" (an absolute path) at once. Bodies above the limit are cut off and fail.
class WebRequest {
public:
    static constexpr size_t kDefaultMaxBytes = 8u << 20;

    static std::shared_ptr<WebRequest> Get(std::string url, size_t maxBytes = kDefaultMaxBytes);
    /// Waits for a download still running (its timeouts bound the wait).
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    bool done() const { return done_.load(std::memory_order_acquire); }
    /// Valid once done().
    const WebResponse& response() const { return response_; }

private:
    WebRequest() = default;
    void Fetch(const std::string& url, size_t maxBytes);

    WebResponse response_;
    std::atomic<bool> done_{false};
    std::thread worker_;
};

}  // namespace quillet
