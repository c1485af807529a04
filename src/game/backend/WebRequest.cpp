#include "game/backend/WebRequest.h"

#include <filesystem>
#include <fstream>
#include <system_error>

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
        if (r.body.size() + length > maxBytes) {
            tooLarge = true;
            return false;
        }
        r.body.append(data, length);
        return true;
    });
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
    r.ok = r.status == 200;
    if (!r.ok) r.error = "HTTP " + std::to_string(r.status);
    return r;
}

}  // namespace

std::shared_ptr<WebRequest> WebRequest::Get(std::string url, size_t maxBytes) {
    std::shared_ptr<WebRequest> request(new WebRequest());
    request->Fetch(url, maxBytes);
    return request;
}

WebRequest::~WebRequest() {
    if (worker_.joinable()) worker_.join();
}

void WebRequest::Fetch(const std::string& url, size_t maxBytes) {
    if (url.starts_with(kFileScheme)) {
        response_ = ReadFile(url, maxBytes);
        done_.store(true, std::memory_order_release);
        return;
    }
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
        response_.error = "unsupported address: " + url;
        done_.store(true, std::memory_order_release);
        return;
    }
    worker_ = std::thread([this, url, maxBytes] {
        response_ = Download(url, maxBytes);
        done_.store(true, std::memory_order_release);
    });
}

}  // namespace quillet
