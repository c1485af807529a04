/*
 * Fetches a file or web address into a response that the caller polls through done(). File reads
 * and refused addresses are finished before Get returns; an HTTP download runs on its own detached
 * thread and posts its answer to the callback queue. If the caller drops the request, the answer
 * is discarded.
 */
#include "game/backend/WebRequest.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include <httplib.h>

namespace quillet {

namespace {

constexpr std::string_view kFileScheme = "file://";

WebResponse ReadFile(const std::string& url, size_t maxBytes) {
    WebResponse r;
    const std::filesystem::path path(url.substr(kFileScheme.size()));
    if (!path.is_absolute()) {
        r.error = "not an absolute file address: " + url;
        return r;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        r.error = "cannot read " + path.string() + ": " + ec.message();
        return r;
    }
    // Checked before the body is sized, so an oversized file takes no memory.
    if (size > maxBytes) {
        r.error = path.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
        return r;
    }
    std::ifstream in(path, std::ios::binary);
    r.body.resize(static_cast<size_t>(size));
    in.read(r.body.data(), static_cast<std::streamsize>(size));
    if (!in) {
        r.body.clear();
        r.error = "cannot read " + path.string();
        return r;
    }
    r.ok = true;
    return r;
}

WebResponse Download(const std::string& url, size_t maxBytes) {
    WebResponse r;
    // "scheme://host[:port]" and the path after it.
    const size_t authority = url.find("://") + 3;
    // Splits at the first slash after the host. With none, origin is the whole url and path is
    // "/".
    const size_t slash = url.find('/', authority);
    const std::string origin = url.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
    httplib::Client client(origin);
    if (!client.is_valid()) {
        r.error = "bad address: " + url;
        return r;
    }
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(10, 0);
    client.set_follow_location(true);
    bool tooLarge = false;
    auto result = client.Get(path.c_str(), [&](const char* data, size_t length) {
        // Checked before each append, so the body never exceeds maxBytes; returning false stops
        // the transfer.
        if (r.body.size() + length > maxBytes) {
            tooLarge = true;
            return false;
        }
        r.body.append(data, length);
        return true;
    });
    // Tested before result, because stopping the transfer also makes the request fail and would
    // hide the real reason.
    if (tooLarge) {
        r.body.clear();
        r.error = "answer larger than " + std::to_string(maxBytes) + " bytes";
        return r;
    }
    if (!result) {
        r.body.clear();
        r.error = "request failed: " + httplib::to_string(result.error());
        return r;
    }
    r.status = result->status;
    // Only 200 counts as success. Other statuses keep their body, so callers must check ok before
    // using it.
    r.ok = r.status == 200;
    if (!r.ok) r.error = "HTTP " + std::to_string(r.status);
    return r;
}

}  // namespace

std::shared_ptr<WebRequest> WebRequest::Get(std::string url,
                                            std::weak_ptr<backend::CallbackQueue> answers,
                                            size_t maxBytes) {
    std::shared_ptr<WebRequest> request(new WebRequest());
    Fetch(request, url, std::move(answers), maxBytes);
    return request;
}

void WebRequest::Fetch(const std::shared_ptr<WebRequest>& request, const std::string& url,
                       std::weak_ptr<backend::CallbackQueue> answers, size_t maxBytes) {
    if (url.starts_with(kFileScheme)) {
        request->response_ = ReadFile(url, maxBytes);
        request->done_ = true;
        return;
    }
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
        request->response_.error = "unsupported address: " + url;
        request->done_ = true;
        return;
    }
    // Without a queue the answer could never be delivered and a waiting caller would wait forever,
    // so the request fails at once.
    if (answers.expired()) {
        request->response_.error = "no callback queue for the answer";
        request->done_ = true;
        return;
    }
    // The thread holds neither the request nor the queue: the answer goes to the queue if it
    // is still there, and to the request if that is still wanted.
    std::weak_ptr<WebRequest> wanted = request;
    std::thread([url, maxBytes, answers = std::move(answers), wanted = std::move(wanted)] {
        WebResponse response = Download(url, maxBytes);
        if (auto queue = answers.lock())
            queue->Post([wanted, response = std::move(response)]() mutable {
                if (auto r = wanted.lock()) {
                    // Written where the queue runs its callbacks, not on the download thread, and
                    // before done_, so a finished request has its full response.
                    r->response_ = std::move(response);
                    r->done_ = true;
                }
            });
    }).detach();
}

}  // namespace quillet
