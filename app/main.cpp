// zentrolux: the interactive explorer in an SDL2 window.
#include "shell/program.h"
#include "shell/sdl/sdl_platform.h"

int main() {
  SdlBackend* backend = CreateSdlBackend();
  const int status = RunProgram(SdlPlatform(backend));
  DestroySdlBackend(backend);
  return status;
}
