// Audio mixer cost: one 1024-frame callback buffer (48 kHz s16 stereo, the
// device's size) with the music playing and 0, 8 or 64 effect voices on top,
// measured against the 21.3 ms that buffer lasts in real time.
#include "audio.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int32_t OUTPUT_RATE = 48000;
constexpr int32_t FRAMES = 1024;
constexpr int BYTES = FRAMES * 2 * (int)sizeof(int16_t);

// Hand-made sounds long enough that no voice ends inside a measurement:
// stereo music at the output rate, a mono effect at 44.1 kHz so every voice
// resamples.
std::vector<int16_t> tone(int32_t frames, int32_t channels, double hz, int32_t rate) {
    std::vector<int16_t> samples((size_t)frames * channels);
    for (int32_t i = 0; i < frames; i++) {
        const auto v = (int16_t)(8000 * std::sin(2 * M_PI * hz * i / rate));
        for (int32_t c = 0; c < channels; c++) samples[(size_t)i * channels + c] = v;
    }
    return samples;
}

void start_voices(uint32_t want) {
    // Speeds differ as the game's do, so the voices do not mix in lock step.
    for (uint32_t i = audio_sfx_count(); i < want; i++)
        audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL, 0.75f + 0.01f * (float)i);
}

void BM_MixBuffer(benchmark::State& state) {
    const auto voices = (uint32_t)state.range(0);
    audio_init_mixer(OUTPUT_RATE);
    const std::vector<int16_t> music = tone(OUTPUT_RATE * 60, 2, 220, OUTPUT_RATE);
    const std::vector<int16_t> effect = tone(44100 * 30, 1, 660, 44100);
    audio_install_sound(SOUND_MUSIC, music.data(), (int32_t)music.size(), OUTPUT_RATE, 2);
    audio_install_sound(SOUND_FIREBALL, effect.data(), (int32_t)effect.size(), 44100, 1);
    audio_bgm_play(SOUND_MUSIC, 1.0f);
    start_voices(voices);
    std::vector<uint8_t> stream(BYTES);
    int64_t loud = 0;
    for (auto _ : state) {
        source_process_callback(nullptr, stream.data(), BYTES);
        benchmark::DoNotOptimize(stream.data());
        benchmark::ClobberMemory();
        if (audio_sfx_count() < voices || !audio_bgm_is_playing()) {
            state.PauseTiming();  // a voice reached its end: put it back, untimed
            if (!audio_bgm_is_playing()) audio_bgm_play(SOUND_MUSIC, 1.0f);
            start_voices(voices);
            state.ResumeTiming();
        }
        loud += reinterpret_cast<const int16_t*>(stream.data())[FRAMES] != 0;
    }
    // Mostly non-zero output shows the music really was mixed.
    if (loud < (int64_t)state.iterations() / 2) state.SkipWithError("the mixer produced silence");
    audio_end();
    state.counters["voices"] = (double)voices;
}
BENCHMARK(BM_MixBuffer)->Arg(0)->Arg(8)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
