/*
 * Synthesises the demo's effects, car engine layers and music, and has an external program speak
 * the voice lines; all of it is handed to a DemoOutput. A synthesised sound is a vector of floats
 * at kRate that passes by value through a chain of small steps: a source such as Tone or NoiseOf,
 * filters and envelopes, Mix or Concat, often Fade or Loop, and at the end Pcm. Pcm scales to the
 * loudest sample, so levels inside a chain matter only relative to one another. Speech skips this
 * chain and keeps the samples, channels and rate the program wrote.
 */
#include "mkdemo/sounds.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "writers/write_wav.h"

// POSIX leaves this declaration to the program; posix_spawn needs it to pass the environment on.
extern char** environ;

namespace mkdemo {
namespace {

constexpr int kRate = 22050;
constexpr float kTwoPi = 6.28318530718f;

using Samples = std::vector<float>;

// Fixed-seed noise: the same bytes on every machine.
class Noise {
 public:
  // The multiplication spreads neighbouring seeds such as 30, 31 and 32 far apart, so similar
  // seeds do not start with similar states.
  explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  float Next() {
    // A linear congruential step; unsigned overflow wraps modulo 2^32 by the rules of the
    // language, which keeps the sequence the same everywhere.
    state_ = state_ * 1664525u + 1013904223u;
    // Drops the low 8 bits, the weakest of such a generator. The 24 left fit a float exactly: 0
    // gives -1, 2^23 gives 0 and the largest value stays just below 1.
    return float(state_ >> 8) / float(1u << 23) - 1.0f;
  }

 private:
  std::uint32_t state_;
};

// Rounds down: 0.25 seconds is 5512 frames, not 5512.5. Lengths that must match should come from
// the same call.
int Frames(float seconds) { return int(seconds * kRate); }

// A tone whose frequency follows f(t), with the phase carried so sweeps stay smooth.
Samples Sweep(float seconds, const std::function<float(float)>& frequency, float (*shape)(float)) {
  Samples s(Frames(seconds));
  float phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i] = shape(phase);
    // The phase counts cycles, not radians, so each sample adds frequency / kRate.
    phase += frequency(float(i) / kRate) / kRate;
    // Wrapping keeps the phase within one cycle, the range Square, Saw and Triangle are written
    // for, and stops float precision from fading in long sounds.
    phase -= std::floor(phase);
  }
  return s;
}

float Sine(float phase) { return std::sin(kTwoPi * phase); }
// Swings to 0.6 instead of 1. This shows only in a mix with other sources, as Pcm evens out the
// level of a lone tone.
float Square(float phase) { return phase < 0.5f ? 0.6f : -0.6f; }
float Saw(float phase) { return 2.0f * phase - 1.0f; }
float Triangle(float phase) { return phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase; }

// A sine starts at zero but Saw and Triangle start at -1, so those need an envelope, Fade or Loop
// to avoid a click.
Samples Tone(float seconds, float hz, float (*shape)(float) = Sine) {
  return Sweep(
      seconds, [hz](float) { return hz; }, shape);
}

Samples NoiseOf(float seconds, std::uint32_t seed) {
  Noise n(seed);
  Samples s(Frames(seconds));
  for (float& v : s) v = n.Next();
  return s;
}

// One-pole low pass; cutoff in Hz.
Samples LowPass(Samples s, float cutoff) {
  // The share of the distance to the input covered per sample: a cutoff of 400 Hz gives about
  // 0.108. The filter starts from rest at 0.
  const float a = 1.0f - std::exp(-kTwoPi * cutoff / kRate);
  float y = 0;
  for (float& v : s) v = y += a * (v - y);
  return s;
}

Samples HighPass(const Samples& s, float cutoff) {
  // What the low pass removes is the high part, so the slope is just as gentle and much of the
  // sound near the cutoff remains.
  Samples low = LowPass(s, cutoff);
  Samples out(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = s[i] - low[i];
  return out;
}

// Attack in seconds, then an exponential decay with the given time constant.
Samples Decay(Samples s, float attack, float tau) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = float(i) / kRate;
    // Both branches meet at 1 when t reaches attack. An attack of 0 goes straight to the decay and
    // never divides by zero.
    s[i] *= (t < attack ? t / attack : std::exp(-(t - attack) / tau));
  }
  return s;
}

