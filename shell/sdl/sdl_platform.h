// The real window: SDL2 for the window, picture texture, events, pointer and
// message box; SDL2_ttf with fontconfig for the label text.
#pragma once

#include "shell/platform.h"

struct SdlBackend;  // all SDL state, private to sdl_platform.cpp

SdlBackend* CreateSdlBackend();
void DestroySdlBackend(SdlBackend* backend);
Platform SdlPlatform(SdlBackend* backend);
