#pragma once
// The .vms movie file: a 56-byte header, the frame offset table (frame count
// signed 32-bit little-endian file offsets), then one chunk per frame: the
// frame's ADPCM sound block (audio bytes per chunk, none when 0) and one
// VISION picture. Chunk i runs from offset[i] to offset[i + 1], so a table of
// n offsets holds n - 1 chunks.
#include <cstdint>

constexpr int kVmsHeaderSize = 56;
constexpr int kVmsFrameCountOffset = 12;     // int
constexpr int kVmsFpsOffset = 20;            // float
constexpr int kVmsWidthOffset = 24;          // int, 256 or 512
constexpr int kVmsHeightOffset = 28;         // int
constexpr int kVmsLargestChunkOffset = 36;   // int, bytes
constexpr int kVmsHasSoundOffset = 40;       // u8, 0 or 1
constexpr int kVmsChannelsOffset = 41;       // u8
constexpr int kVmsBitsOffset = 42;           // u8
constexpr int kVmsRateOffset = 44;           // int
constexpr int kVmsSamplesPerChunkOffset = 48;  // int, per channel
constexpr int kVmsAudioBytesOffset = 52;     // int
constexpr int kVmsTableOffset = kVmsHeaderSize;
constexpr int kVmsOffsetSize = 4;
// Frame counts must stay below this.
constexpr int kVmsMaxFrames = 50000;