// Short fades at both ends so a one-shot starts and stops without a click.
Samples Fade(Samples s, float seconds = 0.005f) {
  // Half the length is the limit so the two ramps cannot overlap in very short sounds; an empty
  // one passes through untouched.
  const std::size_t n = std::min(s.size() / 2, std::size_t(Frames(seconds)));
  for (std::size_t i = 0; i < n; ++i) {
    const float g = float(i) / float(n);
    s[i] *= g;
    s[s.size() - 1 - i] *= g;
  }
  return s;
}

// The result is as long as the longest part, and shorter parts are followed by silence. The sum
// may exceed 1, which Pcm scales back later.
Samples Mix(std::initializer_list<std::pair<float, Samples>> parts) {
  std::size_t n = 0;
  for (const auto& p : parts) n = std::max(n, p.second.size());
  Samples out(n, 0.0f);
  for (const auto& p : parts)
    for (std::size_t i = 0; i < p.second.size(); ++i) out[i] += p.first * p.second[i];
  return out;
}

// Parts are joined without any blending, so each should bring its own fades.
Samples Concat(std::initializer_list<Samples> parts) {
  Samples out;
  for (const Samples& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A loop: the last quarter second is blended into the start, so the end runs
// into the beginning without a step.
Samples Loop(Samples s) {
  // The result is shorter than the input by the blend, which is why callers ask for 0.25 seconds
  // extra: 1.25 seconds in, 1 second out. Inputs under a second blend only a quarter of their
  // length.
  const std::size_t blend = std::min(s.size() / 4, std::size_t(Frames(0.25f)));
  const std::size_t n = s.size() - blend;
  for (std::size_t i = 0; i < blend; ++i) {
    const float g = float(i) / float(blend);
    // At i = 0 this is exactly s[n], the sample that followed the new last one, so the jump back
    // is seamless; by the end of the blend the original start has taken over.
    s[i] = s[i] * g + s[n + i] * (1.0f - g);
  }
  s.resize(n);
  return s;
}

// Scaled so the loudest sample sits at `peak` of full scale.
std::vector<std::int16_t> Pcm(const Samples& s, float peak = 0.8f) {
  // The small floor avoids dividing by zero when the sound is silent or empty.
  float top = 1e-6f;
  for (float v : s) top = std::max(top, std::fabs(v));
  std::vector<std::int16_t> out(s.size());
  // peak must not exceed 1, or the value leaves the 16-bit range; 0.8 puts the loudest sample at
  // 26214.
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = std::int16_t(std::lround(s[i] / top * peak * 32767.0f));
  return out;
}

// Effects are mono. The name becomes the path inside Sound.lib, so it has to match what the sound
// is asked for by.
void AddEffect(DemoOutput& out, const std::string& name, const Samples& s, float peak = 0.8f,
               writers::WavData data = writers::WavData::kPcm16) {
  out.AddPacked("Sound\\Sound.lib", "Sound\\" + name + ".wav",
                writers::wav_bytes(Pcm(s, peak), 1, kRate, data));
}

// The decay has fallen only to about 13 percent when the beep ends, so Fade is needed to close it
// without a click.
Samples Beep(float seconds, float hz) { return Fade(Decay(Tone(seconds, hz), 0.003f, seconds * 0.5f)); }

Samples Knock(float hz, float seconds, std::uint32_t seed) {
  // A pitched body with a burst of dull noise on top; the noise dies twice as fast, leaving the
  // tone to ring on.
  return Fade(Mix({{1.0f, Decay(Tone(seconds, hz), 0.001f, seconds * 0.2f)},
                   {0.6f, Decay(LowPass(NoiseOf(seconds, seed), 2500), 0.001f, seconds * 0.1f)}}));
}

// Inharmonic partials ringing down: metal, glass, bells.
Samples Ring(float seconds, float base, std::initializer_list<float> ratios, float tau) {
  Samples out(Frames(seconds), 0.0f);
  float weight = 1.0f;
  for (float r : ratios) {
    // Higher partials die sooner, as in struck metal: with tau 0.15 the ratio 1 gets 0.225 seconds
    // and the ratio 5.4 about 0.042. Each partial has the length of out, so the sum below needs no
    // bounds check.
    Samples p = Decay(Tone(seconds, base * r), 0.001f, tau / r * 1.5f);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] += weight * p[i];
    weight *= 0.7f;
  }
  return Fade(out);
}

// An engine loop: harmonics of the firing frequency with a wobble, plus rumble.
Samples Engine(float hz, float seconds, std::uint32_t seed, float brightness) {
  Samples tone = Sweep(
      seconds + 0.25f, [hz](float t) { return hz * (1.0f + 0.03f * std::sin(kTwoPi * 3.0f * t)); }, Saw);
  // brightness is the cutoff as a multiple of the pitch: 55 Hz at 6 keeps the harmonics up to
  // about 330 Hz.
  tone = LowPass(tone, hz * brightness);
  return Loop(Mix({{1.0f, tone}, {0.35f, LowPass(NoiseOf(seconds + 0.25f, seed), hz * 2.0f)}}));
}

Samples Wind(float seconds, std::uint32_t seed, float cutoff) {
  Samples n = LowPass(NoiseOf(seconds + 0.25f, seed), cutoff);
  // Swells between 0.4 and 1 every two seconds, so a loop of 4 seconds holds two whole swells and
  // the seam falls at equal loudness.
  for (std::size_t i = 0; i < n.size(); ++i) n[i] *= 0.7f + 0.3f * std::sin(kTwoPi * 0.5f * float(i) / kRate);
  return Loop(n);
}

// A fire: a low roar with crackles scattered over it, as a loop.
Samples Fire(float seconds, std::uint32_t seed) {
  Samples s = LowPass(NoiseOf(seconds + 0.25f, seed), 400);
  Noise pick(seed + 1);
  // Room for one whole crackle is kept at the end, so s[at + i] stays inside the buffer even for
  // the latest start.
  const std::size_t room = s.size() - std::size_t(Frames(0.02f));
  // About 14 crackles a second, 42 for a fire of 3 seconds. pick sets their place and a gain
  // between 1 and 5, and each has its own noise seed so no two sound alike.
  for (int k = 0; k < int(seconds * 14.0f); ++k) {
    const std::size_t at = std::size_t((pick.Next() * 0.5f + 0.5f) * float(room));
    const float gain = 3.0f + 2.0f * pick.Next();
    const Samples crack =
        Decay(HighPass(NoiseOf(0.02f, seed + 10 + std::uint32_t(k)), 1800), 0.0005f, 0.004f);
    for (std::size_t i = 0; i < crack.size(); ++i) s[at + i] += gain * crack[i];
  }
  return Loop(s);
}

void AddCarLayers(DemoOutput& out, const std::string& group, float pitch, std::uint32_t seed) {
  struct Layer {
    const char* suffix;
    float hz;
    float noise;
  };
  // Left and right are separate mono files a few hertz apart, which gives the pair width when both
  // play.
  const Layer layers[] = {{"_turbine_l", 1800, 0.2f}, {"_turbine_r", 1850, 0.2f}, {"_fan_l", 420, 0.6f},
                          {"_fan_r", 440, 0.6f},      {"_jet_reso_l", 140, 0.3f}, {"_jet_reso_r", 146, 0.3f},
                          {"_roaring", 70, 0.9f}};
  for (const Layer& l : layers) {
    const float hz = l.hz * pitch;
    // At 0.75 seconds Loop blends a quarter of the length, so each layer lasts about 0.56 seconds.
    // seed++ gives each layer its own noise.
    Samples outside = Loop(Mix({{1.0f, Tone(0.75f, hz, Triangle)},
                                {0.5f, Tone(0.75f, hz * 2.0f)},
                                {l.noise, LowPass(NoiseOf(0.75f, seed++), hz * 3.0f)}}));
    // Heard from inside the car the layer is duller.
    Samples inside = LowPass(outside, hz * 1.5f);
    out.AddPacked("Sound\\Sound.lib", "Sound\\cars\\" + group + l.suffix + ".wav",
                  writers::wav_bytes(Pcm(outside, 0.7f), 1, kRate));
    // The prefix i marks the inside version, derived from the same samples so the two match in
    // pitch and length.
    out.AddPacked("Sound\\Sound.lib", "Sound\\cars\\i" + group + l.suffix + ".wav",
                  writers::wav_bytes(Pcm(inside, 0.7f), 1, kRate));
  }
}

// The number is the key in Speech.ini and name its value; name is also the file name shared by
// both languages.
struct SpeechLine {
  int number;
  const char* name;
  const char* english;
  const char* german;
};

// The numbers the missions, the HUD and the cops speak.
constexpr SpeechLine kSpeech[] = {
    {1220, "rival_overtaken", "See you at the finish.", "Wir sehen uns im Ziel."},
    {1221, "rival_overtakes", "Not so fast!", "Nicht so schnell!"},
    {1222, "rival_bump", "Watch it!", "Pass doch auf!"},
    {600, "race_ready", "Get ready.", "Macht euch bereit."},
    {601, "count_three", "Three.", "Drei."},
    {602, "count_two", "Two.", "Zwei."},
    {603, "count_one", "One. Go!", "Eins. Los!"},
    {604, "garage_full", "No room for another car.", "Kein Platz mehr in der Garage."},
    {605, "turbo_empty", "Turbo empty.", "Turbo leer."},
    {606, "turbo_low", "Turbo low.", "Turbo fast leer."},
    {607, "shield_off", "Shield off.", "Schild aus."},
    {608, "shield_ending", "Shield running out.", "Schild läuft ab."},
    {609, "heavy_damage", "Heavy damage!", "Schwerer Schaden!"},
    {610, "nearly_wrecked", "Your car is almost wrecked.", "Dein Wagen ist fast hinüber."},
    {612, "last_lap", "Last lap.", "Letzte Runde."},
    {613, "laps_two", "Two laps to go.", "Noch zwei Runden."},
    {614, "laps_three", "Three laps to go.", "Noch drei Runden."},
    {615, "laps_four", "Four laps to go.", "Noch vier Runden."},
    {616, "laps_five", "Five laps to go.", "Noch fünf Runden."},
    {617, "final_lap", "Final lap.", "Letzte Runde."},
    {618, "wrong_way", "Wrong way!", "Falsche Richtung!"},
    {619, "escape_cops", "Shake off the cops.", "Häng die Polizei ab."},
    {620, "gate_taken", "Gate.", "Tor."},
    {621, "missed_gate", "You missed a gate.", "Tor verpasst."},
    {623, "deliver_goods", "Deliver the goods.", "Liefere die Ware ab."},
    {8279, "cop_pull_over", "Pull over!", "Rechts ranfahren!"},
    {8280, "cop_stop", "Stop the vehicle!", "Halten Sie an!"},
    {8281, "cop_police", "Police! Stop right there!", "Polizei! Stehen bleiben!"},
};

// espeak-ng speaks the text into a file; no shell, so the text is one argument.
bool Speak(const std::string& program, const char* voice, const std::string& text, const std::string& file,
           std::string* error) {
  // argv below only points into these strings, so they must live until posix_spawn returns. The
  // list ends with a null pointer, as exec requires.
  const std::string args[] = {program, "-v", voice, "-s", "165", "-w", file, text};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // program is used as a path and is not looked up in PATH. The call returns an error number
  // instead of setting errno.
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    *error = "cannot start " + program;
    return false;
  }
  int status = 0;
  // Waiting reaps the child and ensures the file is finished before it is read. Death by a signal
  // and a non-zero exit code both count as failure.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = program + " failed on \"" + text + "\"";
    return false;
  }
  return true;
}

