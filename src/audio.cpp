// Audio: owns the SDL output device, the sound table decoded whole at start-up
// (stb_vorbis for the music, on a worker thread; SDL's WAV loader for the
// effects), the music voice and the pool of effect voices, and the integer
// mixer in the device callback.
// Sections: module state, sound table, lifecycle, playback, mixer, inspection.
#include "audio.hpp"

#include "assets.hpp"

#include "util.hpp"

#include <SDL.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Declarations only here; the decoder itself is compiled at the end of this
// file so that its internal macros (L, C, R, ...) cannot reach our code.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#undef STB_VORBIS_HEADER_ONLY

// --- module state ---

namespace {

constexpr int AUDIO_OUTPUT_RATE_HZ = 48000;
constexpr int AUDIO_OUTPUT_CHANNELS = 2;
constexpr int AUDIO_BUFFER_FRAMES = 1024;
constexpr int AUDIO_BYTES_PER_FRAME = AUDIO_OUTPUT_CHANNELS * (int)sizeof(int16_t);
constexpr int32_t AUDIO_LEVEL_SHIFT = 7;  // a level of 128 is unity gain
constexpr int32_t AUDIO_SPEED_SHIFT = 8;  // a speed of 256 is the sound's own rate
constexpr int32_t AUDIO_SAMPLE_MIN = -32768;
constexpr int32_t AUDIO_SAMPLE_MAX = 32767;
static_assert(AUDIO_UNITY_LEVEL == 1 << AUDIO_LEVEL_SHIFT && AUDIO_SPEED_ONE == 1 << AUDIO_SPEED_SHIFT);

constexpr const char* SOUND_PATHS[SOUND_COUNT] = {
    nullptr,                                            // SOUND_NONE
    "sounds/bgm/time-to-reflect-what-i-have-done.ogg",  // SOUND_MUSIC
    "sounds/sfx/fireball.wav",                          // SOUND_FIREBALL
    "sounds/sfx/fireball-hit.wav",                      // SOUND_FIREBALL_HIT
};

SDL_AudioSpec wanted_audio_spec;
SDL_AudioSpec audio_spec;        // what the device gave; the mixer's output rate is its freq
SDL_AudioDeviceID audio_device;  // 0 while no device is open (silent, or mixer-only)
audio_buffer audio_buffers[SOUND_COUNT];
std::atomic<int32_t> audio_mixer[VOLUMER_COUNT];  // read by the callback without the lock
audio_source bgm_source;                          // changed only under the device lock
std::atomic<int32_t> bgm_playing;                 // read by the callback without the lock
objalloc sfx_sources;                             // audio_source records; changed only under the lock
bool sfx_sources_ready;                           // the pool is initialised
// The music is decoded on this thread after start-up, so the first frame does
// not wait for it; it is joined before anything else touches the music entry.
SDL_Thread* music_decoder;
std::string music_decode_path;  // read by the decoder; changed only while none runs
// A device runs the callback, or the caller does (audio_init_mixer). When
// neither does (the device failed to open) no effect voice is created, since
// none would ever be mixed and released.
bool mixer_running;

// Every table change happens under the device lock; without a device (a
// failed open, or the mixer driven by tests) there is no other thread to lock out.
void audio_lock() {
    if (audio_device) SDL_LockAudioDevice(audio_device);
}

void audio_unlock() {
    if (audio_device) SDL_UnlockAudioDevice(audio_device);
}

// --- sound table ---

// The music is decoded by stb_vorbis into a malloc'd block; the effects come
// from SDL's WAV loader (or its converter), released through SDL.
void audio_release_sound(uint32_t sound) {
    audio_buffer* buffer = &audio_buffers[sound];
    if (buffer->samples) {
        if (sound == SOUND_MUSIC) {
            free(buffer->samples);
        } else {
            SDL_FreeWAV(reinterpret_cast<Uint8*>(buffer->samples));
        }
    }
    *buffer = audio_buffer{};
}

// A decoder failure leaves the entry empty, said in one line: the music
// voice, if started, wraps at once on every callback and mixes nothing. The
// file is read whole first: the decoder reads a file a byte at a time.
void audio_decode_music(audio_buffer* out, const char* path) {
    *out = audio_buffer{};
    size_t size = 0;
    void* file = SDL_LoadFile(path, &size);
    if (!file) {
        printf("cannot load music: %s; the music stays silent\n", path);
        return;
    }
    int channels = 0;
    int rate = 0;
    short* samples = nullptr;
    int frames = size <= (size_t)INT32_MAX ? stb_vorbis_decode_memory(static_cast<const unsigned char*>(file),
                                                                      (int)size, &channels, &rate, &samples)
                                           : -1;
    SDL_free(file);
    if (frames < 0 || !samples || channels < 1) {
        free(samples);
        printf("cannot load music: %s; the music stays silent\n", path);
        return;
    }
    *out = audio_buffer{samples, frames * channels, rate, channels};
}

void audio_install_music(const audio_buffer* decoded) {
    audio_lock();
    audio_release_sound(SOUND_MUSIC);
    audio_buffers[SOUND_MUSIC] = *decoded;
    audio_unlock();
}

// The music voice holds the table entry, not its samples: a play request made
// while this runs finds the entry empty (the voice mixes nothing and stays at
// frame 0), and the callback after the install starts the track from frame 0.
int audio_music_decoder_main(void* path) {
    // Below the game thread, so that on a busy or small machine the decode
    // yields to the start-up it runs beside.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_LOW);
    audio_buffer decoded;
    audio_decode_music(&decoded, static_cast<const char*>(path));
    audio_install_music(&decoded);
    return 0;
}

void audio_join_music_decoder() {
    if (!music_decoder) return;
    SDL_WaitThread(music_decoder, nullptr);
    music_decoder = nullptr;
}

// A WAV in any other sample format is converted to signed 16-bit here, keeping
// its rate and channels, so any WAV a user drops in plays. Native byte order,
// because the mixer reads the samples as int16_t (little-endian on our targets).
// False when the converter cannot take the format; *bytes then still holds
// the loader's block, which the caller releases.
bool audio_convert_wav(const SDL_AudioSpec* spec, Uint8** bytes, Uint32* byte_count) {
    SDL_AudioCVT cvt;
    int needed =
        SDL_BuildAudioCVT(&cvt, spec->format, spec->channels, spec->freq, AUDIO_S16SYS, spec->channels, spec->freq);
    if (needed < 0) return false;
    if (needed == 0) return true;
    cvt.len = (int)*byte_count;
    cvt.buf = static_cast<Uint8*>(SDL_malloc((size_t)*byte_count * (size_t)cvt.len_mult));
    if (!cvt.buf) return false;
    memcpy(cvt.buf, *bytes, *byte_count);
    if (SDL_ConvertAudio(&cvt) < 0) {
        SDL_free(cvt.buf);
        return false;
    }
    SDL_FreeWAV(*bytes);
    *bytes = cvt.buf;
    *byte_count = (Uint32)cvt.len_cvt;
    return true;
}

// A sound that cannot be read or converted plays as silence (an empty entry)
// after one line naming it: one bad file must not end the game.
void audio_decode_wav(audio_buffer* out, const char* path) {
    SDL_AudioSpec spec;
    Uint8* bytes = nullptr;
    Uint32 byte_count = 0;
    *out = audio_buffer{};
    if (!SDL_LoadWAV_RW(SDL_RWFromFile(path, "rb"), 1, &spec, &bytes, &byte_count)) {
        printf("cannot load file: %s (%s); it plays as silence\n", path, SDL_GetError());
        return;
    }
    if (spec.channels < 1 || !audio_convert_wav(&spec, &bytes, &byte_count)) {
        printf("cannot load file: %s (its sample format cannot be converted); it plays as silence\n", path);
        SDL_FreeWAV(bytes);
        return;
    }
    int32_t channels = spec.channels;
    // Whole frames only: a trailing partial frame would let the right-side
    // read run one value past the end.
    int32_t length = (int32_t)(byte_count >> 1) / channels * channels;
    *out = audio_buffer{reinterpret_cast<int16_t*>(bytes), length, spec.freq, channels};
}

void audio_fill_wanted_spec() {
    SDL_zero(wanted_audio_spec);
    wanted_audio_spec.freq = AUDIO_OUTPUT_RATE_HZ;
    wanted_audio_spec.format = AUDIO_S16LSB;
    wanted_audio_spec.channels = AUDIO_OUTPUT_CHANNELS;
    wanted_audio_spec.samples = AUDIO_BUFFER_FRAMES;
    wanted_audio_spec.callback = source_process_callback;
    wanted_audio_spec.userdata = nullptr;
}

void audio_init_voices() {
    allocator alloc;
    objalloc_init_allocator(&sfx_sources, sizeof(audio_source), cache_aligned_allocator(&alloc));
    sfx_sources_ready = true;
    bgm_source = audio_source{};
    bgm_playing.store(0, std::memory_order_relaxed);
}

void audio_init_levels() {
    for (std::atomic<int32_t>& level : audio_mixer) level.store(0, std::memory_order_relaxed);
    audio_mixer[VOLUMER_MUSIC].store(AUDIO_UNITY_LEVEL, std::memory_order_relaxed);
    audio_mixer[VOLUMER_SFX].store(AUDIO_UNITY_LEVEL, std::memory_order_relaxed);
}

}  // namespace

