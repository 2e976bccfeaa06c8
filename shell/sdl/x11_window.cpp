#include "shell/sdl/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>

struct X11Window {
  Display* Connection;  // SDL's own connection, so requests stay in order with SDL's
  Window Handle;
  Visual* Look;
  int Depth;
  GC Pen;
};

namespace {

// One 8-bit channel into the bits of mask (5, 6 or 8 of them).
unsigned long Channel(uint32_t value, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0, bits = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  while (((mask >> (shift + bits)) & 1) != 0) ++bits;
  return (static_cast<unsigned long>(value) >> (8 - (bits < 8 ? bits : 8))) << shift;
}

}  // namespace

X11Window* OpenX11Window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) {
    return nullptr;
  }
  GC pen = XCreateGC(info.info.x11.display, info.info.x11.window, 0, nullptr);
  return new X11Window{info.info.x11.display, info.info.x11.window, attributes.visual,
                       attributes.depth, pen};
}

void CloseX11Window(X11Window* window) {
  if (window == nullptr) return;
  XFreeGC(window->Connection, window->Pen);
  delete window;
}

bool QueryX11Pointer(X11Window* window, int* x, int* y) {
  Window root, child;
  int rootX, rootY;
  unsigned buttons;
  return XQueryPointer(window->Connection, window->Handle, &root, &child, &rootX, &rootY, x, y,
                       &buttons) == True;
}

void PutX11Pixels(X11Window* window, int x, int y, int width, int height, const uint32_t* pixels) {
  char* data = static_cast<char*>(malloc(static_cast<size_t>(width) * height * 4));
  if (data == nullptr) return;
  XImage* image = XCreateImage(window->Connection, window->Look, window->Depth, ZPixmap, 0, data,
                               width, height, 32, 0);
  if (image == nullptr) {
    free(data);
    return;
  }
  const Visual* v = window->Look;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const uint32_t word = pixels[static_cast<size_t>(row) * width + column];
      XPutPixel(image, column, row,
                Channel((word >> 16) & 0xFF, v->red_mask) |
                    Channel((word >> 8) & 0xFF, v->green_mask) |
                    Channel(word & 0xFF, v->blue_mask));
    }
  }
  XPutImage(window->Connection, window->Handle, window->Pen, image, 0, 0, x, y, width, height);
  XFlush(window->Connection);
  XDestroyImage(image);  // frees data too
}
