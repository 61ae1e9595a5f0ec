#pragma once
// Plays the clips through SDL_mixer. The clips are read from <sounds_dir>/<name>.wav; a
// missing file is made in memory from the same tone description instead.
//
// Without an audio device (a server, CI) the player stays silent: one log line says so and
// play() does nothing. SDL_AUDIODRIVER=dummy gives a device that plays into nothing.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/audio/audio_player.h"
#include "platform/core/log.h"

struct Mix_Chunk;

namespace platform::audio {

class SdlAudioPlayer final : public AudioPlayer {
public:
    explicit SdlAudioPlayer(std::string sounds_dir, Log& log = null_log());
    ~SdlAudioPlayer() override;
    SdlAudioPlayer(const SdlAudioPlayer&) = delete;
    SdlAudioPlayer& operator=(const SdlAudioPlayer&) = delete;

    void play(std::string_view clip) override;
    // Muting also stops what is playing, so the switch silences at once.
    void set_muted(bool muted) override;
    bool muted() const override { return muted_; }
    void set_volume(float volume) override;
    float volume() const override { return volume_; }

    // No device could be opened: nothing will ever sound.
    bool silent() const { return !open_; }
    std::size_t clips_loaded() const { return chunks_.size(); }
    // Clips that had no file and were made in memory.
    std::size_t clips_made() const { return made_; }

private:
    Log* log_;
    bool open_ = false;
    bool sdl_audio_ = false;
    bool muted_ = false;
    float volume_ = 1;
    std::size_t made_ = 0;
    std::map<std::string, Mix_Chunk*, std::less<>> chunks_;
    std::set<std::string, std::less<>> unknown_;  // told about once each
};

}  // namespace platform::audio
