/*
 * Joins BackendClient to an HttpTransport built from the same config, handing on the title id and
 * queue.
 */
#include "services/backend/HttpBackend.h"

#include "services/backend/HttpTransport.h"

namespace quillet::backend {

HttpBackend::HttpBackend(const HttpBackendConfig& config, CallbackQueue& queue)
    : BackendClient(config.titleId, queue, std::make_unique<HttpTransport>(config)) {}

}  // namespace quillet::backend
