#pragma once
// Sound files written through libsndfile into memory: WAV files of the
// game's sounds and speech, and the music tracks of the CD drive.
#include <cstdint>
#include <string>
#include <vector>

namespace writers {

// How the samples are stored. The game reads every kind as 16-bit PCM.
enum class WavData { kPcm16, kPcm8, kImaAdpcm, kMsAdpcm, kFloat };

// `samples` holds frames x channels values, interleaved; empty gives a file
// of 0 data bytes.
std::vector<uint8_t> wav_bytes(const std::vector<int16_t>& samples, int channels, int rate,
                               WavData data = WavData::kPcm16);

// A lossless FLAC file (music tracks).
std::vector<uint8_t> flac_bytes(const std::vector<int16_t>& samples, int channels, int rate);

// Reads any file libsndfile knows as 16-bit samples; false when it cannot.
bool read_sound_file(const std::string& hostPath, std::vector<int16_t>* samples, int* channels, int* rate);

}  // namespace writers