void audio_load_music(const char* path) {
    audio_join_music_decoder();
    audio_buffer decoded;
    audio_decode_music(&decoded, path);
    audio_install_music(&decoded);
}

void audio_wait_music() {
    audio_join_music_decoder();
}

void audio_load_effect(uint32_t sound, const char* path) {
    assert(sound > SOUND_MUSIC && sound < SOUND_COUNT);
    audio_buffer loaded;
    audio_decode_wav(&loaded, path);
    audio_lock();
    audio_release_sound(sound);
    audio_buffers[sound] = loaded;
    audio_unlock();
}

// --- lifecycle ---

void audio_init() {
    audio_fill_wanted_spec();
    audio_join_music_decoder();
    audio_load_effect(SOUND_FIREBALL, assets_path(SOUND_PATHS[SOUND_FIREBALL]));
    audio_load_effect(SOUND_FIREBALL_HIT, assets_path(SOUND_PATHS[SOUND_FIREBALL_HIT]));

    audio_device = SDL_OpenAudioDevice(nullptr, 0, &wanted_audio_spec, &audio_spec, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (audio_device == 0) {
        // The game runs silent; the start-up lines below then show the format
        // that was asked for, since no device gave another.
        printf("cannot open audio device: %s\n", SDL_GetError());
        audio_spec = wanted_audio_spec;
    }
    // The callback walks the voice pool from its first call on.
    audio_init_voices();
    mixer_running = audio_device != 0;
    if (audio_device) SDL_PauseAudioDevice(audio_device, 0);

    // With a device, the music is decoded beside the game's start-up and joins
    // when ready (the device lock guards its entry); without one, nothing
    // would guard it, and nothing plays anyway, so it is decoded here.
    // The decoder gets its own copy of the path: the asset table is the game thread's.
    music_decode_path = assets_path(SOUND_PATHS[SOUND_MUSIC]);
    music_decoder = audio_device ? SDL_CreateThread(audio_music_decoder_main, "music decoder",
                                                    const_cast<char*>(music_decode_path.c_str()))
                                 : nullptr;
    if (!music_decoder) audio_load_music(music_decode_path.c_str());

    printf("Audio Initialized!\n");
    printf("Audio frequency: %d\nAudio format: %d\nAudio channels: %d\nAudio samples: %d\n", audio_spec.freq,
           (int)audio_spec.format, (int)audio_spec.channels, (int)audio_spec.samples);
    audio_init_levels();
}

void audio_init_mixer(int32_t output_rate) {
    assert(output_rate > 0);
    audio_fill_wanted_spec();
    audio_spec = wanted_audio_spec;
    audio_spec.freq = output_rate;
    audio_device = 0;
    audio_init_voices();
    mixer_running = true;
    audio_init_levels();
}

void audio_end() {
    // The decoder installs its result under the device lock, so it ends first;
    // then the device stops before any sound data goes away.
    audio_join_music_decoder();
    if (audio_device) {
        SDL_PauseAudioDevice(audio_device, 1);
        SDL_CloseAudioDevice(audio_device);
        audio_device = 0;
    }
    for (uint32_t sound = 0; sound < SOUND_COUNT; sound++) audio_release_sound(sound);
    if (sfx_sources_ready) {
        objalloc_end(&sfx_sources);
        sfx_sources_ready = false;
    }
    mixer_running = false;
    bgm_source = audio_source{};
    bgm_playing.store(0, std::memory_order_relaxed);
}

// --- playback ---

// A float gain or speed in fixed point, clamped: NaN and anything not above 0
// give 0 (silence, a still voice), values past max give max. The cast itself
// is undefined outside int32_t, and a speed past AUDIO_MAX_SPEED would
// overflow the mixer's rate * speed.
static int32_t audio_fixed(float value, int32_t one, float max) {
    if (!(value > 0.0f)) return 0;
    return (int32_t)(std::min(value, max) * (float)one);
}

void audio_sfx_play(uint32_t volumer, uint32_t sound, float speed) {
    if (!mixer_running) return;
    audio_lock();
    uint32_t handle = objalloc_alloc(&sfx_sources);
    audio_source* source = static_cast<audio_source*>(objalloc_data(&sfx_sources, handle));
    source->buffer = &audio_buffers[sound];
    source->level = &audio_mixer[volumer];
    source->speed = audio_fixed(speed, AUDIO_SPEED_ONE, AUDIO_MAX_SPEED);
    source->position = 0;
    source->phase = 0;
    audio_unlock();
}

// The voice names the table entry, not its samples: a play issued while the
// decoder is still at work starts the track from its beginning once the entry
// fills. The level relies on this to ask for its music on its first frame.
void audio_bgm_play(uint32_t sound, float speed) {
    audio_lock();
    bgm_source.position = 0;
    bgm_source.phase = 0;
    bgm_source.buffer = &audio_buffers[sound];
    bgm_source.level = &audio_mixer[VOLUMER_MUSIC];
    bgm_source.speed = audio_fixed(speed, AUDIO_SPEED_ONE, AUDIO_MAX_SPEED);
    audio_unlock();
    // The unlock publishes the voice; the flag needs no ordering beyond it.
    bgm_playing.store(1, std::memory_order_relaxed);
}

void audio_bgm_pause() {
    bgm_playing.store(0, std::memory_order_relaxed);
}

void audio_bgm_resume() {
    bgm_playing.store(1, std::memory_order_relaxed);
}

void audio_set_volumer(uint32_t volumer, float volume) {
    audio_mixer[volumer].store(audio_fixed(volume, AUDIO_UNITY_LEVEL, AUDIO_MAX_VOLUME), std::memory_order_relaxed);
}

// --- mixer ---

namespace {

int16_t audio_clamp(int32_t value) {
    if (value < AUDIO_SAMPLE_MIN) return (int16_t)AUDIO_SAMPLE_MIN;
    if (value > AUDIO_SAMPLE_MAX) return (int16_t)AUDIO_SAMPLE_MAX;
    return (int16_t)value;
}

// A voice is mixed in two passes per block: its frames are gathered, resampled
// and scaled into 32-bit values, then added to the output with saturation. The
// add pass needs no per-frame decisions, so it runs several values at a time;
// the clamp still follows each voice's addition, in voice order.
constexpr int32_t AUDIO_MIX_BLOCK_FRAMES = 512;

// Gathers up to frame_count frames of the voice at its level into scaled (left,
// right per frame) and moves the voice on; returns the frames gathered, fewer
// only when the voice reached its end. The level is read anew for every frame.
// Nearest-sample resampling: the phase gathers the sound's rate (scaled by the
// speed) per output frame and the voice moves one frame per output rate
// gathered. A phase equal to the output rate does not move it yet.
// CHANNELS is the buffer's channel count when known at compile time, 0 otherwise.
template <int32_t CHANNELS>
int32_t audio_gather(audio_source* source, int32_t* scaled, int32_t frame_count, int32_t output_rate) {
    const audio_buffer* buffer = source->buffer;
    const int16_t* samples = buffer->samples;
    const int32_t channels = CHANNELS ? CHANNELS : buffer->channels;
    const int32_t right_offset = channels - 1;  // with more than two channels the last one goes right
    const int32_t length = buffer->length;
    const std::atomic<int32_t>* level = source->level;
    const int32_t step = (buffer->rate * source->speed) >> AUDIO_SPEED_SHIFT;
    int32_t position = source->position;
    int32_t phase = source->phase;
    int32_t frame = 0;
    auto scale = [&](int32_t at) {
        int32_t gain = level->load(std::memory_order_relaxed);
        int32_t* pair = scaled + (ptrdiff_t)2 * at;
        pair[0] = (samples[position] * gain) >> AUDIO_LEVEL_SHIFT;
        pair[1] = (samples[position + right_offset] * gain) >> AUDIO_LEVEL_SHIFT;
    };
    if (step <= 0) {
        // A step of 0 or less never moves the voice; leaving the phase alone
        // keeps a negative step from running it out of the 32-bit range.
        for (; frame < frame_count && position < length; frame++) scale(frame);
    } else if (step == output_rate && phase == output_rate) {
        // At the output rate, once the first frame has been held for two
        // output frames, the phase stays at the rate and every frame moves on.
        for (; frame < frame_count && position < length; frame++) {
            scale(frame);
            position += channels;
        }
    } else if (step <= output_rate && phase <= output_rate) {
        // Both bounds keep the phase at or below the output rate after each
        // frame, so the voice moves at most one frame per output frame, and
        // the frames before its end need no end test.
        if (position < length) {
            const int32_t frames_left = (length - position + channels - 1) / channels;
            const int32_t unchecked = frames_left < frame_count ? frames_left : frame_count;
            for (; frame < unchecked; frame++) {
                scale(frame);
                phase += step;
                const bool moves = phase > output_rate;
                phase -= moves ? output_rate : 0;
                position += moves ? channels : 0;
            }
        }
        for (; frame < frame_count && position < length; frame++) {
            scale(frame);
            phase += step;
            const bool moves = phase > output_rate;
            phase -= moves ? output_rate : 0;
            position += moves ? channels : 0;
        }
    } else {
        for (; frame < frame_count && position < length; frame++) {
            scale(frame);
            phase += step;
            while (phase > output_rate) {
                phase -= output_rate;
                position += channels;
            }
        }
    }
    source->position = position;
    source->phase = phase;
    return frame;
}

// out[i] = clamp(out[i] + scaled[i]) for count values.
void audio_add_saturated(int16_t* out, const int32_t* scaled, int32_t count) {
    int32_t i = 0;
#if defined(__SSE2__)
    // Widen the output to 32 bits, add, and narrow with signed saturation,
    // which is the clamp to the 16-bit range.
    for (; i + 8 <= count; i += 8) {
        __m128i mixed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(mixed, mixed), 16);
        __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(mixed, mixed), 16);
        low = _mm_add_epi32(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(scaled + i)));
        high = _mm_add_epi32(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(scaled + i + 4)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
    }
#endif
    for (; i < count; i++) out[i] = audio_clamp(out[i] + scaled[i]);
}

