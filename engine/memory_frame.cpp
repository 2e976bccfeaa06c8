#include "engine/memory_frame.h"

namespace {

PixelWord* LockMemory(void* context) {
  MemoryFrame& frame = *static_cast<MemoryFrame*>(context);
  ++frame.Locks;
  return frame.RefuseLock ? nullptr : frame.Pixels.data();
}

void UnlockMemory(void* context) { ++static_cast<MemoryFrame*>(context)->Unlocks; }

void PresentMemory(void* context) { ++static_cast<MemoryFrame*>(context)->Presents; }

}  // namespace

FrameTarget MemoryFrameTarget(MemoryFrame& frame) {
  return FrameTarget{&frame, LockMemory, UnlockMemory, PresentMemory};
}
