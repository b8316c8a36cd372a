// Mixing one 10 ms buffer (441 frames) with 16 voices at mixed playback rates
// plus the reverb of "Pieces": the audio side's whole cost per buffer. Real
// time allows 10 ms for it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "services/audio_mixer.h"
#include "services/audio_sound.h"

using namespace zbk;

namespace {

SoundRef noise_tone(int frames, int rate, double freq) {
  std::vector<float> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) s[static_cast<size_t>(i)] = 0.3f * static_cast<float>(std::sin(i * freq / rate));
  return AudioSound::from_samples(std::move(s), 1, rate);
}

void BM_Mix16VoicesWithReverb(benchmark::State& state) {
  AudioMixer mixer;
  mixer.set_reverb_wet("Pieces", 0.06);
  const char* buses[] = {"Pieces", "Dice", "UI", "Impact", "Effects"};
  const double rates[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 0.97, 1.03};
  std::vector<SoundRef> sounds = {noise_tone(44100 * 5, 44100, 2200), noise_tone(22050 * 5, 22050, 3100),
                                  noise_tone(48000 * 5, 48000, 1700)};
  std::vector<uint64_t> voices(16, 0);
  std::vector<float> out(2 * 441);
  for (auto _ : state) {
    for (size_t v = 0; v < voices.size(); ++v) {
      if (!mixer.is_playing(voices[v]))
        voices[v] = mixer.play(sounds[v % sounds.size()], buses[v % 5], rates[v % 8], 0.5);
    }
    mixer.render(out.data(), 441);
    mixer.pump();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 441);
}
BENCHMARK(BM_Mix16VoicesWithReverb)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
