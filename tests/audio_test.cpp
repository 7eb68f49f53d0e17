// Audio: the mixer driven on the test's own buffers with hand-made sounds
// (saturation, resampling, wrap-around, voice release, levels, music states),
// WAV loading and conversion, and the real device under the dummy and disk drivers.
#include "audio.hpp"
#include "util.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t OUTPUT_RATE = 48000;

struct frame {
    int16_t left, right;
    bool operator==(const frame& other) const { return left == other.left && right == other.right; }
};

// Runs the callback once on a buffer of frame_count frames, first filled with
// noise so that a missing clear shows.
std::vector<frame> mix(int frame_count) {
    std::vector<frame> out((size_t)frame_count, frame{0x5a5a, 0x5a5a});
    source_process_callback(nullptr, reinterpret_cast<uint8_t*>(out.data()), frame_count * (int)sizeof(frame));
    return out;
}

// A mono ramp 0, step, 2 step, ... so that an output value names the source frame.
std::vector<int16_t> ramp(int frame_count, int16_t step) {
    std::vector<int16_t> samples((size_t)frame_count);
    for (int i = 0; i < frame_count; i++) samples[(size_t)i] = (int16_t)(i * step);
    return samples;
}

std::vector<int16_t> constant(int frame_count, int channels, int16_t value) {
    return std::vector<int16_t>((size_t)(frame_count * channels), value);
}

void install(uint32_t sound, const std::vector<int16_t>& samples, int32_t rate, int32_t channels) {
    audio_install_sound(sound, samples.data(), (int32_t)samples.size(), rate, channels);
}

class Mixer : public ::testing::Test {
protected:
    void SetUp() override { audio_init_mixer(OUTPUT_RATE); }
    void TearDown() override { audio_end(); }
};

// --- mixing and saturation ---

TEST_F(Mixer, ClearsTheBufferWhenNothingPlays) {
    for (const frame& f : mix(64)) EXPECT_EQ(f, (frame{0, 0}));
}

TEST_F(Mixer, TwoLoudEffectsSaturateInsteadOfWrapping) {
    install(SOUND_FIREBALL, constant(16, 2, 30000), OUTPUT_RATE, 2);
    install(SOUND_FIREBALL_HIT, constant(16, 2, -30000), OUTPUT_RATE, 2);
    audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL, 1.0f);
    audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL, 1.0f);
    EXPECT_EQ(mix(8)[3], (frame{32767, 32767}));
    audio_end();
    audio_init_mixer(OUTPUT_RATE);
    install(SOUND_FIREBALL_HIT, constant(16, 2, -30000), OUTPUT_RATE, 2);
    audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL_HIT, 1.0f);
    audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL_HIT, 1.0f);
    EXPECT_EQ(mix(8)[3], (frame{-32768, -32768}));
}

// Music first, then effects newest first; each addition is clamped on its own,
// so +30000 (music), +30000 (newest effect, clamped) and -30000 give 2767.
TEST_F(Mixer, ClampFollowsEachVoiceInMixingOrder) {
    install(SOUND_MUSIC, constant(16, 1, 30000), OUTPUT_RATE, 1);
    install(SOUND_FIREBALL, constant(16, 1, -30000), OUTPUT_RATE, 1);
    install(SOUND_FIREBALL_HIT, constant(16, 1, 30000), OUTPUT_RATE, 1);
    audio_bgm_play(SOUND_MUSIC, 1.0f);
    audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL, 1.0f);      // older: mixed last
    audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL_HIT, 1.0f);  // newer: mixed right after the music
    EXPECT_EQ(mix(4)[1], (frame{32767 - 30000, 32767 - 30000}));
}

// --- channels ---

