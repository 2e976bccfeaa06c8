// What the window needs of X11 beyond SDL: the pointer asked of the server
// at the moment of the call, and label pixels drawn at once, without
// waiting for the next present.
#pragma once

#include <stdint.h>

struct SDL_Window;
struct X11Window;  // the X11 side of an SDL window

// Null unless SDL runs on its X11 video driver.
X11Window* OpenX11Window(SDL_Window* window);
void CloseX11Window(X11Window* window);

// The pointer in the window's own coordinates, whatever window lies over
// it; false when it is on another screen.
bool QueryX11Pointer(X11Window* window, int* x, int* y);

// width x height pixels of 0x00RRGGBB drawn at (x, y) of the window, flushed.
void PutX11Pixels(X11Window* window, int x, int y, int width, int height, const uint32_t* pixels);
