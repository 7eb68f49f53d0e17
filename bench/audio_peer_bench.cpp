// Mixer against SDL's own mixing: N effect voices (mono and stereo, 48 kHz and
// 22.05 kHz) mixed into 1024-frame s16 stereo buffers at 48 kHz by
// source_process_callback, by SDL_MixAudioFormat (one call per voice, volume
// 128) and by SDL_mixer's channels. The peers mix only their own format, so
// their sounds are converted to 48 kHz stereo before timing, as their loaders
// do; ours resample while mixing, inside the timed part. Beside them, the
// floor of any mixer of these voices: each voice's converted sound read once
// and added into the buffer with SSE2 16-bit saturation, no resampling and no
// level, which is the least a mixer must do with the source bytes.
#include "audio.hpp"
#include "bench_compare.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// SDL_mixer mixes only in its device callback. The bench answers its device
// open itself and keeps the callback, so SDL_mixer mixes on this thread into
// our buffer exactly as SDL's audio thread would have it do. Nothing else in
// this program opens a device (ours runs through audio_init_mixer).
namespace {
SDL_AudioCallback mixer_callback;
void* mixer_userdata;
}  // namespace

extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char*, int, const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int) {
    mixer_callback = desired->callback;
    mixer_userdata = desired->userdata;
    if (obtained) {
        *obtained = *desired;
        obtained->size = (Uint32)desired->samples * desired->channels * 2;
    }
    return 2;  // any nonzero id; SDL's own calls on it fail quietly
}

namespace {

constexpr int32_t OUTPUT_RATE_HZ = 48000;
constexpr int32_t FRAMES = 1024;
constexpr int BUFFER_BYTES = FRAMES * 2 * (int)sizeof(int16_t);
constexpr int BUFFERS_PER_RUN = 32;   // 0.68 s of sound per timed run
constexpr int32_t SOUND_SECONDS = 2;  // longer than a run: no voice ends while timed
constexpr int ROUNDS = 9;
constexpr double TARGET_SPEEDUP = 2.0;
constexpr double TARGET_FLOOR_SPEEDUP = 0.5;  // within twice the floor's time

struct sound_kind {
    uint32_t sound;  // our table entry
    int32_t rate;
    int32_t channels;
};
// Voice i plays kind i % 3: a resampled stereo, an unresampled mono, a resampled mono.
constexpr sound_kind KINDS[3] = {
    {SOUND_MUSIC, 22050, 2},
    {SOUND_FIREBALL, 48000, 1},
    {SOUND_FIREBALL_HIT, 22050, 1},
};

std::vector<int16_t> tone(int32_t rate, int32_t channels, double hz) {
    std::vector<int16_t> samples((size_t)rate * SOUND_SECONDS * channels);
    for (size_t i = 0; i < samples.size(); i++) {
        const size_t frame = i / (size_t)channels;
        samples[i] = (int16_t)(9000 * std::sin(2 * M_PI * hz * (double)frame / rate) + 300 * (double)(i % channels));
    }
    return samples;
}

// A sound in the peers' output format (48 kHz s16 stereo), by SDL's converter.
std::vector<int16_t> to_output_format(const std::vector<int16_t>& in, int32_t rate, int32_t channels) {
    SDL_AudioCVT cvt;
    SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, (Uint8)channels, rate, AUDIO_S16SYS, 2, OUTPUT_RATE_HZ);
    cvt.len = (int)(in.size() * sizeof(int16_t));
    std::vector<uint8_t> work((size_t)cvt.len * (size_t)cvt.len_mult);
    memcpy(work.data(), in.data(), (size_t)cvt.len);
    cvt.buf = work.data();
    if (cvt.needed)
        SDL_ConvertAudio(&cvt);
    else
        cvt.len_cvt = cvt.len;
    std::vector<int16_t> out((size_t)cvt.len_cvt / sizeof(int16_t));
    memcpy(out.data(), work.data(), (size_t)cvt.len_cvt);
    return out;
}

struct sounds {
    std::vector<int16_t> ours[3];
    std::vector<int16_t> converted[3];
    Mix_Chunk* chunks[3];
};

void install_ours(const sounds& s) {
    for (int k = 0; k < 3; k++)
        audio_install_sound(KINDS[k].sound, s.ours[k].data(), (int32_t)s.ours[k].size(), KINDS[k].rate,
                            KINDS[k].channels);
}

// One run: a fresh voice set, then BUFFERS_PER_RUN timed callbacks. Returns ns per voice-frame.
double run_ours(const sounds& s, int voices, std::vector<uint8_t>* stream) {
    audio_init_mixer(OUTPUT_RATE_HZ);
    install_ours(s);
    for (int v = 0; v < voices; v++) audio_sfx_play(VOLUMER_SFX, KINDS[v % 3].sound, 1.0f);
    double start = bench_now_ns();
    for (int b = 0; b < BUFFERS_PER_RUN; b++) source_process_callback(nullptr, stream->data(), BUFFER_BYTES);
    double elapsed = bench_now_ns() - start;
    if (audio_sfx_count() != (uint32_t)voices) fprintf(stderr, "audio_peer_bench: a voice ended while timed\n");
    audio_end();
    return elapsed / ((double)BUFFERS_PER_RUN * FRAMES * voices);
}

