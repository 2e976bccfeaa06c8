// zentrolux: the interactive explorer in an SDL2 window.
#include <stdio.h>

#include "shell/command_line.h"
#include "shell/program.h"
#include "shell/sdl/sdl_platform.h"

int main(int argc, char** argv) {
  if (AnswerCommandLine(argc, argv)) return 0;
  ProgramOptions options;
  const std::string error = ReadProgramOptions(argc, argv, &options);
  if (!error.empty()) {
    fprintf(stderr, "%s\n", error.c_str());
    return ExitBadCommandLine;
  }
  SdlBackend* backend = CreateSdlBackend();
  const int status = RunProgram(SdlPlatform(backend), options);
  DestroySdlBackend(backend);
  return status;
}
