#include "bench/png_file.h"

#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <string.h>

#include <vector>

std::string WritePng(const std::string& path, int width, int height, const uint32_t* words) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return "cannot write " + path + ": " + strerror(errno);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  std::string error;
  if (png == nullptr || info == nullptr) {
    error = "libpng could not start";
  } else if (setjmp(png_jmpbuf(png))) {
    error = "libpng failed writing " + path;
  } else {
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t word = words[static_cast<size_t>(y) * width + x];
        row[x * 3 + 0] = static_cast<png_byte>(word >> 16);
        row[x * 3 + 1] = static_cast<png_byte>(word >> 8);
        row[x * 3 + 2] = static_cast<png_byte>(word);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  if (fclose(file) != 0 && error.empty()) error = "cannot write " + path + ": " + strerror(errno);
  return error;
}