// A few bars of a chord progression: pad, bass and a ticking hat, in stereo.
std::vector<std::int16_t> MusicTrack(std::initializer_list<float> roots, float bpm, std::uint32_t seed) {
  // A chord lasts four beats, so at 120 bpm it takes 2 seconds and four roots make a track of 8.
  const float beat = 60.0f / bpm;
  const int beatsPerChord = 4;
  Samples left, right;
  Noise noise(seed);
  for (float root : roots) {
    const float seconds = beat * beatsPerChord;
    // The pad plays a major chord an octave above the root: 1.2599 is 2^(4/12), the third, and
    // 1.4983 is 2^(7/12), the fifth.
    Samples pad = Mix({{0.5f, Tone(seconds, root * 2.0f, Triangle)},
                       {0.4f, Tone(seconds, root * 2.0f * 1.2599f, Triangle)},
                       {0.4f, Tone(seconds, root * 2.0f * 1.4983f, Triangle)}});
    Samples bass(Frames(seconds), 0.0f);
    Samples hat(Frames(seconds), 0.0f);
    // Eight half beats per chord: the bass alternates between root and fifth while the hat ticks
    // on each.
    for (int b = 0; b < beatsPerChord * 2; ++b) {
      const int start = Frames(b * beat * 0.5f);
      Samples note = Decay(Tone(beat * 0.5f, b % 2 ? root * 1.4983f : root, Saw), 0.005f, 0.12f);
      Samples tick = Decay(HighPass(NoiseOf(0.05f, seed + std::uint32_t(b)), 5000), 0.001f, 0.01f);
      // The bounds check guards the last note, as start and note length are rounded separately and
      // may not add up to the chord's length.
      for (std::size_t i = 0; i < note.size() && start + i < bass.size(); ++i) bass[start + i] += note[i];
      for (std::size_t i = 0; i < tick.size() && start + i < hat.size(); ++i) hat[start + i] += tick[i];
    }
    bass = LowPass(bass, 600);
    for (std::size_t i = 0; i < pad.size(); ++i) {
      // The same noise is added on the left and subtracted on the right, which widens the sound
      // but cancels when the channels are summed.
      const float spread = 0.02f * noise.Next();
      left.push_back(0.6f * pad[i] + 0.8f * bass[i] + 0.5f * hat[i] + spread);
      right.push_back(0.6f * pad[i] + 0.8f * bass[i] + 0.3f * hat[i] - spread);
    }
  }
  left = Fade(left, 0.05f);
  right = Fade(right, 0.05f);
  // Samples alternate left and right. One Pcm call over both scales them by the same factor and so
  // preserves their balance.
  Samples both(left.size() * 2);
  for (std::size_t i = 0; i < left.size(); ++i) {
    both[2 * i] = left[i];
    both[2 * i + 1] = right[i];
  }
  return Pcm(both, 0.7f);
}

}  // namespace

