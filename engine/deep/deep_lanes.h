// The doubles stage of many pixels, four at a time in AVX2 lanes: the same
// operations in the same order as the one-pixel loop, so the same results
// bit for bit. Plain data only: the AVX2 object must define nothing that
// code for other processors could link to.
#pragma once

#include <stdint.h>

// What the lanes read: the orbit in doubles and the doubles table.
struct DeepLaneTables {
  const double* Zr;
  const double* Zi;
  int Levels;                        // 0: no table
  const double* const* Entries;      // Entries[k]: level k's entries, 5 doubles each
  const int64_t* Sizes;              // entries of each level
  uint64_t Cap;
  uint32_t Last;
  bool Rebase;
  bool Leave;    // stop where |delta|^2 falls below Limit (a wide view)
  double Limit;
};

enum class DeepLaneEnd : int32_t { Going, Escaped, Capped, Switch };

// A pixel's doubles stage: read from where it stands, written back where it
// ends (Going: left to the one-pixel loop).
struct DeepLaneJob {
  double Xr, Xi, Dcr, Dci;
  uint64_t N, Skipped;
  uint32_t M;
  DeepLaneEnd End;
};

// More levels than any orbit could fill (2^40 iterations).
constexpr int DeepTableMostLevels = 40;

// Runs the jobs until each has ended, or until too few are left to fill the
// lanes; only where the processor and the OS support AVX2.
void RunDeepLanesAvx2(const DeepLaneTables& tables, DeepLaneJob* jobs, int count);
