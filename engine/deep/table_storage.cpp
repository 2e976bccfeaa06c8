#include "engine/deep/table_storage.h"

#include <stdlib.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Storage from this size on is asked for in huge pages (Linux's
// transparent ones; elsewhere it is plain storage).
constexpr size_t HugePageBytes = size_t{2} << 20;
constexpr size_t LeastHugeStorage = 2 * HugePageBytes;
constexpr size_t CacheLineBytes = 64;

// Each vector starts some cache lines into its first huge page, a number
// its size chooses: vectors that all began on a huge page would put the
// same m of every one in the same cache sets.
constexpr size_t OffsetChoices = 61;  // a prime, so that sizes spread over them
size_t StorageOffset(size_t bytes) {
  return CacheLineBytes * (1 + (bytes / SmallestPageBytes) % OffsetChoices);
}

}  // namespace

#if defined(__linux__)
void* AllocateTableStorage(size_t bytes) {
  if (bytes < LeastHugeStorage) return ::operator new(bytes);
  const size_t offset = StorageOffset(bytes);
  const size_t rounded = (bytes + offset + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
  char* storage = static_cast<char*>(aligned_alloc(HugePageBytes, rounded));
  if (storage == nullptr) throw std::bad_alloc();
  // Only a hint: without transparent huge pages the storage serves as well.
  madvise(storage, rounded, MADV_HUGEPAGE);
  return storage + offset;
}

void FreeTableStorage(void* storage, size_t bytes) {
  if (bytes < LeastHugeStorage)
    ::operator delete(storage);
  else
    free(static_cast<char*>(storage) - StorageOffset(bytes));
}
#else
void* AllocateTableStorage(size_t bytes) { return ::operator new(bytes); }
void FreeTableStorage(void* storage, size_t) { ::operator delete(storage); }
#endif
