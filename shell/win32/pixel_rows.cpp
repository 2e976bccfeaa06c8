#include "shell/win32/pixel_rows.h"

#include <string.h>

int BytesPerPixel(SurfaceFormat format) { return format == SurfaceFormat::X8R8G8B8 ? 4 : 2; }

namespace {

// Each channel keeps its top bits, as a 16-bit display mode shows it.
uint16_t ToR5G6B5(PixelWord word) {
  return static_cast<uint16_t>(((word >> 8) & 0xF800u) | ((word >> 5) & 0x07E0u) |
                               ((word >> 3) & 0x001Fu));
}

uint16_t ToX1R5G5B5(PixelWord word) {
  return static_cast<uint16_t>(((word >> 9) & 0x7C00u) | ((word >> 6) & 0x03E0u) |
                               ((word >> 3) & 0x001Fu));
}

}  // namespace

void CopyPictureRows(const PixelWord* picture, SurfaceFormat format, uint8_t* destination,
                     ptrdiff_t pitch) {
  for (int row = 0; row < PictureSize; ++row) {
    const PixelWord* from = picture + static_cast<size_t>(row) * PictureSize;
    uint8_t* to = destination + row * pitch;
    if (format == SurfaceFormat::X8R8G8B8) {
      memcpy(to, from, PictureSize * sizeof(PixelWord));
      continue;
    }
    for (int column = 0; column < PictureSize; ++column) {
      const uint16_t pixel =
          format == SurfaceFormat::R5G6B5 ? ToR5G6B5(from[column]) : ToX1R5G5B5(from[column]);
      memcpy(to + column * 2, &pixel, sizeof pixel);
    }
  }
}
