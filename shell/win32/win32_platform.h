// The real window on Windows: Win32 for the window, its "Static" labels,
// events, pointer and message box; Direct3D 9, loaded at run time, for the
// picture surface.
#pragma once

#include "shell/platform.h"

struct Win32Backend;  // all Win32 and Direct3D state, private to win32_platform.cpp

Win32Backend* CreateWin32Backend();
void DestroyWin32Backend(Win32Backend* backend);
Platform Win32Platform(Win32Backend* backend);
