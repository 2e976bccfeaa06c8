#include "shell/spread_threads.h"

#include <system_error>

#ifdef __linux__
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace {

void StartOnOwnProcessor([[maybe_unused]] int band) {
#ifdef __linux__
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  const int count = CPU_COUNT(&allowed);
  if (count < 2) return;
  int wanted = band % count;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed) || wanted-- > 0) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    // Moving to that processor happens in the first call; the second lets
    // the scheduler move the thread again later.
    if (sched_setaffinity(0, sizeof one, &one) == 0) sched_setaffinity(0, sizeof allowed, &allowed);
    return;
  }
#elif defined(_WIN32)
  DWORD_PTR allowed = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system)) return;
  int count = 0;
  for (DWORD_PTR bits = allowed; bits != 0; bits &= bits - 1) ++count;
  if (count < 2) return;
  int wanted = band % count;
  for (DWORD_PTR bit = 1; bit != 0; bit <<= 1) {
    if ((allowed & bit) == 0 || wanted-- > 0) continue;
    // As above: the move happens at once, then the thread is free again.
    if (SetThreadAffinityMask(GetCurrentThread(), bit) != 0) {
      SwitchToThread();
      SetThreadAffinityMask(GetCurrentThread(), allowed);
    }
    return;
  }
#endif
}

}  // namespace

bool StartSpreadThread(std::thread& thread, int band, void (*work)(void*), void* argument) {
  try {
    thread = std::thread([=] {
      StartOnOwnProcessor(band);
      work(argument);
    });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}
