// The WAV source: files from disk and from library archives, every data kind
// delivered as 16-bit PCM, memory blocks, and what it refuses.
#include "media/wave_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/file_fixture.h"
#include "writers/write_library.h"
#include "writers/write_wav.h"

namespace {

using dsound8::DWORD;
using files_test::NoLibraries;
using fixtures::WorkingFolder;
using writers::WavData;

// The folder's Write takes a string; building it from iterators keeps zero bytes, which a C string
// would cut at.
std::string S(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A slow sine per channel, which every codec keeps recognisable.
std::vector<std::int16_t> Wave(int frames, int channels) {
  // Samples are interleaved, and each channel is shifted by one radian from the one before, so
  // swapped channels would not pass as equal. The peak of 10000 stays well inside 16 bits.
  std::vector<std::int16_t> s;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s.push_back(std::int16_t(std::lround(10000 * std::sin(0.03 * i + c))));
  return s;
}

// Asks for 16 bytes more than GetSize reports, so a reader that delivers too much shows up as a
// longer result instead of being cut off by the buffer.
std::vector<std::int16_t> ReadAll(cWaveReader& r) {
  std::vector<std::int16_t> out(r.GetSize() / 2 + 8);
  DWORD n = 0;
  EXPECT_EQ(r.Read(out.data(), DWORD(out.size() * 2), &n), dsound8::S_OK);
  out.resize(n / 2);
  return out;
}

TEST(WaveReader, DeliversEveryDataKindAs16BitPcmOfTheFilesRateAndChannels) {
  WorkingFolder folder("drovane-wave");
  const struct {
    WavData data;
    int channels;
    int rate;
    // In 16-bit units: 256 is one step of an 8-bit sample, and 1 allows for rounding from float.
    int tolerance;  // lossy kinds come back near the samples
  } cases[] = {{WavData::kPcm16, 1, 22050, 0},       {WavData::kPcm16, 2, 44100, 0},
               {WavData::kPcm8, 1, 11025, 256},      {WavData::kFloat, 1, 22050, 1},
               {WavData::kImaAdpcm, 1, 22050, 1200}, {WavData::kMsAdpcm, 2, 22050, 1200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.data));
    const std::vector<std::int16_t> samples = Wave(2000, c.channels);
    folder.Write("s.wav", S(writers::wav_bytes(samples, c.channels, c.rate, c.data)));
    cWaveReader r;
    ASSERT_EQ(r.Open("s.wav", cWaveReader::kModeRead), dsound8::S_OK);
    const dsound8::WAVEFORMATEX& f = *r.format;
    EXPECT_EQ(f.wFormatTag, dsound8::WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nChannels, c.channels);
    EXPECT_EQ(f.nSamplesPerSec, DWORD(c.rate));
    EXPECT_EQ(f.wBitsPerSample, 16);
    // The format describes the 16-bit output, not the file's own coding, so a frame is two bytes
    // per channel even for ADPCM.
    EXPECT_EQ(f.nBlockAlign, 2 * c.channels);
    EXPECT_EQ(f.nAvgBytesPerSec, DWORD(c.rate * 2 * c.channels));
    EXPECT_EQ(f.cbSize, 0);
    EXPECT_EQ(r.GetSize(), r.info.frames * f.nBlockAlign);
    const std::vector<std::int16_t> got = ReadAll(r);
    ASSERT_EQ(got.size(), r.GetSize() / 2);
    // ADPCM pads its last block; the samples that were written come first.
    ASSERT_GE(got.size(), samples.size() - 64 * c.channels);
    int worst = 0;
    // Leaves out the first 256 samples and the last 64 frames, so differences at the start and end
    // of a lossy stream do not count. The length check above keeps the subtraction and the range
    // meaningful.
    for (std::size_t i = 256; i < samples.size() - 64 * c.channels && i < got.size(); ++i)
      worst = std::max(worst, std::abs(got[i] - samples[i]));
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST(WaveReader, ReadsStopAtTheDataAndRewindStartsAgain) {
  WorkingFolder folder("drovane-wave");
  const std::vector<std::int16_t> samples = Wave(100, 1);
  folder.Write("s.wav", S(writers::wav_bytes(samples, 1, 22050)));
  cWaveReader r;
  ASSERT_EQ(r.Open("s.wav", cWaveReader::kModeRead), dsound8::S_OK);
  std::vector<std::int16_t> part(150, 7);
  DWORD n = 0;
  // A mono 16-bit frame has two bytes, so 61 is rounded down to 60.
  r.Read(part.data(), 61, &n);  // whole frames only
  EXPECT_EQ(n, 60u);
  r.Read(part.data(), 300, &n);
  // The 100 samples are 200 bytes, of which 60 are gone. The remaining 70 samples fill part[0] to
  // part[69], so part[69] is sample 30 + 69 = 99.
  EXPECT_EQ(n, 140u);
  EXPECT_EQ(part[69], samples[99]);
  EXPECT_EQ(part[70], 7);  // nothing past the data
  r.Read(part.data(), 300, &n);
  // At the end of the data a read yields 0 bytes, which is how a caller's loop knows to stop.
  EXPECT_EQ(n, 0u);
  r.Rewind();
  r.Read(part.data(), 4, &n);
  EXPECT_EQ(part[0], samples[0]);
  // Rewind also resets this count: it shows the 4 bytes read since, not the 204 read in total.
  EXPECT_EQ(r.delivered, 4u);
}

TEST(WaveReader, ReadsASoundThatALibraryArchiveHolds) {
  WorkingFolder folder("drovane-wave");
  NoLibraries none;
  const std::vector<std::int16_t> samples = Wave(500, 1);
  folder.MakeFolder("Sound");
  ASSERT_TRUE(writers::WriteLibrary((folder / "Sound/Sound.lib"),
                                    {{"hit.wav", writers::wav_bytes(samples, 1, 22050)}},
                                    writers::LibraryPacking::kPacked));
  // The archive is registered by hand, and the count must be raised along with it. No loose
  // hit.wav exists in the folder, so the sound can only come from the archive.
  ASSERT_EQ(gLibraries[0].Init("Sound\\Sound.lib"), 1);
  gLibraryCount = 1;
  cWaveReader r;
  ASSERT_EQ(r.Open("Sound\\hit.wav", cWaveReader::kModeRead), dsound8::S_OK);
  EXPECT_EQ(ReadAll(r), samples);
  // Seeking back inside the archive's copy works as on disk.
  r.Rewind();
  EXPECT_EQ(ReadAll(r), samples);
}

TEST(WaveReader, RefusesWhatItCannotReadAndMarksWhatIsNotPcm) {
  WorkingFolder folder("drovane-wave");
  // Starts with the right four letters but has no valid structure behind them, so the signature
  // alone must not be enough.
  folder.Write("text.wav", "RIFF this is no wave at all");
  folder.Write("empty.wav", S(writers::wav_bytes({}, 1, 22050)));
  folder.Write("music.wav", S(writers::flac_bytes(Wave(300, 1), 1, 22050)));
  cWaveReader r;
  EXPECT_EQ(r.Open("missing.wav", cWaveReader::kModeRead), dsound8::E_FAIL);
  EXPECT_EQ(r.Open("text.wav", cWaveReader::kModeRead), dsound8::E_FAIL);
  // The same file opens in read mode on the next line, so the refusal here is due to the mode.
  EXPECT_EQ(r.Open("empty.wav", 2), dsound8::E_FAIL);  // reading is the only mode
  ASSERT_EQ(r.Open("empty.wav", cWaveReader::kModeRead), dsound8::S_OK);
  // A file without samples is valid: it opens and has size 0.
  EXPECT_EQ(r.GetSize(), 0u);
  // libsndfile reads it, but it is no RIFF/WAVE file: the PCM check refuses it.
  ASSERT_EQ(r.Open("music.wav", cWaveReader::kModeRead), dsound8::S_OK);
  // Open succeeds for such a file, so callers have to look at the format tag before they treat it
  // as a wave.
  EXPECT_EQ(r.format->wFormatTag, cWaveReader::kFormatNotPcm);
}

TEST(WaveReader, ACutOrLyingFileIsRefusedOrReadOnlyAsFarAsItGoes) {
  WorkingFolder folder("drovane-wave");
  const std::vector<std::uint8_t> whole = writers::wav_bytes(Wave(4000, 1), 1, 22050, WavData::kImaAdpcm);
  std::vector<std::uint8_t> lying = writers::wav_bytes(Wave(4000, 1), 1, 22050);
  // Bytes 40 to 43 hold the data chunk's size, low byte first, in a plain 44-byte header; this
  // makes it 0x7FFFFFFF while the file has 8000 bytes of samples.
  lying[40] = 0xFF, lying[41] = 0xFF, lying[42] = 0xFF, lying[43] = 0x7F;  // data chunk of 2 GB
  std::vector<std::vector<std::uint8_t>> files = {lying};
  for (std::size_t cut : {std::size_t(4), std::size_t(12), std::size_t(30), std::size_t(44), std::size_t(60),
                          whole.size() / 2, whole.size() - 1})
    files.emplace_back(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    folder.Write("cut.wav", S(files[i]));
    cWaveReader r;
    // Refusing a broken file is a valid outcome. The limits below apply to those that open.
    if (r.Open("cut.wav", cWaveReader::kModeRead) != dsound8::S_OK) continue;
    std::vector<std::int16_t> out(64 * 1024);
    DWORD n = 0, total = 0;
    do {
      ASSERT_EQ(r.Read(out.data(), DWORD(out.size() * 2), &n), dsound8::S_OK);
      total += n;
    } while (n > 0);
    EXPECT_LE(total, r.GetSize());
    // 4000 samples are 8000 bytes, and 2048 more allow for a padded last ADPCM block. A claimed 2
    // GB must not show up as delivered data.
    EXPECT_LE(total, 2u * 4000u + 2048u);
  }
}

TEST(WaveReader, ServesTheCallersMemoryInItsFormat) {
  std::vector<std::uint8_t> block = {1, 2, 3, 4, 5, 6};
  dsound8::WAVEFORMATEX format{dsound8::WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  cWaveReader r;
  ASSERT_EQ(r.OpenMemory(block.data(), DWORD(block.size()), &format), dsound8::S_OK);
  // The reader keeps the caller's pointer and makes no copy of the format, so the format has to
  // outlive the reader.
  EXPECT_EQ(r.format, &format);
  std::uint8_t out[8] = {};
  DWORD n = 0;
  r.Read(out, 4, &n);
  r.Read(out + 4, 4, &n);
  // Of six bytes the first read took four, so the second gets the remaining two although it asked
  // for four.
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(out[5], 6);
  r.Rewind();
  r.Read(out, 1, &n);
  EXPECT_EQ(out[0], 1);
}

}  // namespace
