/*
 * Opens SDL's audio output and feeds it from a voice mixer, or hands back a silent device when no
 * output can be had. Play requests and updates go into the mixer from the game side, and SDL's
 * callback pulls mixed frames out of it on its own audio thread.
 */
#include "render/audio/SdlAudioDevice.h"

#include <SDL2/SDL.h>

#include "engine/audio/SilentAudioDevice.h"

namespace quillet::render {

namespace {

std::unique_ptr<AudioDevice> Silent(const ClipLibrary& library, std::string* note,
                                    const std::string& why) {
    if (note) *note = "no audio output (" + why + "); sounds are silent";
    return std::make_unique<SilentAudioDevice>(library.lengths());
}

}  // namespace

std::unique_ptr<AudioDevice> SdlAudioDevice::Open(const ClipLibrary& library, std::string* note) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Silent(library, note, SDL_GetError());
    // From here on the destructor balances SDL_InitSubSystem, so a later exit only has to drop the
    // device.
    std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice(library));
    const char* driver = SDL_GetCurrentAudioDriver();
    device->driver_ = driver ? driver : "";

    SDL_AudioSpec want{};
    want.freq = ClipLibrary::kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioDevice::MixCallback;
    // SDL keeps this raw pointer; it stays valid when the unique_ptr is moved, since the object
    // itself stays in place.
    want.userdata = device.get();
    SDL_AudioSpec got{};
    // Float or 16-bit are mixed natively; anything else SDL converts from float.
    device->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FORMAT_CHANGE);
    if (device->device_ != 0 && got.format != AUDIO_F32SYS && got.format != AUDIO_S16SYS) {
        SDL_CloseAudioDevice(device->device_);
        device->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    }
    if (device->device_ == 0) {
        // Copied before the reset, whose SDL calls could replace the error text.
        std::string why = SDL_GetError();
        device.reset();  // quits the audio system again
        return Silent(library, note, why);
    }
    // Set before unpausing: the device opens paused, and the callback reads float_ as soon as it
    // runs.
    device->float_ = got.format == AUDIO_F32SYS;
    SDL_PauseAudioDevice(device->device_, 0);
    if (note)
        *note = "audio output through " + device->driver_ + (device->float_ ? ", float" : ", s16");
    return device;
}

SdlAudioDevice::~SdlAudioDevice() {
    // Closing first stops the callback before voices_ goes away.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::Update(double /*dt*/, const AudioMixer& mixer) {
    voices_.Update(mixer, listener_);
}

void SdlAudioDevice::SetPaused(bool paused) {
    if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlAudioDevice::MixCallback(void* self, uint8_t* stream, int bytes) {
    auto* device = static_cast<SdlAudioDevice*>(self);
    // A frame is two samples, so 8192 bytes of float or 4096 of 16-bit are 1024 frames.
    if (device->float_)
        device->voices_.Render(reinterpret_cast<float*>(stream),
                               bytes / static_cast<int>(2 * sizeof(float)));
    else
        device->voices_.RenderS16(reinterpret_cast<int16_t*>(stream),
                                  bytes / static_cast<int>(2 * sizeof(int16_t)));
}

}  // namespace quillet::render
