#pragma once

#include "shell/command_line.h"
#include "shell/platform.h"

constexpr int ExitClosed = 0;
constexpr int ExitStartFailed = 1;

constexpr const char* ErrorTitle = "Fehler!";
constexpr const char* ErrorText = "Hier stimmt was nicht!";

// The whole program on a window system: start-up, first render, the
// interaction loop, teardown. Returns the process exit status.
int RunProgram(const Platform& window, const ProgramOptions& options = ProgramOptions{});
