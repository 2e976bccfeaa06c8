// zentrolux.exe: the interactive explorer in a Win32 window with Direct3D 9.
#include "shell/program.h"
#include "shell/win32/command_line_output.h"
#include "shell/win32/win32_platform.h"

int main(int argc, char** argv) {
  if (AnswerCommandLineOnWindows(argc, argv)) return 0;
  ProgramOptions options;
  const std::string error = ReadProgramOptions(argc, argv, &options);
  if (!error.empty()) {
    ReportCommandLineError(error);
    return ExitBadCommandLine;
  }
  Win32Backend* backend = CreateWin32Backend();
  const int status = RunProgram(Win32Platform(backend), options);
  DestroyWin32Backend(backend);
  return status;
}