// --- the direct pass ---
// Nearly every voice plays mono or stereo at a level from -127 to unity, where
// every scaled sample stays 16-bit. For those, once the voice has moved
// (phase 1 to the output rate), output frame k of a run reads source frame
//   m_k = floor((phase - 1 + k * step) / output_rate)
// past the voice's position: the frame-at-a-time rule in closed form (the
// phase gains the step per frame and gives back the rate at each move, which
// keeps it from 1 to the rate), so no frame waits on the previous frame's
// phase. The frames are added with 16-bit saturation, which is the clamp
// after each voice's addition.
// The level is read once per run (at most AUDIO_MIX_BLOCK_FRAMES frames, 10.7
// ms at 48 kHz) instead of once per frame: a change from the game thread lands
// at an arbitrary frame of the callback anyway, so a run boundary is as good
// a place as any, and a level held for the run is what lets the add pass
// scale whole vectors. Output otherwise matches the frame-at-a-time rules bit for bit.
constexpr int32_t AUDIO_LEVEL_DIRECT_MIN = -127;  // (-32768 * -128) >> 7 would be 32768
// floor(a / rate) as (a * (2^44 / rate + 1)) >> 44 is exact while a * rate <=
// 2^44 (the reciprocal's error is under 1 / 2^44 per unit of a), and the
// product stays below 2^64 there.
constexpr int32_t AUDIO_RECIPROCAL_SHIFT = 44;

