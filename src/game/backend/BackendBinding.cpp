/*
 * Builds a machine's backend client and registers it as a service, together with the queue its
 * answers wait in. The client posts to the queue, and a Deliver hook drains it, so the callbacks
 * run within the machine's frame.
 */
#include "game/backend/BackendBinding.h"

#include "engine/Machine.h"

namespace quillet {

BackendBinding::BackendBinding() : queue_(std::make_shared<backend::CallbackQueue>()) {}

BackendBinding::~BackendBinding() = default;

BackendBinding* BackendBinding::Of(Machine& machine) {
    return machine.services().Get<BackendBinding>();
}

BackendBinding::Result BackendBinding::Attach(Machine& machine, const ClientFactory& makeClient,
                                              std::optional<DataPaths> dataPaths,
                                              std::shared_ptr<void> keepAlive) {
    ServiceRegistry& services = machine.services();
    // Checked before anything is made, so a refused second call leaves the first binding as it
    // was.
    if (services.Get<backend::BackendService>())
        return {nullptr, BackendBindingError::AlreadyBound, "the machine has a backend already"};
    std::shared_ptr<BackendBinding> binding(new BackendBinding());
    binding->keepAlive_ = std::move(keepAlive);
    if (makeClient) binding->client_ = makeClient(*binding->queue_);
    // Nothing is registered up to here, so a missing client leaves the machine unchanged.
    if (!binding->client_) return {nullptr, BackendBindingError::NoClient, "no backend client"};

    BackendBinding* raw = binding.get();
    services.Set<backend::BackendService>(raw->client_.get());
    // A data folder the machine already has wins over the one passed in.
    if (dataPaths && !services.Get<DataPaths>())
        services.Own<DataPaths>(std::make_shared<DataPaths>(std::move(*dataPaths)));
    // The hook holds the queue weakly: a binding removed before the machine leaves it idle.
    std::weak_ptr<backend::CallbackQueue> queue = raw->queue_;
    machine.AddHook(FrameHook::Deliver, [queue] {
        if (auto q = queue.lock()) q->Drain();
    });
    // The machine takes ownership last; the raw pointer stays good because the move does not
    // relocate the binding.
    services.Own<BackendBinding>(std::move(binding));
    return {raw, BackendBindingError::None, {}};
}

}  // namespace quillet