TEST_F(Mixer, MonoFeedsBothSidesAndStereoFeedsEachSide) {
    struct channel_case {
        int32_t channels;
        std::vector<int16_t> samples;  // two frames
        frame second_output;           // first source frame again (it plays twice)
        frame third_output;            // second source frame
    };
    const channel_case cases[] = {
        {1, {100, 200}, {100, 100}, {200, 200}},
        {2, {100, -100, 200, -200}, {100, -100}, {200, -200}},
        {3, {1, 2, 3, 4, 5, 6}, {1, 3}, {4, 6}},  // more channels: first left, last right
    };
    for (const channel_case& c : cases) {
        SCOPED_TRACE(c.channels);
        install(SOUND_FIREBALL, c.samples, OUTPUT_RATE, c.channels);
        audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL, 1.0f);
        std::vector<frame> out = mix(4);
        EXPECT_EQ(out[1], c.second_output);
        EXPECT_EQ(out[2], c.third_output);
        EXPECT_EQ(out[3], (frame{0, 0}));  // ended after its two frames
    }
}

// --- resampling ---

TEST_F(Mixer, NearestSampleResamplingRepeatsFramesByRate) {
    struct resample_case {
        int32_t rate;
        float speed;
        std::vector<int> source_frames;  // which source frame each output frame plays
    };
    const resample_case cases[] = {
        {48000, 1.0f, {0, 0, 1, 2, 3, 4, 5, 6}},  // equal rate: first frame twice, then one per frame
        {24000, 1.0f, {0, 0, 0, 1, 1, 2, 2, 3}},  // half rate: first three times, then each twice
        {48000, 0.5f, {0, 0, 0, 1, 1, 2, 2, 3}},  // half speed is the same step
        {12000, 4.0f, {0, 0, 1, 2, 3, 4, 5, 6}},  // rate times speed is what counts
    };
    constexpr int16_t STEP = 10;
    for (const resample_case& c : cases) {
        SCOPED_TRACE(c.rate);
        install(SOUND_FIREBALL, ramp(64, STEP), c.rate, 1);
        audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL, c.speed);
        std::vector<frame> out = mix((int)c.source_frames.size());
        std::vector<int> played;
        for (const frame& f : out) played.push_back(f.left / STEP);
        EXPECT_EQ(played, c.source_frames);
        audio_end();
        audio_init_mixer(OUTPUT_RATE);
    }
}

// Such a voice stays on its first frame for good, however long it plays (two
// seconds here: long enough for a negative step to run a 32-bit phase out of range).
TEST_F(Mixer, SpeedBelowOneStepNeverAdvancesNorReleases) {
    const float speeds[] = {1.0f / 512.0f, 0.0f, -1.0f / 512.0f, -1.0f, -4.0f};
    install(SOUND_FIREBALL, {500, 600, 700, 800}, OUTPUT_RATE, 1);
    for (float speed : speeds) {
        SCOPED_TRACE(speed);
        audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL, speed);
        for (int buffer = 0; buffer < 2 * OUTPUT_RATE / 1024; buffer++) mix(1024);
        std::vector<frame> out = mix(4);
        EXPECT_EQ(out[3], (frame{500, 500}));
        EXPECT_EQ(audio_sfx_count(), 1u);
        EXPECT_EQ(static_cast<const audio_source*>(objalloc_data(audio_sfx_pool(), objalloc_begin(audio_sfx_pool())))
                      ->position,
                  0);
        audio_end();
        audio_init_mixer(OUTPUT_RATE);
        install(SOUND_FIREBALL, {500, 600, 700, 800}, OUTPUT_RATE, 1);
    }
}

// --- music: wrap-around and the play, pause and resume positions ---

