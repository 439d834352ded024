// Decoding time of one 512 x 512 movie picture: the reference routines, the
// fast routines per output format, and the same frames as an intra-only
// MPEG-1 stream through libavcodec on one thread (the peer to beat).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "media/media_services.h"
#include "media/vision_picture.h"
#include "writers/write_vision.h"
#include "writers/write_vms.h"

namespace {

constexpr int kSize = 512;
constexpr int kFrames = 8;

// A street-like picture that moves a little from frame to frame: a sky
// gradient, building blocks with window rows, a road, and grain of +-grain
// (rendered frames of the game have none; 6 is a grainy camera picture).
writers::Image Frame(int index, int grain) {
  writers::Image image{kSize, kSize, std::vector<uint32_t>(size_t(kSize) * kSize)};
  // The seed depends on the frame number alone: grain differs between frames but is the same in
  // every run, so times and sizes stay comparable.
  std::mt19937 rng(1234 + index);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      int r, g, b;
      // Sampling 3 pixels further right per frame moves houses, windows and road marks to the
      // left. The sky depends on y alone and stands still.
      int xs = x + index * 3;
      if (y < 160) {
        r = 90 + y / 4, g = 140 + y / 3, b = 230 - y / 8;
      } else if (y < 400) {
        // Blocks are 96 pixels wide and their four colours repeat every 384.
        int block = (xs / 96) % 4;
        static const int base[4][3] = {{150, 70, 50}, {90, 110, 150}, {170, 160, 140}, {70, 80, 90}};
        r = base[block][0], g = base[block][1], b = base[block][2];
        bool window = (xs % 96) > 12 && (xs % 16) < 9 && (y % 24) > 8 && (y % 24) < 18;
        // A window is a lightened wall: 150, 70, 50 becomes 200, 173, 76.
        if (window) r = r / 3 + 150, g = g / 3 + 150, b = b / 3 + 60;
      } else {
        r = g = b = 70 + (y - 400) / 3;
        // Marks 11 pixels wide, one every 128, in the lower part of the road.
        if (std::abs(xs % 128 - 64) < 6 && y > 440) r = g = b = 220;
      }
      // Grain 6 draws 0 to 12 and shifts it to -6 to 6. The three channels share the value, so it
      // changes brightness more than colour.
      int n = grain == 0 ? 0 : int(rng() % unsigned(2 * grain + 1)) - grain;
      // The clamp keeps a channel within its 8 bits; a negative or larger value would spill into
      // its neighbours when shifted into the pixel.
      auto c = [&](int v) { return v + n < 0 ? 0 : v + n > 255 ? 255 : v + n; };
      image.pixels[size_t(y) * kSize + x] = 0xFF000000u | uint32_t(c(r)) << 16 | uint32_t(c(g)) << 8 | uint32_t(c(b));
    }
  return image;
}

// One grain's frames in three encodings. The MPEG list stays empty if the encoder is absent or
// does not open, and Mpeg1 then skips its run.
struct Pictures {
  std::vector<std::vector<uint8_t>> vision411, vision444;
  std::vector<std::vector<uint8_t>> mpeg;  // packets
};
// Data keeps one set for each of these two values and takes whatever is not the first as the
// second, so a third grain needs a third set there.
constexpr int kGrains[] = {1, 6};

std::vector<std::vector<uint8_t>> EncodeMpeg1(const std::vector<writers::Image>& frames, int qscale) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  if (codec == nullptr) return {};
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = kSize;
  c->height = kSize;
  c->time_base = AVRational{1, 25};
  c->framerate = AVRational{25, 1};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->gop_size = 0;  // intra only, like every VISION picture
  c->max_b_frames = 0;
  // Constant quantiser instead of a bit rate: the flag makes the encoder follow global_quality,
  // which is given in lambda units, hence the factor.
  c->flags |= AV_CODEC_FLAG_QSCALE;
  c->global_quality = FF_QP2LAMBDA * qscale;
  c->thread_count = 1;
  std::vector<std::vector<uint8_t>> packets;
  if (avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
    return {};
  }
  AVFrame* f = av_frame_alloc();
  f->format = c->pix_fmt;
  f->width = kSize;
  f->height = kSize;
  av_frame_get_buffer(f, 0);
  AVPacket* p = av_packet_alloc();
  // Takes packets until the encoder has none ready, which may be at once. The bytes are copied
  // because the unref gives them up.
  auto drain = [&] {
    while (avcodec_receive_packet(c, p) == 0) {
      packets.emplace_back(p->data, p->data + p->size);
      av_packet_unref(p);
    }
  };
  for (size_t i = 0; i < frames.size(); ++i) {
    // The encoder may still hold the buffers of the frame sent before; this gives the frame its
    // own copy before it is overwritten.
    av_frame_make_writable(f);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        double Y, cb, cr;
        writers::vision_ycbcr(frames[i].at(x, y), &Y, &cb, &cr);
        // Rows are linesize apart, which may be more than the picture's width because of
        // alignment.
        f->data[0][y * f->linesize[0] + x] = uint8_t(std::lround(std::clamp(Y, 0.0, 255.0)));
        // 4:2:0 keeps one chroma pair per 2 x 2 pixels, here that of the upper left pixel without
        // averaging: pixel (10, 6) fills chroma sample (5, 3).
        if ((x & 1) == 0 && (y & 1) == 0) {
          f->data[1][(y / 2) * f->linesize[1] + x / 2] = uint8_t(std::lround(std::clamp(cb, 0.0, 255.0)));
          f->data[2][(y / 2) * f->linesize[2] + x / 2] = uint8_t(std::lround(std::clamp(cr, 0.0, 255.0)));
        }
      }
    f->pts = int64_t(i);
    f->quality = c->global_quality;
    avcodec_send_frame(c, f);
    drain();
  }
  // A null frame tells the encoder that the input has ended; the second drain then fetches what it
  // still held back.
  avcodec_send_frame(c, nullptr);
  drain();
  av_packet_free(&p);
  av_frame_free(&f);
  avcodec_free_context(&c);
  return packets;
}

