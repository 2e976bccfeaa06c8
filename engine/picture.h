// Shape of the picture every part of the program agrees on.
#pragma once

#include <stdint.h>

// 1024 x 1024 pixels, rows contiguous (4096 bytes a row), X8R8G8B8 words:
// red in bits 16-23, green 8-15, blue 0-7, top byte 0.
typedef uint32_t PixelWord;

constexpr int PictureSize = 1024;
constexpr int BandRows = 256;
constexpr int BandCount = PictureSize / BandRows;
constexpr int PixelsPerBand = BandRows * PictureSize;
constexpr int PixelCount = PictureSize * PictureSize;
constexpr int MaxIterations = 255;
constexpr double EscapeLimit = 4.0;