uint64_t audio_reciprocal(int32_t output_rate) {
    return ((uint64_t)1 << AUDIO_RECIPROCAL_SHIFT) / (uint64_t)output_rate + 1;
}

// The source frame at src as it is gathered: one value for mono, the pair
// for stereo, in one load and one store.
template <int32_t CHANNELS>
inline void audio_copy_frame(int16_t* out, const int16_t* src) {
    if constexpr (CHANNELS == 1) {
        *out = *src;
    } else {
        uint32_t pair;
        memcpy(&pair, src, sizeof pair);
        memcpy(out, &pair, sizeof pair);
    }
}

#if defined(__SSE2__)
// (value * level) >> 7 in each 16-bit lane, for levels from -127 to 128: bits
// 7 to 22 of the 32-bit product, from its two 16-bit halves.
template <bool UNITY>
inline __m128i audio_scale_direct(__m128i value, __m128i gain) {
    if constexpr (UNITY) return value;
    const __m128i low = _mm_mullo_epi16(value, gain);
    const __m128i high = _mm_mulhi_epi16(value, gain);
    return _mm_or_si128(_mm_slli_epi16(high, 16 - AUDIO_LEVEL_SHIFT), _mm_srli_epi16(low, AUDIO_LEVEL_SHIFT));
}

