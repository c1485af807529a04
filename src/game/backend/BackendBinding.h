#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/DataPaths.h"
#include "services/backend/BackendService.h"
#include "services/backend/CallbackQueue.h"

namespace quillet {

class Machine;

enum class BackendBindingError {
    None,
    AlreadyBound,  ///< the machine has a backend already
    NoClient,      ///< the factory made no client
};

/// Gives a machine its backend: the client (found by the game as the machine's
/// backend::BackendService), the queue its answers wait in, drained in the Deliver step of every
/// frame, and the user's data folder (the machine's DataPaths service) unless it has one. The
/// machine owns the binding: it lives as long as the machine's services. Which backend the
/// client talks to is the executable's choice; the game only ever sees the service.
class BackendBinding {
public:
    /// Makes the client; its answers go to the queue, which outlives it.
    using ClientFactory =
        std::function<std::unique_ptr<backend::BackendService>(backend::CallbackQueue&)>;

    struct Result {
        BackendBinding* binding = nullptr;
        BackendBindingError error = BackendBindingError::None;
        std::string message;
        bool ok() const { return error == BackendBindingError::None; }
    };

    /// keepAlive is whatever the client talks to (a server in this process): it is released
    /// only after the client is gone.
    static Result Attach(Machine& machine, const ClientFactory& makeClient,
                         std::optional<DataPaths> dataPaths = {},
                         std::shared_ptr<void> keepAlive = {});
    /// The machine's binding, or null.
    static BackendBinding* Of(Machine& machine);

    ~BackendBinding();
    BackendBinding(const BackendBinding&) = delete;
    BackendBinding& operator=(const BackendBinding&) = delete;

    backend::BackendService& service() { return *client_; }
    backend::CallbackQueue& queue() { return *queue_; }
    /// The queue for work of other threads that must outlive nothing: held weakly, it may be
    /// gone when the work ends.
    std::weak_ptr<backend::CallbackQueue> weakQueue() const { return queue_; }

private:
    BackendBinding();

    // Declared in the order they may be destroyed in reverse: the client posts to the queue
    // and talks to what keepAlive holds until it is gone.
    std::shared_ptr<backend::CallbackQueue> queue_;
    std::shared_ptr<void> keepAlive_;
    std::unique_ptr<backend::BackendService> client_;
};

}  // namespace quillet
