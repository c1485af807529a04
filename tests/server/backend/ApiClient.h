/*
 * Posts requests to a server on the local machine and turns each answer into a status, a parsed
 * JSON body and the Retry-After header. The JSON call goes through the text one, which sends its
 * body as it stands, so a test can also send text that is not JSON.
 */
#pragma once

#include <memory>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace quillet::backendd::test {

struct ApiReply {
    int status = 0;  ///< 0: no answer
    nlohmann::json body;
    std::string retryAfter;

    // The body must be an object that holds "data", since the const lookup does not create a
    // missing key.
    const nlohmann::json& data() const { return body["data"]; }
    std::string error() const {
        return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : "";
    }
};

/// Raw HTTP calls to a server under test, as any client would make them.
class ApiClient {
public:
    explicit ApiClient(int port) : client_(std::make_unique<httplib::Client>("127.0.0.1", port)) {
        client_->set_keep_alive(true);
        client_->set_tcp_nodelay(true);
        client_->set_read_timeout(30, 0);
    }

    ApiReply Post(const std::string& operation, const std::string& body,
                  const std::string& ticket = "") {
        httplib::Headers headers;
        if (!ticket.empty()) headers.emplace("X-Authorization", ticket);
        auto result =
            client_->Post(("/Client/" + operation).c_str(), headers, body, "application/json");
        ApiReply reply;
        if (!result) {
            // Without an answer the status stays 0 and the reason goes under "transport", so
            // error() is empty in this case.
            reply.body = {{"transport", httplib::to_string(result.error())}};
            return reply;
        }
        reply.status = result->status;
        // With exceptions switched off, a body that is not JSON becomes a discarded value instead
        // of a throw, and error() then gives an empty string.
        reply.body = nlohmann::json::parse(result->body, nullptr, false);
        reply.retryAfter = result->get_header_value("Retry-After");
        return reply;
    }
    ApiReply Call(const std::string& operation, const nlohmann::json& body,
                  const std::string& ticket = "") {
        return Post(operation, body.dump(), ticket);
    }
    httplib::Client& http() { return *client_; }

private:
    std::unique_ptr<httplib::Client> client_;
};

}  // namespace quillet::backendd::test
