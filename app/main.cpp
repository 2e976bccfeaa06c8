// zentrolux: the interactive explorer in an SDL2 window.
#include "shell/command_line.h"
#include "shell/program.h"
#include "shell/sdl/sdl_platform.h"

int main(int argc, char** argv) {
  if (AnswerCommandLine(argc, argv)) return 0;
  SdlBackend* backend = CreateSdlBackend();
  const int status = RunProgram(SdlPlatform(backend));
  DestroySdlBackend(backend);
  return status;
}