TEST_F(Mixer, MusicEndLeavesRestOfBufferSilentAndRestartsAtFrameZero) {
    constexpr int16_t STEP = 100;
    install(SOUND_MUSIC, ramp(10, STEP), OUTPUT_RATE, 1);
    audio_set_volumer(VOLUMER_MUSIC, 1.0f);
    audio_bgm_play(SOUND_MUSIC, 1.0f);
    // Ten frames take eleven output frames (the first plays twice).
    const std::vector<int> expected = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int buffer = 0; buffer < 2; buffer++) {
        SCOPED_TRACE(buffer);
        std::vector<frame> out = mix(32);
        for (size_t i = 0; i < out.size(); i++) {
            int16_t want = i < expected.size() ? (int16_t)(expected[i] * STEP) : 0;
            EXPECT_EQ(out[i], (frame{want, want})) << "frame " << i;
        }
        EXPECT_EQ(audio_bgm_source()->position, 0);
        EXPECT_EQ(audio_bgm_source()->phase, 0);
    }
    // A track that ends exactly with the buffer starts the next buffer at frame 0.
    mix((int)expected.size());
    EXPECT_EQ(audio_bgm_source()->position, 0);
    EXPECT_EQ(mix(3)[2], (frame{STEP, STEP}));
}

// The music entry fills after start-up (its decoder runs on a worker thread):
// a play request made before holds the entry, mixes nothing meanwhile and starts
// the track from its first frame in the callback after the entry fills.
TEST_F(Mixer, MusicPlayedBeforeItsSamplesArriveStartsFromFrameZeroOnceTheyDo) {
    install(SOUND_MUSIC, {}, OUTPUT_RATE, 1);
    audio_bgm_play(SOUND_MUSIC, 2.0f);
    for (int call = 0; call < 3; call++) EXPECT_EQ(mix(4)[0], (frame{0, 0}));
    install(SOUND_MUSIC, ramp(16, 10), OUTPUT_RATE, 1);
    std::vector<frame> out = mix(3);
    EXPECT_EQ(out[0], (frame{0, 0}));
    EXPECT_EQ(out[1], (frame{10, 10}));
    EXPECT_EQ(out[2], (frame{30, 30}));  // speed 2 from the first frame on
}

TEST_F(Mixer, EmptyMusicMixesNothing) {
    audio_install_sound(SOUND_MUSIC, nullptr, 0, OUTPUT_RATE, 2);
    audio_bgm_play(SOUND_MUSIC, 1.0f);
    for (const frame& f : mix(16)) EXPECT_EQ(f, (frame{0, 0}));
    EXPECT_EQ(audio_bgm_source()->position, 0);
}

TEST_F(Mixer, PauseKeepsPositionResumeContinuesAndPlayRestarts) {
    constexpr int16_t STEP = 3;
    install(SOUND_MUSIC, ramp(1000, STEP), OUTPUT_RATE, 1);
    EXPECT_FALSE(audio_bgm_is_playing());
    audio_bgm_play(SOUND_MUSIC, 1.0f);
    EXPECT_TRUE(audio_bgm_is_playing());
    mix(64);
    EXPECT_EQ(audio_bgm_source()->position, 63);  // 64 output frames, the first source frame twice

    audio_bgm_pause();
    EXPECT_FALSE(audio_bgm_is_playing());
    for (const frame& f : mix(64)) EXPECT_EQ(f, (frame{0, 0}));
    EXPECT_EQ(audio_bgm_source()->position, 63);

    audio_bgm_resume();
    EXPECT_EQ(mix(1)[0], (frame{63 * STEP, 63 * STEP}));

    audio_bgm_play(SOUND_MUSIC, 1.0f);
    std::vector<frame> out = mix(3);
    EXPECT_EQ(out[0], (frame{0, 0}));
    EXPECT_EQ(out[1], (frame{0, 0}));
    EXPECT_EQ(out[2], (frame{STEP, STEP}));
}

TEST_F(Mixer, ResumeBeforeAnyPlayIsSilent) {
    audio_bgm_resume();
    for (const frame& f : mix(8)) EXPECT_EQ(f, (frame{0, 0}));
}

// --- effect release ---

