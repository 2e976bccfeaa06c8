// --help and --version for the Windows program, which has no console of its
// own: the text goes to standard output where it was redirected, else to
// the console of the program that started this one, else into a message box.
#pragma once

#include <string>

// True when the command line asked for a text and it was shown; the
// program then ends.
bool AnswerCommandLineOnWindows(int argc, const char* const* argv);

// A line about a bad command line, where the user can read it: standard
// error where it goes somewhere, else the starting program's console, else
// a message box.
void ReportCommandLineError(const std::string& line);
