#pragma once

#include <memory>
#include <string>

#include "services/backend/CallbackQueue.h"

namespace quillet {

/// What a download brought back.
struct WebResponse {
    bool ok = false;  ///< an answer with status 200 (or a file that could be read)
    int status = 0;   ///< the HTTP status; 0 for files and for no answer
    std::string body;
    std::string error;  ///< why it is not ok
};

/// One download by address, as a routine waits for it: "http://", "https://" on a thread of its
/// own whose answer is posted to the machine's callback queue (so it is taken on the main thread
/// in the frame's Deliver step, and nothing ever waits for the thread), "file://" (an absolute
/// path) at once. Bodies above the limit are cut off and fail. A request dropped before its answer
/// came simply never hears it.
class WebRequest {
public:
    static constexpr size_t kDefaultMaxBytes = 8u << 20;

    static std::shared_ptr<WebRequest> Get(std::string url,
                                           std::weak_ptr<backend::CallbackQueue> answers,
                                           size_t maxBytes = kDefaultMaxBytes);
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    /// Main thread only.
    bool done() const { return done_; }
    /// Valid once done().
    const WebResponse& response() const { return response_; }

private:
    WebRequest() = default;
    static void Fetch(const std::shared_ptr<WebRequest>& request, const std::string& url,
                      std::weak_ptr<backend::CallbackQueue> answers, size_t maxBytes);

    WebResponse response_;
    bool done_ = false;
};

}  // namespace quillet