TEST_F(Mixer, EffectIsFreedInTheCallbackWhereItEndsAndItsHandleIsReused) {
    install(SOUND_FIREBALL, constant(10, 1, 1000), OUTPUT_RATE, 1);  // 11 output frames
    install(SOUND_FIREBALL_HIT, constant(100, 1, 1000), OUTPUT_RATE, 1);
    audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL_HIT, 1.0f);  // handle 1, longer than a buffer
    audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL, 1.0f);      // handle 2, ends with this buffer
    std::vector<frame> out = mix(11);
    EXPECT_EQ(out[10], (frame{2000, 2000}));
    EXPECT_EQ(audio_sfx_count(), 1u);
    EXPECT_EQ(objalloc_begin(audio_sfx_pool()), 1u);

    audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL, 1.0f);
    EXPECT_EQ(objalloc_begin(audio_sfx_pool()), 2u);  // the freed handle, clean already done

    mix(128);
    EXPECT_EQ(audio_sfx_count(), 0u);
}

// --- levels ---

// Gains and speeds from anywhere (a settings file, a script) are clamped to
// what the mixer can hold: NaN and negative values are silence or a still
// voice, not an undefined cast; a speed far past 174x no longer overflows the
// mixer's rate * speed.
TEST_F(Mixer, VolumesAndSpeedsOutOfRangeAreClamped) {
    const struct {
        float value;
        int32_t level, speed;
    } cases[] = {
        {NAN, 0, 0},
        {-2.0f, 0, 0},
        {0.5f, 64, 128},
        {1e9f, (int32_t)(AUDIO_MAX_VOLUME * AUDIO_UNITY_LEVEL), (int32_t)(AUDIO_MAX_SPEED * AUDIO_SPEED_ONE)},
        {INFINITY, (int32_t)(AUDIO_MAX_VOLUME * AUDIO_UNITY_LEVEL), (int32_t)(AUDIO_MAX_SPEED * AUDIO_SPEED_ONE)},
    };
    install(SOUND_MUSIC, constant(100000, 1, 1000), OUTPUT_RATE, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        audio_set_volumer(VOLUMER_MUSIC, c.value);
        EXPECT_EQ(audio_volumer_level(VOLUMER_MUSIC), c.level);
        audio_bgm_play(SOUND_MUSIC, c.value);
        EXPECT_EQ(audio_bgm_source()->speed, c.speed);
        mix(8);  // the mixer's step from rate and speed, at the largest speed too
    }
    // The largest speed moves the voice forward by about 64 frames a frame: no
    // wrap of rate * speed to a negative step.
    audio_set_volumer(VOLUMER_MUSIC, 1.0f);
    audio_bgm_play(SOUND_MUSIC, 1e9f);
    mix(8);
    EXPECT_GE(audio_bgm_source()->position, 8 * 64 - 1);
    EXPECT_LE(audio_bgm_source()->position, 8 * 64);
}

TEST_F(Mixer, VolumerChangeReachesPlayingEffectsFromTheNextFrame) {
    install(SOUND_MUSIC, constant(1000, 1, 1000), OUTPUT_RATE, 1);
    install(SOUND_FIREBALL, constant(1000, 2, -1001), OUTPUT_RATE, 2);
    audio_bgm_play(SOUND_MUSIC, 1.0f);
    mix(8);
    audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL, 1.0f);
    EXPECT_EQ(mix(8)[4], (frame{1000 - 1001, 1000 - 1001}));

    audio_set_volumer(VOLUMER_SFX, 0.5f);
    EXPECT_EQ(audio_volumer_level(VOLUMER_SFX), 64);
    EXPECT_EQ(audio_volumer_level(VOLUMER_MUSIC), 128);
    // (-1001 * 64) >> 7 rounds toward minus infinity: -501; the music keeps its level.
    EXPECT_EQ(mix(8)[0], (frame{1000 - 501, 1000 - 501}));

    audio_set_volumer(VOLUMER_MUSIC, 0.0f);
    EXPECT_EQ(mix(8)[0], (frame{-501, -501}));
}

// --- the mixer against a frame-at-a-time model ---

// The mixing rules written the plainest way: one frame of one voice at a time,
// clamp after every addition, level read per frame, nearest-sample stepping.
// The mixer's faster passes must give the same output bit for bit.
struct model_voice {
    const std::vector<int16_t>* samples;
    int32_t rate, channels, speed, position, phase;
    const int32_t* level;
};