void AddSoundEffects(DemoOutput& out) {
  // The menu's and the signal beeps.
  AddEffect(out, "MenuBeep", Beep(0.06f, 1200));
  AddEffect(out, "MenuSlider",
            Fade(Decay(Sweep(
                           0.08f, [](float t) { return 700 + 2500 * t; }, Sine),
                       0.002f, 0.05f)));
  AddEffect(out, "MenuOk", Concat({Beep(0.07f, 880), Beep(0.1f, 1320)}));
  // No decay here: the square tone holds its level to the end, with Fade only softening the edges.
  AddEffect(out, "TurboWarnBeep", Fade(Tone(0.12f, 1500, Square)), 0.6f);
  AddEffect(out, "CheckBeep", Mix({{1.0f, Beep(0.2f, 1000)}, {0.7f, Beep(0.2f, 1500)}}));
  AddEffect(out, "ExtraCollect", Concat({Beep(0.08f, 660), Beep(0.08f, 880), Beep(0.15f, 1320)}));
  AddEffect(out, "Start1Beep", Fade(Tone(0.25f, 880)));
  AddEffect(out, "Start2Beep", Fade(Decay(Tone(0.5f, 1760), 0.002f, 0.3f)));
  AddEffect(out, "Message",
            Concat({Beep(0.06f, 1400), Fade(LowPass(NoiseOf(0.08f, 7), 3000)), Beep(0.1f, 1800)}));
  // The pitch falls from 1200 to 400 Hz over the 0.4 seconds; a longer sound with this slope would
  // pass zero at 0.6.
  AddEffect(out, "AlarmDeactivate",
            Fade(Sweep(
                0.4f, [](float t) { return 1200 - 2000 * t; }, Square)),
            0.6f);

  // Engines of the enemy racers and the traffic (loops), horns.
  AddEffect(out, "engine0", Engine(55, 1.0f, 11, 6.0f), 0.7f);
  // Brightness drops as the pitch rises, which holds the tone's cutoff near 330 Hz for all three
  // engines: 330, 340 and 328.
  AddEffect(out, "engine1", Engine(68, 1.0f, 12, 5.0f), 0.7f);
  AddEffect(out, "engine2", Engine(82, 1.0f, 13, 4.0f), 0.7f);
  AddEffect(out, "horn0",
            Fade(Mix({{1.0f, Tone(0.6f, 400, Square)}, {0.8f, Tone(0.6f, 500, Square)}}), 0.02f), 0.6f);
  AddEffect(out, "horn1",
            Fade(Mix({{1.0f, Tone(0.5f, 350, Square)}, {0.8f, Tone(0.5f, 440, Square)}}), 0.02f), 0.6f);
  AddEffect(out, "horn2", Fade(Concat({Tone(0.25f, 300, Square), Tone(0.35f, 375, Square)}), 0.02f), 0.6f);

  // Hits and breaking things.
  AddEffect(out, "hit0", Knock(70, 0.35f, 21));
  AddEffect(out, "hit1", Knock(95, 0.3f, 22));
  AddEffect(out, "pinball", Ring(0.4f, 1320, {1.0f, 2.0f, 3.0f}, 0.12f));
  // The two filters leave a band of noise from roughly 800 to 4000 Hz, a scraping sound.
  AddEffect(out, "schleifen0", Fade(Decay(HighPass(LowPass(NoiseOf(0.8f, 23), 4000), 800), 0.02f, 0.4f)));
  AddEffect(out, "hit_metal", Ring(0.5f, 520, {1.0f, 2.76f, 5.4f, 8.93f}, 0.15f));
  AddEffect(out, "hit_wood", Knock(300, 0.2f, 24));
  AddEffect(out, "hit_plastic", Fade(Decay(HighPass(NoiseOf(0.15f, 25), 1500), 0.001f, 0.02f)));
  AddEffect(out, "hit_group0",
            Mix({{1.0f, Knock(55, 0.5f, 26)}, {0.5f, Ring(0.5f, 380, {1.0f, 2.7f}, 0.1f)}}));
  AddEffect(out, "hit_tree",
            Concat({Knock(180, 0.12f, 27), Fade(Decay(LowPass(NoiseOf(0.4f, 28), 3000), 0.01f, 0.15f))}));
  // Sweeps down from 2200 to 450 Hz within the quarter second.
  AddEffect(out, "Shoot",
            Fade(Decay(Sweep(
                           0.25f, [](float t) { return 2200 - 7000 * t; }, Saw),
                       0.001f, 0.1f)));
  AddEffect(out, "Refill",
            Fade(Sweep(
                0.6f, [](float t) { return 300 + 900 * t + 80 * std::sin(kTwoPi * 12 * t); }, Sine)));
  // Three variants that differ in noise seed and in pitch: 2400, 2700 and 3000 Hz.
  for (int k = 0; k < 3; ++k) {
    Samples shards = Decay(HighPass(NoiseOf(0.6f, 30 + std::uint32_t(k)), 3000), 0.001f, 0.12f);
    AddEffect(out, "Glas_brk" + std::to_string(k),
              Mix({{1.0f, shards}, {0.6f, Ring(0.6f, 2400 + 300 * float(k), {1.0f, 1.73f, 2.41f}, 0.1f)}}));
  }

  // Cops.
  AddEffect(out, "sirene_a",
            Loop(Sweep(
                2.25f, [](float t) { return 900 - 300 * std::cos(kTwoPi * t / 2.0f); }, Triangle)),
            0.6f);
  // Each step fades to zero before the next begins, so the jumps between 950 and 700 Hz do not
  // click.
  AddEffect(out, "sirene_b",
            Concat({Fade(Tone(0.5f, 950, Triangle), 0.01f), Fade(Tone(0.5f, 700, Triangle), 0.01f),
                    Fade(Tone(0.5f, 950, Triangle), 0.01f), Fade(Tone(0.5f, 700, Triangle), 0.01f)}),
            0.6f);
  // After Loop one second remains, which holds 100 whole cycles, so the blended ends of the tone
  // are in phase.
  AddEffect(out, "electric1",
            Loop(Mix({{1.0f, Tone(1.25f, 100, Square)}, {0.4f, HighPass(NoiseOf(1.25f, 41), 2000)}})), 0.5f);
  AddEffect(out, "electric2", Loop(Mix({{1.0f, Tone(1.25f, 120, Saw)}, {0.5f, Tone(1.25f, 240, Square)}})),
            0.5f);

  // Ambient loops and random noises of the city.
  AddEffect(out, "ambient_l8", Wind(4.0f, 51, 400), 0.5f);
  AddEffect(out, "ambient_r8", Wind(4.0f, 52, 450), 0.5f);
  AddEffect(out, "tutor1",
            Loop(Mix({{1.0f, Tone(4.25f, 220, Triangle)},
                      {0.6f, Tone(4.25f, 277.2f, Triangle)},
                      {0.3f, Wind(4.25f + 0.25f, 53, 300)}})),
            0.4f);
  AddEffect(out, "Env0",
            Fade(Decay(Sweep(
                           0.5f, [](float t) { return 500 - 300 * t; }, Saw),
                       0.01f, 0.1f)));
  AddEffect(out, "Env1", Ring(0.6f, 700, {1.0f, 2.3f, 4.1f}, 0.2f));
  AddEffect(out, "Env2", Fade(Decay(LowPass(NoiseOf(0.8f, 54), 1200), 0.2f, 0.3f)));
  AddEffect(out, "Env3", Concat({Beep(0.05f, 3000), Beep(0.05f, 3400), Beep(0.08f, 2800)}));

  // The loops Object.Typ's SoundEffect keys name (stored upper case, as the types keep them):
  // heard from the nearest fire pit and smoke stack.
  AddEffect(out, "FIRE", Fire(3.0f, 71), 0.6f);
  // Wind comes back as a loop already, and 55 Hz makes 165 whole cycles in 3 seconds, so the tone
  // meets its own start without Loop.
  AddEffect(out, "STEAM", Mix({{1.0f, HighPass(Wind(3.0f, 72, 8000), 1500)}, {0.4f, Tone(3.0f, 55)}}), 0.5f);

  // The player's engine layers of every engine-sound group.
  const struct {
    const char* name;
    float pitch;
  } groups[] = {{"Racer", 1.0f},      {"Gangsta", 0.8f}, {"Ruskie", 0.7f},
                {"Spaghetti", 1.15f}, {"Sushi", 1.3f},   {"PizzaCar", 0.9f}};
  // AddCarLayers uses up seven seeds per group; the step of 20 keeps the groups' noise from
  // overlapping.
  std::uint32_t seed = 100;
  for (const auto& g : groups) {
    AddCarLayers(out, g.name, g.pitch, seed);
    seed += 20;
  }
}

