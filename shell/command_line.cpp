#include "shell/command_line.h"

#include <stdio.h>
#include <string.h>

namespace {

constexpr const char* HelpText =
    "Usage: zentrolux [--help | --version]\n"
    "An interactive Mandelbrot-set explorer that is also a processor benchmark.\n"
    "\n"
    "  left button    held over the picture: zoom in towards the pointer\n"
    "  right button   held: zoom out, down to the first zoom\n"
    "  middle button  back to the first view\n"
    "\n"
    "The labels show, top to bottom: Busy or Ready, the zoom, the iteration cap,\n"
    "the pointer's point in the complex plane (x, y), the last render's iteration\n"
    "total and rate in Mio/s, its time, and the running mean rate.\n"
    "ZENTROLUX_KERNEL=auto|fastest|avx512|wide|avx|scalar chooses the kernel.\n";

}  // namespace

const char* VersionText() { return "zentrolux " ZENTROLUX_VERSION; }

bool AnswerCommandLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--version") == 0) {
      printf("%s\n", VersionText());
      return true;
    }
    if (strcmp(argv[i], "--help") == 0) {
      fputs(HelpText, stdout);
      return true;
    }
  }
  return false;
}
