// The picture into back buffers of other layouts: every write stays in its
// row, and 16-bit formats keep each channel's top bits.
#include "shell/win32/pixel_rows.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

namespace {

constexpr uint8_t Untouched = 0xA5;

TEST(PixelRows, CopiesEveryFormatIntoRowsOfAnyPitchAndNoFurther) {
  std::vector<PixelWord> picture(PixelCount);
  for (int i = 0; i < PixelCount; ++i) picture[i] = (static_cast<uint32_t>(i) * 2654435761u) >> 8;
  const struct {
    SurfaceFormat Format;
    int Pitch;
  } cases[] = {{SurfaceFormat::X8R8G8B8, 4096},
               {SurfaceFormat::X8R8G8B8, 4160},
               {SurfaceFormat::R5G6B5, 2048},
               {SurfaceFormat::R5G6B5, 2112},
               {SurfaceFormat::X1R5G5B5, 2056}};
  for (const auto& c : cases) {
    std::vector<uint8_t> surface(static_cast<size_t>(c.Pitch) * PictureSize, Untouched);
    CopyPictureRows(picture.data(), c.Format, surface.data(), c.Pitch);
    const int bytes = BytesPerPixel(c.Format);
    for (int row = 0; row < PictureSize; ++row) {
      const uint8_t* line = surface.data() + static_cast<size_t>(row) * c.Pitch;
      for (int column = 0; column < PictureSize; column += 97) {
        const PixelWord word = picture[static_cast<size_t>(row) * PictureSize + column];
        const uint32_t r = (word >> 16) & 0xFF, g = (word >> 8) & 0xFF, b = word & 0xFF;
        uint32_t expected = word, actual = 0;
        if (c.Format == SurfaceFormat::R5G6B5) expected = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
        if (c.Format == SurfaceFormat::X1R5G5B5) expected = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        memcpy(&actual, line + column * bytes, bytes);
        ASSERT_EQ(actual, expected) << "pitch " << c.Pitch << " at " << column << ", " << row;
      }
      for (int gap = PictureSize * bytes; gap < c.Pitch; ++gap) {
        ASSERT_EQ(line[gap], Untouched) << "wrote past the row, pitch " << c.Pitch;
      }
    }
  }
}

}  // namespace