inline void audio_adds(int16_t* out, __m128i value) {
    const __m128i mixed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_adds_epi16(mixed, value));
}

// Eight output frames of the voice's values (a mono value feeds both sides)
// added into out.
template <int32_t CHANNELS, bool UNITY>
inline void audio_adds_frames(int16_t* out, __m128i values, __m128i more_values, __m128i gain) {
    if constexpr (CHANNELS == 1) {
        const __m128i value = audio_scale_direct<UNITY>(values, gain);
        audio_adds(out, _mm_unpacklo_epi16(value, value));
        audio_adds(out + 8, _mm_unpackhi_epi16(value, value));
    } else {
        audio_adds(out, audio_scale_direct<UNITY>(values, gain));
        audio_adds(out + 8, audio_scale_direct<UNITY>(more_values, gain));
    }
}
#endif

// out = clamp(out + ((value * level) >> 7)) for count output frames of the
// voice's values in place (CHANNELS per frame), level from -127 to 128, where
// the 16-bit saturating add is that clamp.
template <int32_t CHANNELS, bool UNITY>
void audio_add_direct(int16_t* out, const int16_t* in, int32_t count, int32_t level) {
    ptrdiff_t frame = 0;
#if defined(__SSE2__)
    const __m128i gain = _mm_set1_epi16((int16_t)level);
    for (; frame + 8 <= count; frame += 8) {
        const __m128i* at = reinterpret_cast<const __m128i*>(in + CHANNELS * frame);
        audio_adds_frames<CHANNELS, UNITY>(out + 2 * frame, _mm_loadu_si128(at),
                                           CHANNELS == 2 ? _mm_loadu_si128(at + 1) : _mm_setzero_si128(), gain);
    }
#endif
    for (; frame < count; frame++) {
        const int32_t left = in[CHANNELS * frame], right = in[CHANNELS * frame + CHANNELS - 1];
        out[2 * frame] = audio_clamp(out[2 * frame] + ((left * level) >> AUDIO_LEVEL_SHIFT));
        out[2 * frame + 1] = audio_clamp(out[2 * frame + 1] + ((right * level) >> AUDIO_LEVEL_SHIFT));
    }
}

