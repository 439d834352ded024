// Stand-in: the decoder accepts the R5G6B5 mode and decodes nothing.
#include "media/media_services.h"

int _init_vision(int outputMode) { return outputMode == 2 ? 0 : -1; }
int _decode_picture(const std::uint8_t*, void*, int, int, int, int, int) { return -1; }