bool model_mix_voice(model_voice* v, int16_t* out, int frame_count, int32_t output_rate) {
    const int32_t length = (int32_t)v->samples->size();
    for (int f = 0; f < frame_count && v->position < length; f++) {
        int32_t left = (*v->samples)[(size_t)v->position];
        int32_t right = (*v->samples)[(size_t)(v->position + v->channels - 1)];
        out[2 * f] = (int16_t)std::clamp(out[2 * f] + ((left * *v->level) >> 7), -32768, 32767);
        out[2 * f + 1] = (int16_t)std::clamp(out[2 * f + 1] + ((right * *v->level) >> 7), -32768, 32767);
        int32_t step = (v->rate * v->speed) >> 8;
        if (step <= 0) continue;
        v->phase += step;
        while (v->phase > output_rate) {
            v->phase -= output_rate;
            v->position += v->channels;
        }
    }
    return v->position >= length;
}

TEST(MixerModel, MatchesTheFrameAtATimeRulesBitForBit) {
    struct sound_case {
        uint32_t sound;
        int32_t rate, channels, frames;
    };
    // Loud noise so that voices saturate; odd lengths so voices end mid-buffer.
    const sound_case sounds[] = {
        {SOUND_MUSIC, 22050, 2, 3001},
        {SOUND_FIREBALL, 48000, 1, 2500},
        {SOUND_FIREBALL_HIT, 11025, 3, 1777},
    };
    // Output rates with and without a voice at the output rate, and around the
    // highest the mixer's direct pass takes; speeds that stand still, go
    // backwards, step below, at and above one frame per frame.
    for (int32_t output_rate : {48000, 44100, 96000, 192000}) {
        audio_init_mixer(output_rate);
        std::vector<int16_t> data[SOUND_COUNT];
        uint32_t seed = 12345;
        auto noise = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // Every eighth value the most negative one, the sample whose
            // product with a level of -128 leaves 16 bits.
            return (seed >> 13 & 7) == 0 ? (int16_t)-32768 : (int16_t)(seed >> 16);
        };
        for (const sound_case& c : sounds) {
            data[c.sound].resize((size_t)c.frames * c.channels);
            for (int16_t& v : data[c.sound]) v = noise();
            install(c.sound, data[c.sound], c.rate, c.channels);
        }
        int32_t levels[VOLUMER_COUNT] = {0, 128, 128, 0};
        const float speeds[] = {1.0f, 0.5f, 2.3f, 0.0f, -1.0f, 4.1f, 1.0f, 0.9f, 1.7f};
        std::vector<model_voice> model;  // effects in mixing order: newest first
        for (int i = 0; i < 24; i++) {
            const sound_case& c = sounds[i % 3];
            float speed = speeds[i % 9];
            audio_sfx_play(VOLUMER_SFX, c.sound, speed);
            model.insert(model.begin(), model_voice{&data[c.sound], c.rate, c.channels, (int32_t)(speed * 256.0f), 0, 0,
                                                    &levels[VOLUMER_SFX]});
        }
        audio_bgm_play(SOUND_MUSIC, 1.3f);
        model_voice music{&data[SOUND_MUSIC], 22050, 2, (int32_t)(1.3f * 256.0f), 0, 0, &levels[VOLUMER_MUSIC]};
        // Levels cover silence, halving, unity, above unity and negative, down
        // to -127 and -128 (the first level whose products need 32 bits).
        const float volumes[][2] = {{1.0f, 1.0f},
                                    {0.5f, 1.56f},
                                    {0.0f, -0.4f},
                                    {1.0f, 0.8f},
                                    {2.0f, 1.0f},
                                    {-1.0f, -1.0f},
                                    {-0.9921875f, -0.9921875f}};
        constexpr int VOLUME_ROWS = (int)(sizeof volumes / sizeof volumes[0]);
        // Buffer sizes below, at and above the mixer's block size.
        const int frame_counts[] = {1024, 700, 1500, 1, 4096};
        for (int call = 0; call < 2 * VOLUME_ROWS; call++) {
            audio_set_volumer(VOLUMER_MUSIC, volumes[call % VOLUME_ROWS][0]);
            audio_set_volumer(VOLUMER_SFX, volumes[call % VOLUME_ROWS][1]);
            levels[VOLUMER_MUSIC] = audio_volumer_level(VOLUMER_MUSIC);
            levels[VOLUMER_SFX] = audio_volumer_level(VOLUMER_SFX);
            int frame_count = frame_counts[call % 5];
            std::vector<int16_t> expected((size_t)frame_count * 2, 0);
            if (model_mix_voice(&music, expected.data(), frame_count, output_rate)) music.position = music.phase = 0;
            for (size_t i = 0; i < model.size();) {
                if (model_mix_voice(&model[i], expected.data(), frame_count, output_rate))
                    model.erase(model.begin() + (long)i);
                else
                    i++;
            }
            std::vector<frame> got = mix(frame_count);
            ASSERT_EQ(0, memcmp(got.data(), expected.data(), expected.size() * sizeof(int16_t)))
                << "output rate " << output_rate << ", call " << call;
            ASSERT_EQ(audio_sfx_count(), (uint32_t)model.size()) << "call " << call;
        }
        audio_end();
    }
}