// Mixes count frames of a voice with a phase from 1 to the output rate, all
// before its end, and moves it on. Frame k reads source frame m_k, whose a is
// phase - 1 + k * step: a fixed-point sum of the reciprocal stands for it, and
// frame k's sum is the first one plus k strides, so no frame waits on another.
// A voice at the output rate reads its frames in place; the others have
// theirs loaded straight into vector lanes, eight frames at a time.
template <int32_t CHANNELS, bool UNITY>
void audio_mix_direct_run(audio_source* source, int16_t* out, int32_t count, int32_t output_rate, int32_t level) {
    const int16_t* src = source->buffer->samples + source->position;
    const int64_t step = ((int64_t)source->buffer->rate * source->speed) >> AUDIO_SPEED_SHIFT;
    if (step == output_rate) {
        audio_add_direct<CHANNELS, UNITY>(out, src, count, level);
    } else {
        const uint64_t reciprocal = audio_reciprocal(output_rate);
        const uint64_t stride = (uint64_t)step * reciprocal;
        uint64_t sum = (uint64_t)(source->phase - 1) * reciprocal;
        auto at = [&](int32_t j) { return src + CHANNELS * ((sum + (uint64_t)j * stride) >> AUDIO_RECIPROCAL_SHIFT); };
        ptrdiff_t frame = 0;
#if defined(__SSE2__)
        const __m128i gain = _mm_set1_epi16((int16_t)level);
        auto pair = [&](int32_t j) {
            int32_t value;
            memcpy(&value, at(j), sizeof value);
            return _mm_cvtsi32_si128(value);
        };
        for (; frame + 8 <= count; frame += 8, sum += 8 * stride) {
            if constexpr (CHANNELS == 1) {
                __m128i value = _mm_cvtsi32_si128((uint16_t)*at(0));
                value = _mm_insert_epi16(value, *at(1), 1);
                value = _mm_insert_epi16(value, *at(2), 2);
                value = _mm_insert_epi16(value, *at(3), 3);
                value = _mm_insert_epi16(value, *at(4), 4);
                value = _mm_insert_epi16(value, *at(5), 5);
                value = _mm_insert_epi16(value, *at(6), 6);
                value = _mm_insert_epi16(value, *at(7), 7);
                audio_adds_frames<1, UNITY>(out + 2 * frame, value, value, gain);
            } else {
                const __m128i low =
                    _mm_unpacklo_epi64(_mm_unpacklo_epi32(pair(0), pair(1)), _mm_unpacklo_epi32(pair(2), pair(3)));
                const __m128i high =
                    _mm_unpacklo_epi64(_mm_unpacklo_epi32(pair(4), pair(5)), _mm_unpacklo_epi32(pair(6), pair(7)));
                audio_adds_frames<2, UNITY>(out + 2 * frame, low, high, gain);
            }
        }
#endif
        int16_t gathered[AUDIO_MIX_BLOCK_FRAMES * CHANNELS];
        const auto rest = (int32_t)(count - frame);
        for (int32_t k = 0; k < rest; k++) audio_copy_frame<CHANNELS>(gathered + CHANNELS * k, at(k));
        audio_add_direct<CHANNELS, UNITY>(out + 2 * frame, gathered, rest, level);
    }
    const int64_t moved = (source->phase - 1 + (int64_t)count * step) / output_rate;
    source->position += (int32_t)moved * CHANNELS;
    source->phase = (int32_t)(source->phase + (int64_t)count * step - moved * output_rate);
}

