#pragma once

#include "shell/shell_state.h"

// Pointer x or y beyond this (over the label column) holds the loop.
constexpr int PointerGateLimit = 1024;

// The main loop: buttons to zoom steps and renders, pointer labels, until a
// close request is taken.
void InteractionLoop(ShellState& shell);
