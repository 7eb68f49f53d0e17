// Audio: the output device, the sound table loaded at start-up and the
// integer software mixer that runs in the device callback on SDL's audio thread.
// The game thread changes the voice set only under the device lock.
#pragma once

#include <atomic>
#include <cstdint>

struct objalloc;

// --- sound ids: indices into the sound table (entry 0 holds no sound) ---
enum : uint32_t {
    SOUND_NONE = 0,
    SOUND_MUSIC = 1,         // "sounds/bgm/time-to-reflect-what-i-have-done.ogg"
    SOUND_FIREBALL = 2,      // "sounds/sfx/fireball.wav"
    SOUND_FIREBALL_HIT = 3,  // "sounds/sfx/fireball-hit.wav"
    SOUND_COUNT = 4,
};

// --- volume groups: indices into the level table (entry 0 exists, unused) ---
enum : uint32_t {
    VOLUMER_NONE = 0,
    VOLUMER_MUSIC = 1,
    VOLUMER_SFX = 2,
    VOLUMER_COUNT = 4,  // one spare group, so a new group needs no table change
};

constexpr int32_t AUDIO_UNITY_LEVEL = 128;  // level of a group at gain 1.0
constexpr int32_t AUDIO_SPEED_ONE = 256;    // voice speed at the sound's own rate
constexpr float AUDIO_MAX_SPEED = 64.0f;    // speeds are clamped to 0 .. this (rate * speed stays in 32 bits)
constexpr float AUDIO_MAX_VOLUME = 16.0f;   // group volumes are clamped to 0 .. this

// One loaded sound: signed 16-bit samples interleaved by channel.
struct audio_buffer {
    int16_t* samples;  // owned by the module
    int32_t length;    // 16-bit values in samples: frames times channels
    int32_t rate;      // the sound's own sample rate in Hz
    int32_t channels;  // 1 or 2 in practice; with more, the last one goes right
};

// One playing voice (the music voice, or an effect in the voice pool).
struct audio_source {
    audio_buffer* buffer;         // the sound played; not owned
    std::atomic<int32_t>* level;  // the group's level, read anew for every frame
    int32_t speed;                // 1/256 units: 256 plays at the sound's own rate
    int32_t position;             // index in samples of the current frame's first value
    int32_t phase;                // resampling accumulator, in units of the output rate
};

// --- lifecycle ---
void audio_init();  // load the effects, open and start the 48 kHz s16 stereo device, start the music decode, print the format
void audio_end();  // stop and close the device, free every sound and the voice pool

// --- sound table (audio_init fills it from the fixed paths) ---
void audio_load_music(
    const char* path);    // decode an Ogg Vorbis file whole into entry 1; empty with one line on failure
void audio_wait_music();  // wait for audio_init's music decode (it runs on a worker thread)
void audio_load_effect(
    uint32_t sound,
    const char* path);  // WAV into entry 2 or 3, converted to s16; empty (silence) with one line when unreadable

// --- playback (game thread) ---
void audio_sfx_play(uint32_t volumer, uint32_t sound, float speed);  // new effect voice, mixed from the next callback
void audio_bgm_play(uint32_t sound, float speed);  // music from frame 0, then playing (still decoding: once ready)
void audio_bgm_pause();                            // music stops, position kept
void audio_bgm_resume();                           // music continues where it stopped
void audio_set_volumer(uint32_t volumer, float volume);  // group level = volume (0 .. AUDIO_MAX_VOLUME) * 128

// --- the mixer (audio thread) ---
void source_process_callback(void* userdata, uint8_t* stream, int len);  // SDL callback: mix len bytes into stream

// --- without a device: tests and tools drive the mixer on their own buffers ---
void audio_init_mixer(int32_t output_rate);  // voice pool and levels only; no device, no files
void audio_install_sound(uint32_t sound, const int16_t* samples, int32_t length, int32_t rate,
                         int32_t channels);       // copy hand-made samples into a table entry, replacing it
const audio_buffer* audio_sound(uint32_t sound);  // the table entry of a sound id
const audio_source* audio_bgm_source();           // the music voice
bool audio_bgm_is_playing();                      // the music flag
int32_t audio_volumer_level(uint32_t volumer);    // a group's current level
const objalloc* audio_sfx_pool();                 // the effect voices
uint32_t audio_sfx_count();                       // live effect voices
