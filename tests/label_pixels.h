// The labels as the SDL program draws them, for the window tests to compare
// the screen with.
#pragma once

#include <string>

#include "shell/sdl/label_raster.h"
#include "tests/x11_session.h"

// Starts SDL_ttf and opens the label font at the size the program takes on
// a display that reports no density (Xvfb); null when there is none.
LabelFont* OpenProgramLabelFont();
void CloseProgramLabelFont(LabelFont* font);

// text in a label width x height, 0x00RRGGBB.
Pixels LabelPixels(LabelFont* font, const std::string& text, int width, int height);
