#include "shell/win32/win32_platform.h"

#include <d3d9.h>
#include <mmsystem.h>
#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "shell/label_layout.h"
#include "shell/win32/pixel_rows.h"

namespace {

constexpr const char* WindowClass = "Zentrolux";
constexpr DWORD WindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD LabelStyle = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
constexpr int WarpColumn = 511;
constexpr int WarpRow = 511;
constexpr UINT PictureBytesPerRow = PictureSize * sizeof(PixelWord);
const D3DFORMAT DisplayFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};

typedef IDirect3D9*(WINAPI* Direct3DCreate9Function)(UINT);

}  // namespace

struct Win32Backend {
  HINSTANCE Instance = nullptr;
  HWND Window = nullptr;
  HWND Labels[LabelCount] = {};
  HFONT Font = nullptr;

  HMODULE D3d9Library = nullptr;
  IDirect3D9* D3d = nullptr;
  IDirect3DDevice9* Device = nullptr;
  IDirect3DSurface9* BackBuffer = nullptr;
  D3DPRESENT_PARAMETERS Parameters{};
  SurfaceFormat Format = SurfaceFormat::X8R8G8B8;
  // The engine writes straight into the back buffer when it has the
  // engine's layout; otherwise into Picture, copied over at unlock. Picture
  // also keeps the last picture while the device is lost.
  bool Direct = false;
  std::vector<PixelWord> Picture = std::vector<PixelWord>(PixelCount, 0);
  bool Locked = false;  // the back buffer, by LockPicture
  bool Lost = false;
  bool PictureShown = false;  // a first picture exists, so repaints present

  // Loop codes the window procedure raised, and those taken at the gate,
  // handed out by later polls, oldest first.
  std::deque<int64_t> Held;
};

namespace {

Win32Backend& Of(void* backend) { return *static_cast<Win32Backend*>(backend); }

// The loop's code for a queued message, or NoEvent for one it does not act
// on. A double-click is a press like any other.
int64_t LoopCode(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return LeftDown;
    case WM_LBUTTONUP:
      return LeftUp;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      return RightDown;
    case WM_RBUTTONUP:
      return RightUp;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      return MiddleDown;
    default:
      return NoEvent;
  }
}

void PresentPicture(void* backend);

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  Win32Backend* b = reinterpret_cast<Win32Backend*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrA(
          window, GWLP_USERDATA,
          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams));
      break;
    case WM_CLOSE:
      // Not destroyed here: the loop ends the program when it takes this.
      if (b != nullptr) b->Held.push_back(CloseRequest);
      return 0;
    case WM_PAINT:
    case WM_SIZE:
      if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
      }
      // The last picture again, without a render.
      if (b != nullptr && b->PictureShown) PresentPicture(b);
      if (message == WM_PAINT) return 0;
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, w, l);
}

bool StartGraphics(Win32Backend& b, std::string* error) {
  // Loaded at run time, so that the program starts, and can say so, where
  // Direct3D 9 is missing.
  b.D3d9Library = LoadLibraryA("d3d9.dll");
  if (b.D3d9Library == nullptr) {
    *error = "d3d9.dll cannot be loaded";
    return false;
  }
  const auto create = reinterpret_cast<Direct3DCreate9Function>(
      reinterpret_cast<void*>(GetProcAddress(b.D3d9Library, "Direct3DCreate9")));
  b.D3d = create != nullptr ? create(D3D_SDK_VERSION) : nullptr;
  if (b.D3d == nullptr) {
    *error = "Direct3D 9 cannot be created";
    return false;
  }
  UINT modes = 0;
  for (D3DFORMAT format : DisplayFormats)
    modes += b.D3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, format);
  if (modes == 0) {
    *error = "the display has no 32-bit or 16-bit mode for Direct3D 9";
    return false;
  }
  return true;
}

