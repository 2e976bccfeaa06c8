// Linked into a test build of the program with -Wl,--wrap on RenderStep:
// every render loses one block, which the leak check must find. If it ever
// stops finding it, the check has gone blind.
#include <stdlib.h>
#include <string.h>

#include "shell/shell_state.h"

constexpr size_t PlantedBytes = 48;

extern "C" RenderReport __real__Z10RenderStepR10ShellState(ShellState& shell);

extern "C" RenderReport __wrap__Z10RenderStepR10ShellState(ShellState& shell) {
  char* volatile lost = static_cast<char*>(malloc(PlantedBytes));
  memset(lost, 1, PlantedBytes);
  return __real__Z10RenderStepR10ShellState(shell);
}
