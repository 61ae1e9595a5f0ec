/*
 * Turns a clip name into 16-bit samples, and converts samples to and from WAV bytes. synthesize
 * looks up the clip's notes, appends each to one wave of doubles and scales the result to
 * integers. wav_bytes puts a 44-byte header in front of such samples, and parse_wav walks the
 * chunks to get them back. The put and get helpers spell out little-endian order byte by byte, so
 * the bytes are the same on any host.
 */
#include "platform/audio/tones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/audio/audio_player.h"

namespace platform::audio {

// A name added here needs notes in notes_of too; without them synthesize returns an error for it,
// and the generator tool stops there.
const std::vector<std::string>& clip_names() {
    static const std::vector<std::string> names = {"openCase", "roll",  "coin",        "click",
                                                   "clickIn",  "clickOut", "guessedTrue", "guessedFalse"};
    return names;
}

namespace {

// One note: a frequency sweep from `from` to `to` Hz with a short attack and an exponential
// fade, optionally with a little of the octave above for a brighter sound.
struct Note {
    double from, to;
    double seconds;
    double decay;      // fade speed, 1/s
    double overtone;   // level of the octave, 0..1
};

void add_note(std::vector<double>& out, const Note& n, int rate) {
    const int count = static_cast<int>(n.seconds * rate);
    // At 22050 Hz this is 44 samples; the lower bound of 1 keeps the divisions below valid.
    const int attack = std::max(1, rate / 500);  // 2 ms, so no click at the start
    double phase = 0;
    for (int i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / rate;
        double f = n.from + (n.to - n.from) * (static_cast<double>(i) / count);
        // Phase is summed sample by sample because the frequency moves; multiplying the current
        // frequency by the elapsed time would distort the sweep.
        phase += 2 * std::numbers::pi * f / rate;
        double env = std::exp(-n.decay * t) * std::min(1.0, static_cast<double>(i) / attack);
        double tail = std::min(1.0, static_cast<double>(count - i) / attack);  // and none at the end
        // Dividing by 1 + overtone keeps the sum of both sines within -1..1.
        out.push_back((std::sin(phase) + n.overtone * std::sin(2 * phase)) / (1 + n.overtone) * env * tail);
    }
}

std::vector<Note> notes_of(std::string_view clip) {
    if (clip == "click") return {{1200, 1100, 0.035, 60, 0.2}};
    if (clip == "clickIn") return {{850, 1400, 0.05, 35, 0.2}};
    if (clip == "clickOut") return {{1400, 850, 0.05, 35, 0.2}};
    if (clip == "roll") return {{2200, 1900, 0.018, 120, 0.5}};
    if (clip == "coin") return {{988, 988, 0.07, 8, 0.3}, {1319, 1319, 0.25, 10, 0.3}};
    if (clip == "openCase") return {{523, 523, 0.08, 6, 0.25}, {659, 659, 0.08, 6, 0.25}, {784, 784, 0.08, 6, 0.25},
                                    {1047, 1047, 0.3, 7, 0.25}};
    if (clip == "guessedTrue") return {{659, 659, 0.09, 8, 0.2}, {880, 880, 0.22, 9, 0.2}};
    if (clip == "guessedFalse") return {{300, 180, 0.32, 5, 0.1}};
    // The empty list is how synthesize recognises an unknown name.
    return {};
}

void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, unsigned long v) {
    put16(s, static_cast<unsigned>(v & 0xFFFF));
    put16(s, static_cast<unsigned>((v >> 16) & 0xFFFF));
}
// The casts stop a byte of 0x80 or above from being sign-extended. The caller makes sure that i +
// 1 is inside the view.
unsigned get16(std::string_view b, std::size_t i) {
    return static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8);
}
unsigned long get32(std::string_view b, std::size_t i) { return get16(b, i) | (static_cast<unsigned long>(get16(b, i + 2)) << 16); }

}  // namespace

Result<std::vector<std::int16_t>> synthesize(std::string_view clip, int rate) {
    std::vector<Note> notes = notes_of(clip);
    if (notes.empty()) return make_error("no sound named \"" + std::string(clip) + "\"");
    if (rate < 8000 || rate > 192000) return make_error("sample rate out of range");
    std::vector<double> wave;
    for (const Note& n : notes) add_note(wave, n, rate);
    std::vector<std::int16_t> out;
    out.reserve(wave.size());
    // Full level 1.0 becomes 13107, about 40% of the 16-bit range, which leaves headroom when
    // clips overlap.
    for (double v : wave) out.push_back(static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 0.4 * 32767)));
    return out;
}

std::string wav_bytes(const std::vector<std::int16_t>& samples, int rate) {
    const unsigned long data = samples.size() * 2;
    std::string s;
    s.reserve(44 + data);
    s += "RIFF";
    // The RIFF size leaves out its own 8-byte header: 44 + data - 8.
    put32(s, 36 + data);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);  // PCM
    put16(s, 1);  // mono
    put32(s, static_cast<unsigned long>(rate));
    // Bytes per second: one channel of 2-byte samples, so 44100 at 22050 Hz.
    put32(s, static_cast<unsigned long>(rate) * 2);
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, data);
    for (std::int16_t v : samples) put16(s, static_cast<std::uint16_t>(v));
    return s;
}

Result<WavData> parse_wav(std::string_view b) {
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return make_error("not a WAV file");
    WavData w;
    bool have_format = false;
    std::size_t i = 12;
    while (i + 8 <= b.size()) {
        std::string_view id = b.substr(i, 4);
        unsigned long size = get32(b, i + 4);
        // The loop condition guarantees i + 8 <= b.size(), so this subtraction cannot wrap,
        // whatever size the chunk claims.
        if (size > b.size() - i - 8) return make_error("WAV chunk runs past the end");
        if (id == "fmt ") {
            // Sixteen bytes cover the furthest field read below, the bits at i + 22 and i + 23.
            if (size < 16) return make_error("WAV format chunk too short");
            if (get16(b, i + 8) != 1) return make_error("WAV is not PCM");
            w.channels = static_cast<int>(get16(b, i + 10));
            w.sample_rate = static_cast<int>(get32(b, i + 12));
            w.bits = static_cast<int>(get16(b, i + 22));
            have_format = true;
        } else if (id == "data") {
            if (!have_format) return make_error("WAV data before its format");
            if (w.bits != 16) return make_error("WAV is not 16-bit");
            // An odd last byte is dropped; with several channels the samples stay interleaved.
            w.samples.resize(size / 2);
            for (std::size_t k = 0; k < w.samples.size(); ++k)
                w.samples[k] = static_cast<std::int16_t>(get16(b, i + 8 + 2 * k));
            return w;
        }
        // Chunks are padded to even length: a size of 5 advances 14 bytes. Unknown chunks are
        // skipped this way.
        i += 8 + size + (size & 1);
    }
    return make_error("WAV without data");
}

}  // namespace platform::audio