// Builds a grain's set on first use and keeps it for the program's life, so the returned reference
// stays valid and later benchmarks share the same pictures. Both callers fetch it before their
// timed loop.
const Pictures& Data(int grain) {
  static Pictures sets[2];
  static bool made[2] = {};
  const int set = grain == kGrains[0] ? 0 : 1;
  if (!made[set]) {
    made[set] = true;
    Pictures& p = sets[set];
    const writers::VmsQuality q = writers::vms_quality(writers::kVmsDefaultQuality);
    std::vector<writers::Image> frames;
    for (int i = 0; i < kFrames; ++i) frames.push_back(Frame(i, grain));
    for (const writers::Image& image : frames) {
      writers::VisionOptions o;
      o.luma_q = q.luma_q;
      o.chroma_q = q.chroma_q;
      o.subsampling = kVisionSubsampling411;
      p.vision411.push_back(writers::write_vision(image, o));
      // The same options again with other chroma sampling, so the two sets differ in nothing else.
      o.subsampling = kVisionSubsampling444;
      p.vision444.push_back(writers::write_vision(image, o));
    }
    // MPEG-1's quantiser scale 4 keeps about what the default VISION quality keeps.
    p.mpeg = EncodeMpeg1(frames, 4);
  }
  return sets[set];
}

void DecodeVision(benchmark::State& state, int mode, bool full444) {
  const Pictures& data = Data(int(state.range(0)));
  const auto& pictures = full444 ? data.vision444 : data.vision411;
  // The mode is set up first because the pixel size asked for next and the decoding depend on it.
  if (_init_vision(mode) != 0) {
    state.SkipWithError("mode refused");
    return;
  }
  const int bpp = VisionBytesPerPixel();
  // A pixel size of 0 is taken as 1, so the buffer is never empty.
  std::vector<uint8_t> destination(size_t(kSize) * kSize * (bpp == 0 ? 1 : bpp));
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    // Goes round the eight frames: the ninth pass decodes the first one again.
    const auto& picture = pictures[i++ % pictures.size()];
    VisionResult r = VisionDecode(picture.data(), picture.size(), destination.data(), destination.size(), kSize);
    if (r != VisionResult::kDecoded) {
      state.SkipWithError("picture not decoded");
      return;
    }
    bytes += picture.size();
    benchmark::DoNotOptimize(destination.data());
  }
  state.counters["kB_per_picture"] = double(bytes) / 1024.0 / double(state.iterations());
}

void Mpeg1(benchmark::State& state) {
  const auto& packets = Data(int(state.range(0))).mpeg;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
  if (codec == nullptr || packets.empty()) {
    state.SkipWithError("no MPEG-1 codec in libavcodec");
    return;
  }
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->thread_count = 1;
  avcodec_open2(c, codec, nullptr);
  AVPacket* p = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  size_t i = 0, bytes = 0, frames = 0;
  for (auto _ : state) {
    const auto& packet = packets[i++ % packets.size()];
    // The packet just borrows the vector's bytes. It has no buffer reference of its own, so
    // av_packet_free leaves them alone; the cast is needed because the field is not const.
    p->data = const_cast<uint8_t*>(packet.data());
    p->size = int(packet.size());
    avcodec_send_packet(c, p);
    // A packet need not yield its picture at once, so received frames are counted apart from the
    // packets sent and shown as frames_out.
    while (avcodec_receive_frame(c, f) == 0) {
      ++frames;
      benchmark::DoNotOptimize(f->data[0]);
      av_frame_unref(f);
    }
    bytes += packet.size();
  }
  state.counters["kB_per_picture"] = double(bytes) / 1024.0 / double(state.iterations());
  state.counters["frames_out"] = double(frames);
  av_frame_free(&f);
  av_packet_free(&p);
  avcodec_free_context(&c);
}

}  // namespace

// Same output format and same pictures as the next benchmark; the two modes differ in the fast bit
// alone.
BENCHMARK_CAPTURE(DecodeVision, reference_rgb565_411, kVisionModeRgb565, false)->ArgName("grain")->Arg(kGrains[0])->Arg(kGrains[1])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeVision, fast_rgb565_411, kVisionModeFast | kVisionModeRgb565, false)
    ->ArgName("grain")->Arg(kGrains[0])->Arg(kGrains[1])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeVision, fast_yuyv_411, kVisionModeFast | kVisionModeYuyv, false)
    ->ArgName("grain")->Arg(kGrains[0])->Arg(kGrains[1])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeVision, fast_rgb32_411, kVisionModeFast | kVisionModeRgb32, false)
    ->ArgName("grain")->Arg(kGrains[0])->Arg(kGrains[1])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeVision, fast_yuyv_444, kVisionModeFast | kVisionModeYuyv, true)
    ->ArgName("grain")->Arg(kGrains[0])->Arg(kGrains[1])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeVision, fast_rgb32_444, kVisionModeFast | kVisionModeRgb32, true)
    ->ArgName("grain")->Arg(kGrains[0])->Arg(kGrains[1])->Unit(benchmark::kMillisecond);
BENCHMARK(Mpeg1)->ArgName("grain")->Arg(kGrains[0])->Arg(kGrains[1])->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
