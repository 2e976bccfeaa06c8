// zentrolux-labels.exe [TITLE]: what the running program's window (or the
// window titled TITLE) holds, read back through the Win32 interface, for
// the end-to-end tests under Wine. Prints
// "client WIDTH HEIGHT", then one line per child window:
// "ID CLASS X Y WIDTH HEIGHT TEXT", the place in client coordinates.
#include <stdio.h>
#include <windows.h>

namespace {

BOOL CALLBACK PrintChild(HWND child, LPARAM parent) {
  char name[64] = "";
  char text[1024] = "";
  GetClassNameA(child, name, sizeof name);
  GetWindowTextA(child, text, sizeof text);
  RECT place;
  GetWindowRect(child, &place);
  POINT corner{place.left, place.top};
  ScreenToClient(reinterpret_cast<HWND>(parent), &corner);
  printf("%d %s %ld %ld %ld %ld %s\n", GetDlgCtrlID(child), name, corner.x, corner.y,
         place.right - place.left, place.bottom - place.top, text);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const char* title = argc > 1 ? argv[1] : "Zentrolux";
  HWND window = FindWindowA(nullptr, title);
  if (window == nullptr) {
    fprintf(stderr, "zentrolux-labels: no window \"%s\"\n", title);
    return 1;
  }
  RECT client;
  GetClientRect(window, &client);
  printf("client %ld %ld\n", client.right, client.bottom);
  EnumChildWindows(window, PrintChild, reinterpret_cast<LPARAM>(window));
  return 0;
}