template <int32_t CHANNELS>
void audio_mix_direct_run(audio_source* source, int16_t* out, int32_t count, int32_t output_rate, int32_t level) {
    if (level == AUDIO_UNITY_LEVEL)
        audio_mix_direct_run<CHANNELS, true>(source, out, count, output_rate, level);
    else
        audio_mix_direct_run<CHANNELS, false>(source, out, count, output_rate, level);
}

// Mixes what the direct pass can take of the next frame_count frames: 0 when
// the voice is not one for it, fewer than frame_count only near its end (the
// caller's general pass takes the frames the end test decides). A voice that
// has not moved yet (phase 0) has its first frame mixed by the general pass,
// which leaves the phase at the step.
int32_t audio_mix_direct(audio_source* source, int16_t* out, int32_t frame_count, int32_t output_rate) {
    const audio_buffer* buffer = source->buffer;
    const int32_t channels = buffer->channels;
    const int64_t step = ((int64_t)buffer->rate * source->speed) >> AUDIO_SPEED_SHIFT;
    if ((channels != 1 && channels != 2) || step < 1 || source->phase < 0 || source->phase > output_rate ||
        source->position >= buffer->length)
        return 0;
    // A run's largest a is below the rate plus a block of steps.
    const uint64_t a_bound = (uint64_t)output_rate + (uint64_t)AUDIO_MIX_BLOCK_FRAMES * (uint64_t)step;
    if (a_bound * (uint64_t)output_rate > (uint64_t)1 << AUDIO_RECIPROCAL_SHIFT ||
        a_bound > UINT64_MAX / audio_reciprocal(output_rate))
        return 0;
    const int32_t level = source->level->load(std::memory_order_relaxed);
    if (level < AUDIO_LEVEL_DIRECT_MIN || level > AUDIO_UNITY_LEVEL) return 0;
    int32_t first = 0;
    if (source->phase == 0) {
        int32_t scaled[AUDIO_OUTPUT_CHANNELS];
        const int32_t gathered = channels == 1 ? audio_gather<1>(source, scaled, 1, output_rate)
                                               : audio_gather<2>(source, scaled, 1, output_rate);
        audio_add_saturated(out, scaled, gathered * AUDIO_OUTPUT_CHANNELS);
        first = 1;
        if (frame_count == 1 || source->position >= buffer->length) return first;
    }
    // The frames before the end: those whose m_k is below the frames left.
    const int64_t frames_left = (buffer->length - source->position + channels - 1) / channels;
    const int64_t before_end = (frames_left * output_rate - source->phase + step) / step;
    const int32_t count = before_end < frame_count - first ? (int32_t)before_end : frame_count - first;
    assert(count <= AUDIO_MIX_BLOCK_FRAMES);
    if (channels == 1)
        audio_mix_direct_run<1>(source, out + (ptrdiff_t)first * AUDIO_OUTPUT_CHANNELS, count, output_rate, level);
    else
        audio_mix_direct_run<2>(source, out + (ptrdiff_t)first * AUDIO_OUTPUT_CHANNELS, count, output_rate, level);
    return first + count;
}

bool audio_source_done(const audio_source* source) {
    return source->position >= source->buffer->length;
}