bool OpenWindow(void* backend, std::string* error) {
  Win32Backend& b = Of(backend);
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = b.Instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = WindowClass;
  if (RegisterClassExA(&windowClass) == 0) {
    *error = "the window class cannot be registered";
    return false;
  }
  RECT outer{0, 0, WindowClientWidth, WindowClientHeight};
  AdjustWindowRectEx(&outer, WindowStyle, FALSE, 0);
  b.Window =
      CreateWindowExA(0, WindowClass, WindowTitle, WindowStyle, 0, 0, outer.right - outer.left,
                      outer.bottom - outer.top, nullptr, nullptr, b.Instance, &b);
  if (b.Window == nullptr) {
    *error = "the window cannot be opened";
    return false;
  }
  ShowWindow(b.Window, SW_SHOWNORMAL);
  UpdateWindow(b.Window);
  return StartGraphics(b, error);
}

double DisplayDpiY(void* backend) {
  HDC context = GetDC(Of(backend).Window);
  const int dpi = GetDeviceCaps(context, LOGPIXELSY);
  ReleaseDC(Of(backend).Window, context);
  return dpi;
}

void CreateLabel(void* backend, LabelId id, int x, int y, int width, int height, const char* text) {
  if (id < 1 || id > LabelCount) return;
  Win32Backend& b = Of(backend);
  b.Labels[id - 1] =
      CreateWindowExA(0, "Static", text, LabelStyle, x, y, width, height, b.Window,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), b.Instance, nullptr);
}

void SetLabelFont(void* backend, const char* family, int pixelHeight) {
  Win32Backend& b = Of(backend);
  b.Font = CreateFontA(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, family);
  if (b.Font == nullptr) return;  // the labels keep the system font
  for (HWND label : b.Labels) {
    if (label != nullptr) SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(b.Font), TRUE);
  }
}

// A Static control repaints itself as soon as its text is set.
void SetLabelText(void* backend, LabelId id, const std::string& text) {
  if (id < 1 || id > LabelCount || Of(backend).Labels[id - 1] == nullptr) return;
  SetWindowTextA(Of(backend).Labels[id - 1], text.c_str());
}

// The back buffer takes the engine's layout where the adapter allows it;
// anything else is converted row by row.
D3DFORMAT ChooseBackBufferFormat(Win32Backend& b, D3DFORMAT display) {
  if (SUCCEEDED(b.D3d->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, display, D3DFMT_X8R8G8B8,
                                       TRUE))) {
    return D3DFMT_X8R8G8B8;
  }
  return display;
}

bool TakeBackBuffer(Win32Backend& b) {
  if (FAILED(b.Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &b.BackBuffer))) return false;
  D3DLOCKED_RECT locked;
  if (FAILED(b.BackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return false;
  b.Direct = b.Format == SurfaceFormat::X8R8G8B8 && locked.Pitch == PictureBytesPerRow;
  b.BackBuffer->UnlockRect();
  return true;
}

bool OpenPictureSurface(void* backend, std::string* error) {
  Win32Backend& b = Of(backend);
  D3DDISPLAYMODE mode;
  D3DCAPS9 caps;
  if (FAILED(b.D3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)) ||
      FAILED(b.D3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps))) {
    *error = "the display mode or the device capabilities cannot be read";
    return false;
  }
  const D3DFORMAT format = ChooseBackBufferFormat(b, mode.Format);
  if (format == D3DFMT_X8R8G8B8) {
    b.Format = SurfaceFormat::X8R8G8B8;
  } else if (format == D3DFMT_R5G6B5) {
    b.Format = SurfaceFormat::R5G6B5;
  } else if (format == D3DFMT_X1R5G5B5) {
    b.Format = SurfaceFormat::X1R5G5B5;
  } else {
    *error = "the display mode has a format the picture cannot take";
    return false;
  }
  D3DPRESENT_PARAMETERS& p = b.Parameters;
  p.BackBufferWidth = PictureSize;
  p.BackBufferHeight = PictureSize;
  p.BackBufferFormat = format;
  p.BackBufferCount = 1;
  p.MultiSampleType = D3DMULTISAMPLE_NONE;
  p.SwapEffect = D3DSWAPEFFECT_COPY;  // the back buffer keeps the picture after a present
  // The device draws on the main window, into the picture's rectangle only:
  // under Wine a device on a child window draws nowhere visible.
  p.hDeviceWindow = b.Window;
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = FALSE;
  p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  // FPU_PRESERVE: the device must not change the thread's floating-point
  // settings, on which every count depends.
  const DWORD vertices = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                             ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                             : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  if (FAILED(b.D3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, b.Window,
                                 vertices | D3DCREATE_FPU_PRESERVE, &p, &b.Device))) {
    *error = "the Direct3D 9 device cannot be created";
    return false;
  }
  if (!TakeBackBuffer(b)) {
    *error = "the back buffer cannot be locked";
    return false;
  }
  b.Device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
  return true;
}

