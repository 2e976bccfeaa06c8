// Label text as pixels: the program draws its labels with this, and the
// end-to-end tests compare the screen against it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct LabelFont;  // an open TrueType face at one pixel height

// Background of the window and the labels (the usual button-face grey).
constexpr uint32_t BackgroundWord = 0x00F0F0F0u;

// The font file fontconfig picks for family, or "" when it finds none.
std::string FindFontFile(const char* family);

// Needs TTF_Init. Null when the file cannot be opened.
LabelFont* OpenLabelFont(const std::string& path, int pixelHeight);
void CloseLabelFont(LabelFont* font);

// width x height X8R8G8B8 pixels: black text from the top-left corner on the
// background, clipped to the rectangle. No font: background only.
std::vector<uint32_t> RasterizeLabel(LabelFont* font, const std::string& text, int width,
                                     int height);
