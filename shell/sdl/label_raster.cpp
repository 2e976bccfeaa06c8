#include "shell/sdl/label_raster.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>

struct LabelFont {
  TTF_Font* Face;
};

std::string FindFontFile(const char* family) {
  std::string path;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcChar8* file = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    path = reinterpret_cast<const char*>(file);
  }
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return path;
}

LabelFont* OpenLabelFont(const std::string& path, int pixelHeight) {
  if (path.empty() || pixelHeight <= 0) return nullptr;
  // SDL_ttf sizes at 72 dpi, so points are pixels: the em height, as the
  // label size rule asks for.
  TTF_Font* face = TTF_OpenFont(path.c_str(), pixelHeight);
  if (face == nullptr) return nullptr;
  TTF_SetFontHinting(face, TTF_HINTING_NORMAL);
  return new LabelFont{face};
}

void CloseLabelFont(LabelFont* font) {
  if (font == nullptr) return;
  TTF_CloseFont(font->Face);
  delete font;
}

std::vector<uint32_t> RasterizeLabel(LabelFont* font, const std::string& text, int width,
                                     int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, BackgroundWord);
  if (font == nullptr || text.empty()) return pixels;
  const SDL_Color black{0, 0, 0, 255};
  const SDL_Color grey{0xF0, 0xF0, 0xF0, 255};
  SDL_Surface* shaded = TTF_RenderUTF8_Shaded(font->Face, text.c_str(), black, grey);
  if (shaded == nullptr) return pixels;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(shaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(shaded);
  if (argb == nullptr) return pixels;
  const int rows = std::min(height, argb->h);
  const int columns = std::min(width, argb->w);
  for (int y = 0; y < rows; ++y) {
    const uint32_t* source = reinterpret_cast<const uint32_t*>(
        static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch);
    for (int x = 0; x < columns; ++x)
      pixels[static_cast<size_t>(y) * width + x] = source[x] & 0x00FFFFFFu;
  }
  SDL_FreeSurface(argb);
  return pixels;
}