// Mixes the voice into frame_count output frames, or up to its end; the
// frames after its end stay as they are.
void audio_mix_voice(audio_source* source, int16_t* out, int32_t frame_count) {
    int32_t scaled[AUDIO_MIX_BLOCK_FRAMES * AUDIO_OUTPUT_CHANNELS];
    const int32_t output_rate = audio_spec.freq;
    const int32_t channels = source->buffer->channels;
    for (int32_t first = 0; first < frame_count;) {
        const int32_t wanted = frame_count - first < AUDIO_MIX_BLOCK_FRAMES ? frame_count - first
                                                                            : AUDIO_MIX_BLOCK_FRAMES;
        int16_t* block = out + (ptrdiff_t)first * AUDIO_OUTPUT_CHANNELS;
        const int32_t direct = audio_mix_direct(source, block, wanted, output_rate);
        if (direct < wanted) {
            const int32_t rest = wanted - direct;
            int32_t gathered = channels == 1   ? audio_gather<1>(source, scaled, rest, output_rate)
                               : channels == 2 ? audio_gather<2>(source, scaled, rest, output_rate)
                                               : audio_gather<0>(source, scaled, rest, output_rate);
            audio_add_saturated(block + (ptrdiff_t)direct * AUDIO_OUTPUT_CHANNELS, scaled,
                                gathered * AUDIO_OUTPUT_CHANNELS);
            if (gathered < rest) return;
        }
        first += wanted;
    }
}

// The end of the track leaves the rest of this buffer silent and the next
// buffer starts again from frame 0.
void audio_mix_music(int16_t* out, int32_t frame_count) {
    // A resume before any play has no voice to mix.
    if (!bgm_source.buffer) return;
    audio_mix_voice(&bgm_source, out, frame_count);
    if (audio_source_done(&bgm_source)) {
        bgm_source.position = 0;
        bgm_source.phase = 0;
    }
}

// Returns true once the effect has played to its end.
bool audio_mix_effect(audio_source* source, int16_t* out, int32_t frame_count) {
    audio_mix_voice(source, out, frame_count);
    return audio_source_done(source);
}

}  // namespace

void source_process_callback(void* userdata, uint8_t* stream, int len) {
    (void)userdata;
    memset(stream, 0, (size_t)len);
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    int32_t frame_count = len / AUDIO_BYTES_PER_FRAME;

    if (bgm_playing.load(std::memory_order_relaxed)) audio_mix_music(out, frame_count);

    for (uint32_t h = objalloc_begin(&sfx_sources); h; h = objalloc_next(&sfx_sources, h)) {
        audio_source* source = static_cast<audio_source*>(objalloc_data(&sfx_sources, h));
        if (audio_mix_effect(source, out, frame_count)) objalloc_free(&sfx_sources, h);
    }
    objalloc_clean(&sfx_sources);
}

// --- inspection and hand-made sounds ---

void audio_install_sound(uint32_t sound, const int16_t* samples, int32_t length, int32_t rate, int32_t channels) {
    assert(sound > SOUND_NONE && sound < SOUND_COUNT && length >= 0 && channels > 0);
    if (sound == SOUND_MUSIC) audio_join_music_decoder();
    size_t bytes = (size_t)length * sizeof(int16_t);
    // Allocated the way audio_release_sound frees this entry (where SDL_malloc
    // is malloc itself the two branches are the same code).
    // NOLINTNEXTLINE(bugprone-branch-clone)
    void* block = sound == SOUND_MUSIC ? malloc(bytes ? bytes : 1) : SDL_malloc(bytes ? bytes : 1);
    if (!block) die("out of memory installing sound %u\n", sound);
    if (bytes) memcpy(block, samples, bytes);
    audio_lock();
    audio_release_sound(sound);
    audio_buffers[sound] = audio_buffer{static_cast<int16_t*>(block), length, rate, channels};
    audio_unlock();
}

const audio_buffer* audio_sound(uint32_t sound) {
    return &audio_buffers[sound];
}

const audio_source* audio_bgm_source() {
    return &bgm_source;
}

bool audio_bgm_is_playing() {
    return bgm_playing.load(std::memory_order_relaxed) != 0;
}

int32_t audio_volumer_level(uint32_t volumer) {
    return audio_mixer[volumer].load(std::memory_order_relaxed);
}

const objalloc* audio_sfx_pool() {
    return &sfx_sources;
}

uint32_t audio_sfx_count() {
    audio_lock();
    uint32_t count = 0;
    for (uint32_t h = objalloc_begin(&sfx_sources); h; h = objalloc_next(&sfx_sources, h)) count++;
    audio_unlock();
    return count;
}

// --- the Ogg Vorbis decoder, compiled into this file (see the top) ---
// stb is included as a system header, so its own warnings stay out of the
// build's; the static analyzer (make lint) skips it for the same reason.
#if !defined(__clang_analyzer__)
#include <stb_vorbis.h>
#endif
