/*
 * Decodes VIS3 pictures into the output format chosen by _init_vision, which must have succeeded
 * once before a decode can start. VisionDecode checks the header and the destination size, reads
 * the quantisers and two AC tables, then takes the macroblocks row by row: each block is parsed,
 * transformed and, once its macroblock is complete, written as pixels. Format, scan order,
 * adaptive tables and the current adaptive selection live in gVision and outlast a picture, so a
 * picture with adaptive quantisation can depend on one decoded before it.
 */
#include "media/vision_picture.h"

#include <algorithm>
#include <cstring>

#include "core/little_endian.h"
#include "media/media_services.h"
#include "media/vision_entropy.h"
#include "media/vision_transform.h"

namespace {

constexpr int kNoMode = -1;

// What persists from one picture to the next.
struct VisionState {
  int mode = kNoMode;
  int format = kVisionModeNone;
  // Scan and scale the adaptive tables were built for.
  bool interlacedScan = false;
  bool nonLinearScale = false;
  const std::uint8_t* scan = kVisionZigZag;
  // The same order into transposed blocks, for the fast transform.
  std::uint8_t transposedScan[64] = {};
  std::int32_t adaptive[kVisionAdaptiveTables][64] = {};
  // The adaptive selection stays in force across pictures.
  int selection = 0;
};
VisionState gVision;

void PrepareTables(bool interlaced, bool nonLinear) {
  gVision.interlacedScan = interlaced;
  gVision.nonLinearScale = nonLinear;
  gVision.scan = interlaced ? kVisionAlternateScan : kVisionZigZag;
  // Swaps row and column of each scan position: position 10 is row 1, column 2, and becomes 2 * 8
  // + 1 = 17.
  for (int k = 0; k < 64; ++k)
    gVision.transposedScan[k] = std::uint8_t((gVision.scan[k] & 7) * 8 + (gVision.scan[k] >> 3));
  VisionBuildAdaptiveTables(gVision.scan, nonLinear, gVision.adaptive);
}

int MacroblockSize(int subsampling) { return subsampling == kVisionSubsampling444 ? 8 : 16; }

struct Layout {
  std::size_t start = 0;  // byte offset of the first line
  std::ptrdiff_t lineStep = 0;
  std::size_t columns = 0, rows = 0;  // macroblocks
};

// Rounds the size up to whole macroblocks, so a width of 100 at 16 pixels gives 7 columns. An
// interlaced picture is one field: its lines lie two destination rows apart, and the odd field
// starts one row down. At 640 bytes a row that is a step of 1280 and a start of 640.
Layout LayoutOf(const VisionHeader& h, int rowPixels) {
  Layout l;
  int size = MacroblockSize(h.subsampling);
  l.columns = (std::size_t(h.width) + size - 1) / size;
  l.rows = (std::size_t(h.height) + size - 1) / size;
  std::size_t pitch = std::size_t(rowPixels) * VisionBytesPerPixel();
  bool interlaced = (h.info & kVisionInfoInterlaced) != 0;
  l.lineStep = std::ptrdiff_t(interlaced ? 2 * pitch : pitch);
  l.start = interlaced && (h.info & kVisionInfoOddField) != 0 ? pitch : 0;
  return l;
}

}  // namespace

bool ReadVisionHeader(const std::uint8_t* picture, std::size_t available, VisionHeader* header) {
  if (picture == nullptr || available < std::size_t(kVisionHeaderSize)) return false;
  if (std::memcmp(picture + kVisionIdOffset, "VIS3", 4) != 0) return false;
  header->frameSize = LoadLe32(picture + kVisionFrameSizeOffset);
  header->width = LoadLe16(picture + kVisionWidthOffset);
  header->height = LoadLe16(picture + kVisionHeightOffset);
  header->subsampling = picture[kVisionSubsamplingOffset];
  header->info = picture[kVisionInfoOffset];
  return true;
}

int VisionBytesPerPixel() { return gVision.mode == kNoMode ? 0 : VisionOutputBytesPerPixel(gVision.format); }

std::size_t VisionDestinationBytes(const VisionHeader& header, int rowPixels) {
  int bpp = VisionBytesPerPixel();
  if (bpp == 0) return 0;
  int size = MacroblockSize(header.subsampling);
  Layout l = LayoutOf(header, rowPixels);
  // A row narrower than the macroblocks makes them overlap the next line, as
  // the caller asked; only the end of the last one counts.
  if (rowPixels <= 0) return 0;
  // Without rows, lines - 1 below would wrap around.
  if (l.rows == 0 || l.columns == 0) return 0;
  std::size_t lines = l.rows * size;
  // Steps to the last line and adds its pixels. A 320 x 240 4:1:1 picture at 2 bytes a pixel and
  // 320 pixels a row needs 239 * 640 + 640 = 153600 bytes; as an odd field it needs 640 + 239 *
  // 1280 + 640 = 307200.
  return l.start + (lines - 1) * std::size_t(l.lineStep) + l.columns * size * bpp;
}

