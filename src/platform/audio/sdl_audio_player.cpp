/*
 * Opens the SDL audio subsystem and then the mixer, loads a chunk for each clip name up front, and
 * afterwards only looks chunks up and plays them. sdl_audio_ and open_ record how far setup got,
 * and the destructor undoes just those steps. Without an open mixer, play() returns at once, while
 * mute and volume are still stored.
 */
#include "platform/audio/sdl_audio_player.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/audio/tones.h"

namespace platform::audio {

SdlAudioPlayer::SdlAudioPlayer(std::string sounds_dir, Log& log) : log_(&log) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_->info("audio: no audio device ({}); sounds are off", SDL_GetError());
        return;
    }
    sdl_audio_ = true;
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log_->info("audio: no audio device ({}); sounds are off", Mix_GetError());
        return;
    }
    open_ = true;
    // Ticks of the reveal row come fast and overlap; enough voices that none is cut off.
    Mix_AllocateChannels(24);

    for (const std::string& name : clip_names()) {
        std::string path = sounds_dir + "/" + name + ".wav";
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        if (!chunk) {
            auto samples = synthesize(name);
            if (!samples) continue;
            // wav has to live until the load returns, because SDL_RWFromConstMem only points into
            // its bytes. The final 1 lets the loader close that stream.
            std::string wav = wav_bytes(*samples, kToneSampleRate);
            // The chunk keeps its own converted copy of the samples.
            chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
            if (chunk) ++made_;
        }
        if (chunk) chunks_.emplace(name, chunk);
    }
    if (made_ > 0) log_->info("audio: {} sound files missing in {}; made in memory", made_, sounds_dir);
    if (chunks_.size() < clip_names().size())
        log_->warn("audio: {} of {} sounds could not be loaded", clip_names().size() - chunks_.size(), clip_names().size());
}

SdlAudioPlayer::~SdlAudioPlayer() {
    if (open_) {
        // Order matters: voices stop before their chunks are freed, and chunks are freed while the
        // mixer is still open.
        Mix_HaltChannel(-1);
        for (auto& [name, chunk] : chunks_) Mix_FreeChunk(chunk);
        Mix_CloseAudio();
    }
    if (sdl_audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioPlayer::set_muted(bool muted) {
    muted_ = muted;
    if (open_ && muted_) Mix_HaltChannel(-1);
}

void SdlAudioPlayer::set_volume(float volume) {
    volume_ = clamp_volume(volume);
    // Adding 0.5 rounds to the nearest step: with a maximum of 128, a volume of 0.7 gives 89.6 and
    // so 90, where plain truncation would give 89.
    if (open_) Mix_Volume(-1, static_cast<int>(volume_ * MIX_MAX_VOLUME + 0.5f));
}

void SdlAudioPlayer::play(std::string_view clip) {
    if (!open_ || !audible()) return;
    auto it = chunks_.find(clip);
    if (it == chunks_.end()) {
        if (unknown_.emplace(clip).second) log_->warn("audio: no sound named \"{}\"", clip);
        return;
    }
    // Every voice busy: this one is skipped, which is not worth a line.
    Mix_PlayChannel(-1, it->second, 0);
}

}  // namespace platform::audio