void ShowErrorBox(void* backend, const char* title, const char* text) {
  MessageBoxA(Of(backend).Window, text, title, MB_OK);
}

void Close(void* backend) {
  Win32Backend& b = Of(backend);
  if (b.BackBuffer != nullptr) b.BackBuffer->Release();
  if (b.Device != nullptr) b.Device->Release();
  if (b.D3d != nullptr) b.D3d->Release();
  b.BackBuffer = nullptr;
  b.Device = nullptr;
  b.D3d = nullptr;
  if (b.Window != nullptr) DestroyWindow(b.Window);  // the labels with it
  b.Window = nullptr;
  for (HWND& label : b.Labels) label = nullptr;
  if (b.Font != nullptr) DeleteObject(b.Font);
  b.Font = nullptr;
  if (b.D3d9Library != nullptr) FreeLibrary(b.D3d9Library);
  b.D3d9Library = nullptr;
  UnregisterClassA(WindowClass, b.Instance);
}

// The picture into the back buffer, converted where needed.
bool CopyIntoBackBuffer(Win32Backend& b) {
  D3DLOCKED_RECT locked;
  if (FAILED(b.BackBuffer->LockRect(&locked, nullptr, 0))) return false;
  CopyPictureRows(b.Picture.data(), b.Format, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
  b.BackBuffer->UnlockRect();
  return true;
}

// True when the device can be drawn on, resetting it once the system
// allows. While it is lost, nothing touches the back buffer.
bool DeviceReady(Win32Backend& b) {
  if (b.Device == nullptr) return false;
  const HRESULT state = b.Device->TestCooperativeLevel();
  if (state == D3D_OK && !b.Lost) return true;
  if (state == D3DERR_DEVICELOST) {
    b.Lost = true;
    return false;
  }
  if (state != D3DERR_DEVICENOTRESET && state != D3D_OK) return false;
  if (b.BackBuffer != nullptr) b.BackBuffer->Release();
  b.BackBuffer = nullptr;
  if (FAILED(b.Device->Reset(&b.Parameters)) || !TakeBackBuffer(b)) return false;
  b.Lost = false;
  // The last picture again, from the copy kept for this.
  return CopyIntoBackBuffer(b);
}

// Keeps a copy of the picture for a reset when the device has just been
// found lost and the engine wrote into the back buffer itself.
void Lose(Win32Backend& b) {
  if (!b.Lost && b.Direct && b.BackBuffer != nullptr) {
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(b.BackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      for (int row = 0; row < PictureSize; ++row) {
        memcpy(&b.Picture[static_cast<size_t>(row) * PictureSize],
               static_cast<const uint8_t*>(locked.pBits) + row * locked.Pitch, PictureBytesPerRow);
      }
      b.BackBuffer->UnlockRect();
    }
  }
  b.Lost = true;
}

PixelWord* LockPicture(void* backend) {
  Win32Backend& b = Of(backend);
  if (!DeviceReady(b)) return b.Picture.data();  // kept for when the device is back
  if (!b.Direct) return b.Picture.data();
  D3DLOCKED_RECT locked;
  if (FAILED(b.BackBuffer->LockRect(&locked, nullptr, 0))) {
    Lose(b);
    return b.Picture.data();
  }
  b.Locked = true;
  return static_cast<PixelWord*>(locked.pBits);
}

void UnlockPicture(void* backend) {
  Win32Backend& b = Of(backend);
  if (b.Locked) {
    b.BackBuffer->UnlockRect();
    b.Locked = false;
  } else if (!b.Lost && b.BackBuffer != nullptr) {
    CopyIntoBackBuffer(b);
  }
}

void PresentPicture(void* backend) {
  Win32Backend& b = Of(backend);
  b.PictureShown = true;
  if (!DeviceReady(b)) return;
  const RECT picture{0, 0, PictureSize, PictureSize};
  if (b.Device->Present(&picture, &picture, nullptr, nullptr) == D3DERR_DEVICELOST) Lose(b);
}

// Takes queued messages until one the loop acts on; the rest are used up
// here, so that a burst of pointer moves cannot delay a button.
int64_t TakeMessages(Win32Backend& b) {
  MSG message;
  while (b.Held.empty() && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
    if (!b.Held.empty()) break;  // the window procedure raised an event
    const int64_t code = LoopCode(message.message);
    if (code != NoEvent) return code;
  }
  if (b.Held.empty()) return NoEvent;
  const int64_t code = b.Held.front();
  b.Held.pop_front();
  return code;
}

int64_t PollEvent(void* backend) {
  Win32Backend& b = Of(backend);
  if (!b.Held.empty()) {
    const int64_t code = b.Held.front();
    b.Held.pop_front();
    return code;
  }
  return TakeMessages(b);
}

void Sleep1ms(void*) {
  timeBeginPeriod(1);
  Sleep(1);
  timeEndPeriod(1);
}

// Repaints and moves happen; buttons and the close request wait in order.
void WaitAtGate(void* backend) {
  Win32Backend& b = Of(backend);
  std::deque<int64_t> held;
  held.swap(b.Held);
  for (int64_t code = TakeMessages(b); code != NoEvent; code = TakeMessages(b)) {
    held.push_back(code);
  }
  held.swap(b.Held);
  Sleep1ms(backend);
}

// -1 for both unless the pointer lies inside the client area; coordinates
// only, whatever window lies over it.
bool ClientPointer(Win32Backend& b, POINT* point) {
  RECT client;
  if (b.Window == nullptr || !GetCursorPos(point) || !ScreenToClient(b.Window, point) ||
      !GetClientRect(b.Window, &client)) {
    return false;
  }
  return point->x >= 0 && point->x < client.right && point->y >= 0 && point->y < client.bottom;
}

int PointerX(void* backend) {
  POINT point;
  return ClientPointer(Of(backend), &point) ? point.x : -1;
}

int PointerY(void* backend) {
  POINT point;
  return ClientPointer(Of(backend), &point) ? point.y : -1;
}

// Client (511, 511) wherever the window is.
void WarpPointer(void* backend) {
  Win32Backend& b = Of(backend);
  POINT point{WarpColumn, WarpRow};
  if (b.Window != nullptr && ClientToScreen(b.Window, &point)) SetCursorPos(point.x, point.y);
}

int64_t CounterFrequency(void*) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

int64_t CounterCount(void*) {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

}  // namespace

Win32Backend* CreateWin32Backend() {
  // Device pixels: the picture stays 1024 x 1024 on a scaled display, and
  // the label font is sized from the display's real density.
  SetProcessDPIAware();
  Win32Backend* backend = new Win32Backend;
  backend->Instance = GetModuleHandleA(nullptr);
  return backend;
}

void DestroyWin32Backend(Win32Backend* backend) {
  Close(backend);
  delete backend;
}

Platform Win32Platform(Win32Backend* backend) {
  Platform p{};
  p.Backend = backend;
  p.Timer = Clock{nullptr, CounterFrequency, CounterCount};
  p.OpenWindow = OpenWindow;
  p.DisplayDpiY = DisplayDpiY;
  p.CreateLabel = CreateLabel;
  p.SetLabelFont = SetLabelFont;
  p.OpenPictureSurface = OpenPictureSurface;
  p.ShowErrorBox = ShowErrorBox;
  p.Close = Close;
  p.SetLabelText = SetLabelText;
  p.LockPicture = LockPicture;
  p.UnlockPicture = UnlockPicture;
  p.PresentPicture = PresentPicture;
  p.PollEvent = PollEvent;
  p.PointerX = PointerX;
  p.PointerY = PointerY;
  p.Sleep1ms = Sleep1ms;
  p.WaitAtGate = WaitAtGate;
  p.WarpPointer = WarpPointer;
  return p;
}