// --- WAV loading ---

// Writes a PCM or IEEE-float WAV with the given header fields and data bytes.
std::string write_wav(const std::string& name, uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                      const std::vector<uint8_t>& data) {
    // The process id keeps concurrent test runs of other checkouts apart.
    std::string path = ::testing::TempDir() + "tilecast-" + std::to_string(getpid()) + "-" + name;
    FILE* f = fopen(path.c_str(), "wb");
    auto u32 = [f](uint32_t v) { fwrite(&v, 4, 1, f); };
    auto u16 = [f](uint16_t v) { fwrite(&v, 2, 1, f); };
    uint16_t block = (uint16_t)(channels * bits / 8);
    fwrite("RIFF", 1, 4, f);
    u32(36 + (uint32_t)data.size());
    fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(tag);
    u16(channels);
    u32(rate);
    u32(rate * block);
    u16(block);
    u16(bits);
    fwrite("data", 1, 4, f);
    u32((uint32_t)data.size());
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    return path;
}

template <typename T>
std::vector<uint8_t> bytes_of(const std::vector<T>& values) {
    std::vector<uint8_t> out(values.size() * sizeof(T));
    memcpy(out.data(), values.data(), out.size());
    return out;
}

TEST_F(Mixer, WavInAnySampleFormatLoadsAsSigned16KeepingRateAndChannels) {
    constexpr uint16_t WAVE_PCM = 1;
    constexpr uint16_t WAVE_FLOAT = 3;
    struct wav_case {
        const char* name;
        uint16_t tag, channels, bits;
        uint32_t rate;
        std::vector<uint8_t> data;
        std::vector<int16_t> expected;
    };
    const wav_case cases[] = {
        {"s16.wav",
         WAVE_PCM,
         2,
         16,
         22050,
         bytes_of(std::vector<int16_t>{1234, -1234, 32767, -32768}),
         {1234, -1234, 32767, -32768}},
        {"u8.wav", WAVE_PCM, 1, 8, 11025, {0x80, 0xc0, 0x40}, {0, 16384, -16384}},
        {"f32.wav",
         WAVE_FLOAT,
         2,
         32,
         44100,
         bytes_of(std::vector<float>{0.0f, 0.5f, -0.5f, 0.25f}),
         {0, 16384, -16384, 8192}},
    };
    for (const wav_case& c : cases) {
        SCOPED_TRACE(c.name);
        audio_load_effect(SOUND_FIREBALL, write_wav(c.name, c.tag, c.channels, c.rate, c.bits, c.data).c_str());
        const audio_buffer* sound = audio_sound(SOUND_FIREBALL);
        EXPECT_EQ(sound->rate, (int32_t)c.rate);
        EXPECT_EQ(sound->channels, c.channels);
        ASSERT_EQ(sound->length, (int32_t)c.expected.size());
        for (size_t i = 0; i < c.expected.size(); i++) EXPECT_NEAR(sound->samples[i], c.expected[i], 1) << i;
    }
}

