#pragma once
// What the shell and the engine use of the video codec. The video screen is
// media/video_screen.h.
#include <cstddef>
#include <cstdint>

// Picture decoder of the VISION codec; mode 2 is R5G6B5 output, 0x8000 the
// fast routines. `_init_vision` returns 0, or -1 for an unsupported mode.
// `_decode_picture` reads at most `available` bytes of the picture (its
// header's size is not trusted) and returns that size, or -1 for a malformed
// picture or one cut short.
int _init_vision(int outputMode);
int _decode_picture(const std::uint8_t* picture, std::size_t available, void* destination, int rowLength, int,
                    int, int, int);
// Hands the picture decoder to the engine for the 16-bit VIS textures.
void InstallVisionDecoder();

// ADPCM sound of the movies: build the difference table once, then decode
// `n` samples per channel of a block (channels 2 = stereo, else mono).
void _init_audio_decoder();
void _decompress_audio(const std::uint8_t* source, std::int16_t* destination, int channels, int n);