// Speaks each line in English and German through one scratch file and stops at the first failure.
// error must come in empty, since a failed read fills it only when nothing is there yet.
bool AddSpeech(DemoOutput& out, const std::string& espeakProgram, std::string* error) {
  namespace fs = std::filesystem;
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/mkdemo-speech-XXXXXX";
  if (!mkdtemp(pattern)) {
    *error = "cannot make a temporary folder for the speech";
    return false;
  }
  const fs::path scratch = pattern;
  std::string ini = "[Speech]\r\n";
  bool ok = true;
  for (const SpeechLine& line : kSpeech) {
    ini += std::to_string(line.number) + "=" + line.name + "\r\n";
    for (const auto& [voice, text, folder] :
         {std::tuple{"en", line.english, "Speech_e\\"}, std::tuple{"de", line.german, "Speech\\"}}) {
      // The file is overwritten for each line and voice, so it must be read before the next call
      // of Speak.
      const std::string file = (scratch / "line.wav").string();
      std::vector<std::int16_t> samples;
      int channels = 0, rate = 0;
      if (!Speak(espeakProgram, voice, text, file, error) ||
          !writers::read_sound_file(file, &samples, &channels, &rate)) {
        if (error->empty()) *error = "cannot read what " + espeakProgram + " wrote";
        ok = false;
        break;
      }
      out.AddLoose(std::string(folder) + line.name + ".wav", writers::wav_bytes(samples, channels, rate));
    }
    // The break above leaves only the loop over the languages; this one ends the loop over the
    // lines.
    if (!ok) break;
  }
  // With an error code remove_all does not throw, so a failed clean-up does not change the result.
  std::error_code ec;
  fs::remove_all(scratch, ec);
  // The index is added only when all lines succeeded; recordings made before a failure have
  // already gone to out.
  if (ok) out.AddLoose("Speech.ini", ini);
  return ok;
}

// Each track is one pass over four chords, so the tempo sets its length: 8 seconds at 120 bpm,
// about 7.3 at 132 and 10 at 96.
void AddMusicTracks(DemoOutput& out) {
  out.AddLoose("music\\track02.flac",
               writers::flac_bytes(MusicTrack({110.0f, 87.3f, 130.8f, 98.0f}, 120, 61), 2, kRate));
  out.AddLoose("music\\track03.flac",
               writers::flac_bytes(MusicTrack({98.0f, 116.5f, 87.3f, 103.8f}, 132, 62), 2, kRate));
  out.AddLoose("music\\track04.flac",
               writers::flac_bytes(MusicTrack({130.8f, 146.8f, 110.0f, 123.5f}, 96, 63), 2, kRate));
}

}  // namespace mkdemo
