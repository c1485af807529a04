#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/Math.h"
#include "engine/audio/AudioDevice.h"
#include "render/audio/ClipLibrary.h"
#include "render/audio/VoiceMixer.h"

namespace quillet::render {

/// The machine's sounds through SDL2's audio output: 48 kHz stereo, float or 16-bit, mixed in
/// software from the clip library.
class SdlAudioDevice final : public AudioDevice {
public:
    /// Opens the default output. Without one (no driver, as under Xvfb or in CI, or the device
    /// refuses to open) the answer is a silent device that knows the clips' lengths, and `note`
    /// says why; it never fails.
    static std::unique_ptr<AudioDevice> Open(const ClipLibrary& library, std::string* note);
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    uint64_t Play(const AudioPlayRequest& request) override { return voices_.Play(request); }
    void Stop(uint64_t voice) override { voices_.Stop(voice); }
    bool IsPlaying(uint64_t voice) const override { return voices_.IsPlaying(voice); }
    void Update(double dt, const AudioMixer& mixer) override;

    /// Where the listener is (the audio listener's object); none turns the distance fade off.
    void SetListenerPosition(std::optional<Vec3> position) { listener_ = position; }
    /// Holds or resumes the output (the voices keep their places).
    void SetPaused(bool paused);
    /// The output's callback: fills `bytes` bytes of `stream` in the output's format. `self` is
    /// the device.
    static void MixCallback(void* self, uint8_t* stream, int bytes);

    bool floatOutput() const { return float_; }
    const std::string& driver() const { return driver_; }
    size_t voiceCount() const { return voices_.voiceCount(); }

private:
    explicit SdlAudioDevice(const ClipLibrary& library) : voices_(library) {}

    uint32_t device_ = 0;
    bool float_ = true;
    std::string driver_;
    VoiceMixer voices_;
    std::optional<Vec3> listener_;
};

}  // namespace quillet::render
