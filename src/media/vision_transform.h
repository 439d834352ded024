#pragma once
// The back half of the VISION decoder: the 8x8 inverse DCT, the YCbCr to RGB
// tables and the output converters.
#include <cstddef>
#include <cstdint>

// Inverse DCT of one block: coefficients in natural order (DC as D x 8, with
// `fractionBits` more bits), 64 samples out, normally 0..255 and not clamped.
void VisionInverseDct(const std::int32_t* coefficients, std::int32_t* samples, int fractionBits = 0);

// The samples of one 4:1:1 macroblock: Y0 top left, Y1 top right, Y2 bottom
// left, Y3 bottom right, then U and V at half resolution.
struct VisionMacroblock {
  std::int32_t y[4][64];
  std::int32_t u[64];
  std::int32_t v[64];
};

// Chooses the output format (mode low byte 0..5) and the fast or reference
// converters, and builds the colour tables.
void VisionSetOutput(int format, bool fast);
int VisionOutputBytesPerPixel(int format);

// Writes a 16x16 macroblock (4:1:1) or an 8x8 one (4:4:4) at `at`, whose
// lines lie `pitch` bytes apart; the picture position feeds the dither.
void VisionWriteMacroblock411(const VisionMacroblock& mb, std::uint8_t* at, std::ptrdiff_t pitch,
                              int pictureX, int pictureY);
void VisionWriteBlock444(const std::int32_t* y, const std::int32_t* u, const std::int32_t* v,
                         std::uint8_t* at, std::ptrdiff_t pitch, int pictureX, int pictureY);

// The fast routines (mode bit 0x8000): samples clamped to 0..255 as bytes.
struct VisionFastMacroblock {
  alignas(16) std::uint8_t y[4][64];
  alignas(16) std::uint8_t u[64];
  alignas(16) std::uint8_t v[64];
};

// The format the fast converters write (set with the output mode).
void VisionSetFastOutput(int format);
// The transform of a block decoded with three more fractional bits; `last`
// is the highest scan position holding an AC value (0: flat). `transposed`:
// the block's rows hold its columns (it saves the transform a transpose).
void VisionInverseDctFast(const std::int32_t* coefficients, int last, std::uint8_t* samples,
                          bool transposed = false);
// The fast transform runs on eight float lanes where the processor has them,
// else on four (1: the integer butterflies, without SSE2). Setting another
// width the machine has (the tests hold each to the integer transform) gives
// true.
int VisionFastTransformLanes();
bool VisionSetFastTransformLanes(int lanes);
// A 4:1:1 macroblock (its four Y blocks, U and V) or, from y[0], u and v, a
// 4:4:4 block.
void VisionWriteMacroblock411Fast(const VisionFastMacroblock& mb, std::uint8_t* at, std::ptrdiff_t pitch,
                                  int pictureX, int pictureY);
void VisionWriteBlock444Fast(const VisionFastMacroblock& mb, std::uint8_t* at, std::ptrdiff_t pitch, int pictureX,
                             int pictureY);