// SDL_MixAudioFormat as a hand-written mixer would use it: silence, then one call per voice.
double run_sdl_mix(const sounds& s, int voices, std::vector<uint8_t>* stream) {
    std::vector<size_t> position((size_t)voices, 0);
    double start = bench_now_ns();
    for (int b = 0; b < BUFFERS_PER_RUN; b++) {
        memset(stream->data(), 0, BUFFER_BYTES);
        for (int v = 0; v < voices; v++) {
            const std::vector<int16_t>& src = s.converted[v % 3];
            SDL_MixAudioFormat(stream->data(), reinterpret_cast<const Uint8*>(src.data() + position[v]), AUDIO_S16SYS,
                               BUFFER_BYTES, SDL_MIX_MAXVOLUME);
            position[v] += (size_t)FRAMES * 2;
        }
    }
    double elapsed = bench_now_ns() - start;
    return elapsed / ((double)BUFFERS_PER_RUN * FRAMES * voices);
}

double run_floor(const sounds& s, int voices, std::vector<uint8_t>* stream) {
    std::vector<size_t> position((size_t)voices, 0);
    auto* out = reinterpret_cast<int16_t*>(stream->data());
    constexpr int VALUES = FRAMES * 2;
    double start = bench_now_ns();
    for (int b = 0; b < BUFFERS_PER_RUN; b++) {
        memset(out, 0, BUFFER_BYTES);
        for (int v = 0; v < voices; v++) {
            const int16_t* src = s.converted[v % 3].data() + position[v];
            int i = 0;
#if defined(__SSE2__)
            for (; i + 8 <= VALUES; i += 8) {
                const __m128i mixed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
                const __m128i add = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_adds_epi16(mixed, add));
            }
#endif
            for (; i < VALUES; i++) out[i] = (int16_t)std::clamp(out[i] + src[i], -32768, 32767);
            position[v] += (size_t)VALUES;
        }
        asm volatile("" : : "r"(out) : "memory");  // the sums are used
    }
    double elapsed = bench_now_ns() - start;
    return elapsed / ((double)BUFFERS_PER_RUN * FRAMES * voices);
}

double run_sdl_mixer(const sounds& s, int voices, std::vector<uint8_t>* stream) {
    Mix_HaltChannel(-1);
    for (int v = 0; v < voices; v++) Mix_PlayChannel(v, s.chunks[v % 3], 0);
    double start = bench_now_ns();
    for (int b = 0; b < BUFFERS_PER_RUN; b++) mixer_callback(mixer_userdata, stream->data(), BUFFER_BYTES);
    double elapsed = bench_now_ns() - start;
    if (Mix_Playing(-1) != voices) fprintf(stderr, "audio_peer_bench: an SDL_mixer channel ended while timed\n");
    return elapsed / ((double)BUFFERS_PER_RUN * FRAMES * voices);
}

}  // namespace

int main() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(OUTPUT_RATE_HZ, AUDIO_S16SYS, 2, FRAMES) != 0 ||
        !mixer_callback) {
        fprintf(stderr, "audio_peer_bench: SDL_mixer did not open: %s\n", SDL_GetError());
        return 1;
    }
    Mix_AllocateChannels(256);

    sounds s;
    const double hz[3] = {330, 440, 550};
    for (int k = 0; k < 3; k++) {
        s.ours[k] = tone(KINDS[k].rate, KINDS[k].channels, hz[k]);
        s.converted[k] = to_output_format(s.ours[k], KINDS[k].rate, KINDS[k].channels);
        s.chunks[k] = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(s.converted[k].data()),
                                        (Uint32)(s.converted[k].size() * sizeof(int16_t)));
    }
    std::vector<uint8_t> stream(BUFFER_BYTES);

    printf("mixer: same work both sides: N voices (stereo 22.05 kHz, mono 48 kHz, mono 22.05 kHz in turn), "
           "%d buffers of %d stereo frames at 48 kHz, level 128; figures are ns per voice-frame\n",
           BUFFERS_PER_RUN, FRAMES);
    for (int voices : {1, 16, 64, 256}) {
        std::vector<uint8_t>* out = &stream;
        bench_medians vs_mix = bench_interleave(
            ROUNDS, [&] { return run_ours(s, voices, out); }, [&] { return run_sdl_mix(s, voices, out); });
        bench_medians vs_mixer = bench_interleave(
            ROUNDS, [&] { return run_ours(s, voices, out); }, [&] { return run_sdl_mixer(s, voices, out); });
        char name[64];
        snprintf(name, sizeof(name), "mixer_vs_SDL_MixAudioFormat_%d_voices", voices);
        bench_report(name, vs_mix, "ns", TARGET_SPEEDUP);
        snprintf(name, sizeof(name), "mixer_vs_SDL_mixer_%d_voices", voices);
        bench_report(name, vs_mixer, "ns", TARGET_SPEEDUP);
        if (voices == 16 || voices == 256) {
            bench_medians vs_floor = bench_interleave(
                ROUNDS, [&] { return run_ours(s, voices, out); }, [&] { return run_floor(s, voices, out); });
            snprintf(name, sizeof(name), "mixer_vs_floor_%d_voices", voices);
            bench_report(name, vs_floor, "ns", TARGET_FLOOR_SPEEDUP);
        }
    }
    Mix_HaltChannel(-1);
    for (Mix_Chunk* chunk : s.chunks) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_Quit();
    return 0;
}
