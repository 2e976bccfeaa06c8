#include "shell/win32/command_line_output.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/label_layout.h"

namespace {

constexpr DWORD PipeBytes = 1 << 16;  // far more than any answer
// Set for the second run that prints the answer into a pipe (see below).
constexpr const char* AnswerRunVariable = "ZENTROLUX_ANSWER_RUN";

// Whether printing to stream reaches something: the C library has it and
// its handle is a file, a pipe or a console. A windowed program
// started without handles (from cmd.exe or the desktop) has none.
bool StandardStreamWorks(FILE* stream, DWORD handle) {
  if (_fileno(stream) < 0) return false;
  HANDLE output = GetStdHandle(handle);
  return output != nullptr && output != INVALID_HANDLE_VALUE &&
         GetFileType(output) != FILE_TYPE_UNKNOWN;
}

// The answer's text, from a second run of this program with its standard
// output in a pipe: this run's C library cannot be given a standard output
// any more.
bool AnswerOfSecondRun(std::string* text) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, PipeBytes)) return false;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  char program[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  const char* line = GetCommandLineA();
  std::vector<char> commandLine(line, line + strlen(line) + 1);  // CreateProcess may write to it
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION run{};
  SetEnvironmentVariableA(AnswerRunVariable, "1");
  const bool started = length > 0 && length < MAX_PATH &&
                       CreateProcessA(program, commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &run);
  SetEnvironmentVariableA(AnswerRunVariable, nullptr);
  CloseHandle(writeEnd);  // the second run holds the only write end, so the read below ends
  if (started) {
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) {
      text->append(chunk, got);
    }
    WaitForSingleObject(run.hProcess, INFINITE);
    CloseHandle(run.hProcess);
    CloseHandle(run.hThread);
  }
  CloseHandle(readEnd);
  return started && !text->empty();
}

bool WriteAll(HANDLE output, const std::string& text) {
  DWORD written = 0;
  return WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

// The console of the program that started this one, or one this program
// was given already (AttachConsole then refuses with "access denied").
bool HasConsole(bool* attachedHere) {
  *attachedHere = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
  return *attachedHere || GetLastError() == ERROR_ACCESS_DENIED;
}

bool WriteToConsole(const std::string& text) {
  bool attachedHere = false;
  if (!HasConsole(&attachedHere)) return false;
  HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  const bool written = console != INVALID_HANDLE_VALUE && WriteAll(console, text);
  if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
  if (attachedHere) FreeConsole();
  return written;
}

}  // namespace

bool AnswerCommandLineOnWindows(int argc, const char* const* argv) {
  if (StandardStreamWorks(stdout, STD_OUTPUT_HANDLE) || getenv(AnswerRunVariable) != nullptr) {
    return AnswerCommandLine(argc, argv);
  }
  // Printed into nothing, but it tells whether there is an answer to show.
  if (!AnswerCommandLine(argc, argv)) return false;
  std::string text;
  if (!AnswerOfSecondRun(&text)) text = std::string(VersionText()) + "\n";
  if (!WriteToConsole(text)) MessageBoxA(nullptr, text.c_str(), WindowTitle, MB_OK);
  return true;
}

void ReportCommandLineError(const std::string& line) {
  if (StandardStreamWorks(stderr, STD_ERROR_HANDLE)) {
    fprintf(stderr, "%s\n", line.c_str());
    return;
  }
  if (!WriteToConsole(line + "\n")) MessageBoxA(nullptr, line.c_str(), WindowTitle, MB_OK);
}