// One bad sound must not end the game: it plays as silence after one line
// naming the file, and the sound loaded before it is released, not kept.
TEST_F(Mixer, UnreadableWavPlaysAsSilenceAfterOneLine) {
    const std::string garbage = testing::TempDir() + "tilecast-" + std::to_string(getpid()) + "-garbage.wav";
    FILE* f = fopen(garbage.c_str(), "wb");
    fputs("RIFF\x10\0\0\0WAVEnot a chunk at all", f);
    fclose(f);
    for (const std::string& path : {std::string("sounds/sfx/no-such-sound.wav"), garbage}) {
        SCOPED_TRACE(path);
        audio_load_effect(SOUND_FIREBALL, "sounds/sfx/fireball.wav");
        ASSERT_GT(audio_sound(SOUND_FIREBALL)->length, 0);
        testing::internal::CaptureStdout();
        audio_load_effect(SOUND_FIREBALL, path.c_str());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("cannot load file: " + path + " (", 0), 0u) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_EQ(audio_sound(SOUND_FIREBALL)->length, 0);
        EXPECT_EQ(audio_sound(SOUND_FIREBALL)->samples, nullptr);
        audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL, 1.0f);
        for (const frame& mixed : mix(64)) EXPECT_EQ(mixed, (frame{0, 0}));
    }
    unlink(garbage.c_str());
}

TEST_F(Mixer, UnreadableMusicLeavesAnEmptyEntryAfterOneLine) {
    testing::internal::CaptureStdout();
    audio_load_music("sounds/bgm/no-such-track.ogg");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "cannot load music: sounds/bgm/no-such-track.ogg; the music stays silent\n");
    EXPECT_EQ(audio_sound(SOUND_MUSIC)->length, 0);
    EXPECT_EQ(audio_sound(SOUND_MUSIC)->samples, nullptr);
}

// --- the real device ---

class AudioDevice : public ::testing::Test {
protected:
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

    static std::string init_capturing_output() {
        ::testing::internal::CaptureStdout();
        audio_init();
        fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    // Starts the module on a device that must open.
    static void init_on_device() {
        std::string printed = init_capturing_output();
        EXPECT_EQ(printed.find("cannot open audio device"), std::string::npos) << printed;
    }

    static bool wait_until_no_effects(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (audio_sfx_count() != 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            SDL_Delay(5);
        }
        return true;
    }
};

TEST_F(AudioDevice, StartsWithTheGameSoundsAndPrintsTheSpec) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    std::string printed = init_capturing_output();
    // Only the buffer size may differ from what was asked for.
    const std::string head =
        "Audio Initialized!\nAudio frequency: 48000\nAudio format: 32784\nAudio channels: 2\nAudio samples: ";
    ASSERT_EQ(printed.rfind(head, 0), 0u) << printed;
    std::string samples = printed.substr(head.size());
    ASSERT_GE(samples.size(), 2u) << printed;
    EXPECT_EQ(samples.back(), '\n') << printed;
    samples.pop_back();
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](char c) { return c >= '0' && c <= '9'; })) << printed;

    audio_wait_music();  // decoded beside the start-up
    const audio_buffer* music = audio_sound(SOUND_MUSIC);
    EXPECT_EQ(music->rate, 48000);
    EXPECT_EQ(music->channels, 2);
    EXPECT_GE(music->length, 30 * 48000 * 2);
    EXPECT_LE(music->length, 90 * 48000 * 2);
    for (uint32_t sound : {SOUND_FIREBALL, SOUND_FIREBALL_HIT}) {
        const audio_buffer* effect = audio_sound(sound);
        EXPECT_EQ(effect->rate, 48000);
        EXPECT_GT(effect->length, 4800);  // at least a tenth of a second
        EXPECT_LT(effect->length, 48000 * 2);
    }
    EXPECT_EQ(audio_volumer_level(VOLUMER_MUSIC), 128);
    EXPECT_EQ(audio_volumer_level(VOLUMER_SFX), 128);
    EXPECT_FALSE(audio_bgm_is_playing());
    audio_end();
}

