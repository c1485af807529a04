#pragma once

namespace quillet {
class Machine;
}

namespace quillet::render {

/// Tells the machine's audio output where the audio listener stands (the object that follows
/// the local hero), once a frame after Step. Does nothing for a silent device.
class AudioListenerSync {
public:
    static void Apply(Machine& machine);
};

}  // namespace quillet::render
