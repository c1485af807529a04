#pragma once

#include <memory>

#include "engine/Machine.h"

namespace quillet {

/// The device's vibration motor. Headless machines (and the desktop) have one that only counts;
/// a phone build plugs its own in through the machine's service registry.
class VibrationDevice {
public:
    virtual ~VibrationDevice() = default;
    virtual void Vibrate() { ++count_; }
    int count() const { return count_; }

    /// The machine's device, made on first use.
    static VibrationDevice& Of(Machine& machine) {
        if (auto* d = machine.services().Get<VibrationDevice>()) return *d;
        auto d = std::make_shared<VibrationDevice>();
        machine.services().Own<VibrationDevice>(d);
        return *d;
    }

private:
    int count_ = 0;
};

}  // namespace quillet