TEST_F(AudioDevice, DeviceThatCannotOpenRunsSilent) {
    // Without the audio subsystem no device can open.
    std::string printed = init_capturing_output();
    // One diagnostic line, then the start-up lines with the format asked for.
    const std::string tail =
        "\nAudio Initialized!\nAudio frequency: 48000\nAudio format: 32784\nAudio channels: 2\nAudio samples: 1024\n";
    EXPECT_EQ(printed.rfind("cannot open audio device: ", 0), 0u) << printed;
    ASSERT_GT(printed.size(), tail.size()) << printed;
    EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 6) << printed;
    audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL, 1.0f);
    audio_bgm_play(SOUND_MUSIC, 1.0f);
    EXPECT_EQ(audio_sfx_count(), 0u);
    audio_end();
}

// The game thread plays effects and changes levels and music while the audio
// thread mixes; run under ThreadSanitizer by `make test-tsan`.
TEST_F(AudioDevice, PlaysEffectsFromTheGameThreadWhileTheDeviceRuns) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    init_on_device();
    audio_bgm_play(SOUND_MUSIC, 1.0f);
    for (int i = 0; i < 200; i++) {
        audio_sfx_play(VOLUMER_SFX, i % 2 ? SOUND_FIREBALL : SOUND_FIREBALL_HIT, 1.0f);
        audio_set_volumer(VOLUMER_SFX, (float)(i % 4) * 0.25f);
        if (i % 50 == 10) audio_bgm_pause();
        if (i % 50 == 20) audio_bgm_resume();
        if (i % 50 == 40) audio_bgm_play(SOUND_MUSIC, 1.0f);
        SDL_Delay(1);
    }
    // Every effect ends within a second of its start, freed by the callback.
    EXPECT_TRUE(wait_until_no_effects(std::chrono::seconds(10)));
    audio_end();
}

// The disk driver writes what the callback mixed to a file: the fireball must
// be in it sample for sample (level 128 is unity, no music playing).
TEST_F(AudioDevice, DiskDriverOutputHoldsTheFireballSound) {
    std::string path = ::testing::TempDir() + "tilecast-" + std::to_string(getpid()) + "-audio-disk.raw";
    remove(path.c_str());
    const char* old_driver = getenv("SDL_AUDIODRIVER");
    std::string saved_driver = old_driver ? old_driver : "";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
    init_on_device();

    const audio_buffer* fireball = audio_sound(SOUND_FIREBALL);
    std::vector<int16_t> source(fireball->samples, fireball->samples + fireball->length);
    int32_t channels = fireball->channels;
    audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL, 1.0f);
    EXPECT_TRUE(wait_until_no_effects(std::chrono::seconds(10)));
    SDL_Delay(50);
    audio_end();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (old_driver) {
        setenv("SDL_AUDIODRIVER", saved_driver.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
    unsetenv("SDL_DISKAUDIOFILE");

    int32_t byte_count = 0;
    void* written = read_file(path.c_str(), &byte_count);
    ASSERT_NE(written, nullptr);
    std::vector<int16_t> output((size_t)byte_count / 2);
    memcpy(output.data(), written, output.size() * 2);
    free(written);

    // The whole sound after its doubled first frame, as output frames.
    std::vector<int16_t> expected;
    for (size_t i = (size_t)channels; i < source.size(); i += (size_t)channels) {
        expected.push_back(source[i]);
        expected.push_back(source[i + (size_t)channels - 1]);
    }
    auto found = std::search(output.begin(), output.end(), expected.begin(), expected.end());
    ASSERT_NE(found, output.end()) << "fireball not found in " << output.size() / 2 << " written frames";
    EXPECT_EQ((found - output.begin()) % 2, 0);  // on a frame boundary
    remove(path.c_str());
}

}  // namespace