// Returns 0 when the mode is in force and -1 for a format it refuses, which leaves the earlier
// mode in place.
int _init_vision(int outputMode) {
  int format = outputMode & 0xFF;
  bool fast = (outputMode & kVisionModeFast) != 0;
  if (format > kVisionModeRgb32) return -1;
  if (format == kVisionModeRgb32 && !fast) return -1;
  // UYVY, YUYV and the parse-only mode exist only as fast routines.
  if (format == kVisionModeNone || format == kVisionModeUyvy || format == kVisionModeYuyv) fast = true;
  // The forced flag makes 3 and 0x8003 the same mode, so switching between them rebuilds nothing.
  int mode = format | (fast ? kVisionModeFast : 0);
  if (mode == gVision.mode) return 0;
  gVision.mode = mode;
  gVision.format = format;
  VisionSetOutput(format, fast);
  // Starts out progressive and linear; VisionDecode rebuilds the tables when a picture's flags
  // differ. The adaptive selection is not reset here.
  PrepareTables(false, false);
  return 0;
}

VisionResult VisionDecode(const std::uint8_t* picture, std::size_t available, void* destination,
                          std::size_t destinationBytes, int rowPixels) {
  VisionHeader h;
  if (!ReadVisionHeader(picture, available, &h)) return VisionResult::kNotDecoded;
  if (gVision.mode == kNoMode) return VisionResult::kNotDecoded;
  if (h.subsampling != kVisionSubsampling411 && h.subsampling != kVisionSubsampling444)
    return VisionResult::kNotDecoded;
  bool adaptive = (h.info & kVisionInfoAdaptive) != 0;
  // 4:4:4 macroblocks carry no quantiser selection, so they need the picture's own tables.
  if (adaptive && h.subsampling == kVisionSubsampling444) return VisionResult::kNotDecoded;
  // Together with the length check in ReadVisionHeader this keeps end at or above the header size,
  // so end - at below cannot wrap.
  if (h.frameSize < std::uint32_t(kVisionHeaderSize)) return VisionResult::kMalformed;
  // The picture's own size bounds what is read of it.
  std::size_t end = std::min<std::size_t>(available, h.frameSize);

  int bpp = VisionBytesPerPixel();
  Layout l = LayoutOf(h, rowPixels);
  std::uint8_t* dst = static_cast<std::uint8_t*>(destination);
  if (bpp != 0 && l.rows != 0 && l.columns != 0) {
    std::size_t need = VisionDestinationBytes(h, rowPixels);
    if (need == 0 || destination == nullptr || need > destinationBytes) return VisionResult::kNoRoom;
  }

  bool interlaced = (h.info & kVisionInfoInterlaced) != 0;
  bool nonLinear = (h.info & kVisionInfoLowQuality) != 0;
  // Has to come before the scan is picked and the multipliers are built, since both use
  // gVision.scan.
  if (interlaced != gVision.interlacedScan || nonLinear != gVision.nonLinearScale)
    PrepareTables(interlaced, nonLinear);
  // The fast transform takes its blocks transposed.
  const std::uint8_t* scan = (gVision.mode & kVisionModeFast) != 0 ? gVision.transposedScan : gVision.scan;

  std::size_t at = kVisionHeaderSize;
  std::int32_t lumaTable[64], chromaTable[64];
  if (!adaptive) {
    if (end - at < std::size_t(kVisionQuantTablesSize)) return VisionResult::kMalformed;
    VisionMultipliers(picture + at, gVision.scan, lumaTable);
    VisionMultipliers(picture + at + 64, gVision.scan, chromaTable);
    at += kVisionQuantTablesSize;
  }

  VisionBitReader reader(picture + at, end - at);
  // One DC value per component, reset for each picture and handed on from block to block, the four
  // Y blocks sharing dcY. Blocks therefore have to be decoded in stream order.
  std::int32_t dcY = 128, dcU = 128, dcV = 128;
  static VisionAcTable lumaAc, chromaAc;
  if (!ReadVisionAcTable(reader, &lumaAc) || !ReadVisionAcTable(reader, &chromaAc))
    return VisionResult::kMalformed;

  static VisionMacroblock mb;
  static VisionFastMacroblock fastMb;
  alignas(16) std::int32_t coefficients[64];
  int size = MacroblockSize(h.subsampling);
  // The fast routines carry three more fractional bits through the transform.
  const bool fast = (gVision.mode & kVisionModeFast) != 0;
  const int fractionBits = fast ? 3 : 0;
  // Parsing alone (no output) needs no transform.
  const bool transform = bpp != 0 && dst != nullptr;
  for (std::size_t row = 0; row < l.rows; ++row) {
    for (std::size_t column = 0; column < l.columns; ++column) {
      const std::int32_t* luma = lumaTable;
      const std::int32_t* chroma = chromaTable;
      if (adaptive) {
        std::uint32_t change, index;
        // A 0 bit keeps the selection; a 1 bit is followed by six more giving a new one, 0 to 63.
        if (!reader.Read(1, &change)) return VisionResult::kMalformed;
        if (change != 0) {
          if (!reader.Read(6, &index)) return VisionResult::kMalformed;
          gVision.selection = int(index);
        }
        // A skipped macroblock has no block data: its destination pixels stay as they were and the
        // DC values carry over unchanged.
        if (VisionIsSkipTable(gVision.selection)) continue;
        luma = chroma = gVision.adaptive[gVision.selection];
      }
      // With 640 bytes a row and 2-byte pixels, row 1, column 2 of a progressive 4:1:1 picture
      // lands at 16 * 640 + 2 * 16 * 2 = 10304.
      std::uint8_t* out = dst == nullptr
                              ? nullptr
                              : dst + l.start + row * size * std::size_t(l.lineStep) + column * size * bpp;
      int x = int(column) * size, y = int(row) * size;
      // Parses one block and, unless only parsing, transforms it at once, because the next block
      // reuses coefficients. False means the block could not be decoded.
      auto block = [&](bool luminance, std::int32_t* dc, std::int32_t* samples, std::uint8_t* fastSamples) {
        int last = 0;
        if (!DecodeVisionBlock(reader, luminance, luminance ? lumaAc : chromaAc, luminance ? luma : chroma,
                               scan, dc, coefficients, fractionBits, &last))
          return false;
        if (!transform) return true;
        if (fast)
          VisionInverseDctFast(coefficients, last, fastSamples, true);
        else
          VisionInverseDct(coefficients, samples, fractionBits);
        return true;
      };
      if (h.subsampling == kVisionSubsampling411) {
        for (int b = 0; b < 4; ++b)
          if (!block(true, &dcY, mb.y[b], fastMb.y[b])) return VisionResult::kMalformed;
        if (!block(false, &dcU, mb.u, fastMb.u) || !block(false, &dcV, mb.v, fastMb.v))
          return VisionResult::kMalformed;
        if (out == nullptr || !transform) continue;
        if (fast)
          VisionWriteMacroblock411Fast(fastMb, out, l.lineStep, x, y);
        else
          VisionWriteMacroblock411(mb, out, l.lineStep, x, y);
      } else {
        if (!block(true, &dcY, mb.y[0], fastMb.y[0]) || !block(false, &dcU, mb.u, fastMb.u) ||
            !block(false, &dcV, mb.v, fastMb.v))
          return VisionResult::kMalformed;
        if (out == nullptr || !transform) continue;
        if (fast)
          VisionWriteBlock444Fast(fastMb, out, l.lineStep, x, y);
        else
          VisionWriteBlock444(mb.y[0], mb.u, mb.v, out, l.lineStep, x, y);
      }
    }
  }
  return VisionResult::kDecoded;
}

int _decode_picture(const std::uint8_t* picture, std::size_t available, void* destination, int rowLength, int,
                    int, int, int) {
  if (picture == nullptr || available < std::size_t(kVisionFrameSizeOffset) + 4) return -1;
  std::uint32_t frameSize = LoadLe32(picture + kVisionFrameSizeOffset);
  // A picture of another kind is left alone, its size still returned.
  if (std::memcmp(picture + kVisionIdOffset, "VIS3", 4) != 0) return int(frameSize);
  VisionHeader h;
  if (!ReadVisionHeader(picture, available, &h)) return -1;
  // The caller's destination holds the picture's whole macroblocks; the
  // bytes given bound every read, the header's size can only shorten them.
  std::size_t room = VisionDestinationBytes(h, rowLength);
  VisionResult r = VisionDecode(picture, available, destination, room, rowLength);
  // A kNotDecoded picture, such as one with 4:2:2 sampling, still yields its size. As room comes
  // from VisionDestinationBytes too, kNoRoom can mean just a null destination or a row length not
  // above zero.
  return r == VisionResult::kMalformed || r == VisionResult::kNoRoom ? -1 : int(frameSize);
}
