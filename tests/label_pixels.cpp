#include "tests/label_pixels.h"

#include <SDL_ttf.h>

#include "shell/label_layout.h"

namespace {

constexpr double UnreportedDpi = 96.0;  // what the program assumes where the server reports none

}  // namespace

LabelFont* OpenProgramLabelFont() {
  TTF_Init();
  return OpenLabelFont(FindFontFile(LabelFontFamily),
                       LabelFontPixels(LabelFontPoints(UnreportedDpi), UnreportedDpi));
}

void CloseProgramLabelFont(LabelFont* font) {
  CloseLabelFont(font);
  TTF_Quit();
}

Pixels LabelPixels(LabelFont* font, const std::string& text, int width, int height) {
  Pixels pixels;
  pixels.Width = width;
  pixels.Height = height;
  pixels.Words = RasterizeLabel(font, text, width, height);
  for (uint32_t& w : pixels.Words) w &= 0x00FFFFFFu;
  return pixels;
}
