// The window program's command line: --version and --help are answered on
// standard output before any window opens; every other argument is ignored.
#pragma once

// True when one of them was given and answered; the program then ends.
bool AnswerCommandLine(int argc, const char* const* argv);

// "zentrolux" and the version, as --version prints it.
const char* VersionText();
