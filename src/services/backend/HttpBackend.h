#pragma once

#include <string>

#include "services/backend/wire/BackendClient.h"

namespace quillet::backend {

struct HttpBackendConfig {
    /// "http://host:port" or "https://host:port"; no path.
    std::string baseUrl = "http://127.0.0.1:8080";
    std::string titleId = "5EED";
    int connectTimeoutSeconds = 5;
    int readTimeoutSeconds = 15;
    /// HTTPS: verify the server's certificate (against caCertFile when given, else the system's).
    bool verifyCertificate = true;
    std::string caCertFile;
};

/// The backend over HTTP(S): requests run one after another on a worker thread over one
/// keep-alive connection; replies come back through the callback queue on the main thread.
class HttpBackend final : public BackendClient {
public:
    HttpBackend(const HttpBackendConfig& config, CallbackQueue& queue);
};

}  // namespace quillet::backend
