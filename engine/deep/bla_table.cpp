#include "engine/deep/bla_table.h"

#include <thread>

#include "engine/deep/deep_lanes.h"

namespace {

// The skipped square of a delta may be at most this share of the linear
// term: half an ulp of a double, so that a skip errs no more than the plain
// steps it replaces round. A larger share (2^-32 was tried) lets the error
// of every skip grow along long orbits near minibrots until escapes move:
// at the 1e14 centre a pixel escaped at 792 instead of 987.
const FloatExp TableEpsilon = {0.5, -52};  // 2^-53

FloatExp Abs(FloatExp re, FloatExp im) { return SquareRoot(re * re + im * im); }

BlaEntry<FloatExp> SingleStep(FloatExp zr, FloatExp zi) {
  // delta' = 2 Z delta + delta^2 + dc: linear while |delta| <= eps |2 Z|.
  BlaEntry<FloatExp> entry;
  entry.Ar = Twice(zr);
  entry.Ai = Twice(zi);
  entry.Br = ToFloatExp(1.0);
  entry.Bi = ToFloatExp(0.0);
  const FloatExp radius = TableEpsilon * Abs(entry.Ar, entry.Ai);
  entry.Radius2 = radius * radius;
  return entry;
}

// x, then y.
BlaEntry<FloatExp> Merge(const BlaEntry<FloatExp>& x, const BlaEntry<FloatExp>& y,
                         FloatExp largestDc) {
  BlaEntry<FloatExp> entry;
  entry.Ar = y.Ar * x.Ar - y.Ai * x.Ai;
  entry.Ai = y.Ar * x.Ai + y.Ai * x.Ar;
  entry.Br = y.Ar * x.Br - y.Ai * x.Bi + y.Br;
  entry.Bi = y.Ar * x.Bi + y.Ai * x.Br + y.Bi;
  // After x, |delta| <= |Ax| |delta| + |Bx| |dc| must stay within y's radius.
  const FloatExp zero = ToFloatExp(0.0);
  const FloatExp slack = SquareRoot(y.Radius2) - Abs(x.Br, x.Bi) * largestDc;
  FloatExp radius = zero;
  if (slack.M > 0.0) {
    const FloatExp ax = Abs(x.Ar, x.Ai);
    const FloatExp xRadius = SquareRoot(x.Radius2);
    radius = xRadius;
    if (ax.M != 0.0) {
      const FloatExp yRadius = slack / ax;
      if (NonNegativeLess(yRadius, xRadius)) radius = yRadius;
    }
  }
  entry.Radius2 = radius * radius;
  return entry;
}

bool Finite(double x) { return x - x == 0.0; }

BlaEntry<double> Narrow(const BlaEntry<FloatExp>& wide) {
  const BlaEntry<double> entry{ToDouble(wide.Ar), ToDouble(wide.Ai), ToDouble(wide.Br),
                               ToDouble(wide.Bi), ToDouble(wide.Radius2)};
  if (!Finite(entry.Ar) || !Finite(entry.Ai) || !Finite(entry.Br) || !Finite(entry.Bi) ||
      !Finite(entry.Radius2))
    return BlaEntry<double>{0.0, 0.0, 0.0, 0.0, 0.0};
  return entry;
}

// Fewer entries than this a part are not worth a thread.
constexpr size_t LeastEntriesAPart = 4096;

template <class F>
struct Part {
  const F* Run;
  size_t First, End;
};

template <class F>
void RunPart(void* argument) {
  const Part<F>& part = *static_cast<const Part<F>*>(argument);
  (*part.Run)(part.First, part.End);
}

// run(first, end) over 0 .. items in parts, as BlaBuildThreads says.
template <class F>
void InParts(const BlaBuildThreads& threads, size_t items, const F& run) {
  size_t parts = threads.Start == nullptr || threads.Count < 1 ? 1 : size_t(threads.Count);
  if (parts > items / LeastEntriesAPart) parts = items / LeastEntriesAPart;
  if (parts <= 1) {
    run(0, items);
    return;
  }
  std::vector<Part<F>> work(parts);
  std::vector<std::thread> started(parts);
  std::vector<char> onThread(parts, 0);
  for (size_t i = 0; i < parts; ++i)
    work[i] = Part<F>{&run, items * i / parts, items * (i + 1) / parts};
  for (size_t i = 1; i < parts; ++i)
    onThread[i] = threads.Start(started[i], static_cast<int>(i), RunPart<F>, &work[i]) ? 1 : 0;
  for (size_t i = 0; i < parts; ++i) {
    if (onThread[i] == 0) run(work[i].First, work[i].End);
  }
  for (size_t i = 1; i < parts; ++i) {
    if (onThread[i] != 0) started[i].join();
  }
}

template <typename T>
void AddChains(BlaTable<T>& table) {
  if (table.Levels.size() < 2) return;
  const int top = static_cast<int>(table.Levels.size()) - 1;
  const size_t chains = table.Levels[1].size();
  table.ChainStart.reserve(chains + 1);
  // A level's runs start where its chains reach it, so that the chains
  // hold one radius for every run of level 1 and up.
  size_t radii = 0;
  for (int k = 1; k <= top; ++k) radii += table.Levels[k].size();
  table.ChainRadius2.reserve(radii);
  for (size_t start = 0; start < chains; ++start) {
    table.ChainStart.push_back(static_cast<uint32_t>(table.ChainRadius2.size()));
    T least = table.Levels[1][start].Radius2;
    table.ChainRadius2.push_back(least);
    for (int k = 2; k <= top; ++k) {
      const int shift = table.LevelShift(k);
      // A sparse level starts a run only where 2^shift divides start.
      if ((start & ((size_t{1} << shift) - 1)) != 0) break;
      const size_t j = start >> shift;
      if (j >= table.Levels[k].size()) break;
      if (NonNegativeLess(table.Levels[k][j].Radius2, least)) least = table.Levels[k][j].Radius2;
      table.ChainRadius2.push_back(least);
    }
  }
  table.ChainStart.push_back(static_cast<uint32_t>(table.ChainRadius2.size()));
}

// The dense levels that BlaDenseBudgetBytes holds for the orbit, 1 at least.
int DenseLevelsInBudget(const ReferenceOrbit& orbit) {
  // A dense level costs an entry and a chain radius in each number type
  // for every iteration of the orbit.
  constexpr size_t levelBytes =
      sizeof(BlaEntry<FloatExp>) + sizeof(BlaEntry<double>) + sizeof(FloatExp) + sizeof(double);
  const size_t fits = BlaDenseBudgetBytes / (levelBytes * (size_t{orbit.Last} + 1));
  return fits > 64 ? 64 : fits < 1 ? 1 : static_cast<int>(fits);
}

}  // namespace

BlaTables BuildBlaTables(const ReferenceOrbit& orbit, FloatExp largestDc, int denseLevels,
                         const BlaBuildThreads& threads) {
  BlaTables tables;
  BlaTable<FloatExp>& table = tables.Wide;
  table.DenseLevels = denseLevels > 0 ? denseLevels : DenseLevelsInBudget(orbit);
  tables.Narrow.DenseLevels = table.DenseLevels;
  if (orbit.Last < 2) return tables;
  std::vector<BlaEntry<FloatExp>> level;
  level.reserve(orbit.Last - 1);
  for (uint32_t m = 1; m < orbit.Last; ++m)
    level.push_back(SingleStep(orbit.WideRe[m], orbit.WideIm[m]));
  table.Levels.push_back(std::move(level));
  // Level k from offset s: level k - 1 from s, then from s + 2^(k-1).
  const size_t steps = orbit.Last - 1;
  for (int k = 1; (size_t{1} << k) <= steps; ++k) {
    const std::vector<BlaEntry<FloatExp>>& below = table.Levels.back();
    const int belowShift = table.LevelShift(k - 1), shift = table.LevelShift(k);
    const size_t half = size_t{1} << (k - 1);
    std::vector<BlaEntry<FloatExp>> above(((steps - 2 * half) >> shift) + 1);
    InParts(threads, above.size(), [&](size_t first, size_t end) {
      for (size_t j = first; j < end; ++j) {
        const size_t start = j << shift;
        above[j] =
            Merge(below[start >> belowShift], below[(start + half) >> belowShift], largestDc);
      }
    });
    table.Levels.push_back(std::move(above));
    // Single steps only build level 1: no skip or chain reads them.
    if (k == 1) std::vector<BlaEntry<FloatExp>>().swap(table.Levels[0]);
  }
  AddChains(table);

  BlaTable<double>& narrow = tables.Narrow;
  for (const auto& wideLevel : table.Levels) {
    std::vector<BlaEntry<double>> entries(wideLevel.size());
    InParts(threads, entries.size(), [&](size_t first, size_t end) {
      for (size_t j = first; j < end; ++j) entries[j] = Narrow(wideLevel[j]);
    });
    narrow.Levels.push_back(std::move(entries));
  }
  AddChains(narrow);
  if (narrow.Levels.size() > BlaShortestSkip) {
    narrow.StepRows.assign(DeepLaneRowWidth * (size_t{orbit.Last} + 2), 0.0);
    for (size_t m = 0; m <= orbit.Last; ++m) {
      double* row = &narrow.StepRows[DeepLaneRowWidth * m];
      row[0] = orbit.Re[m];
      row[1] = orbit.Im[m];
      if (m == 0 || m >= narrow.ChainStart.size()) continue;  // no run from m
      const uint32_t from = narrow.ChainStart[m - 1];         // the chain of the run from m
      if (narrow.ChainStart[m] - from >= BlaShortestSkip)
        row[DeepLaneRowRadius] = narrow.ChainRadius2[from + BlaShortestSkip - 1];
    }
  }
  // No skip reads the short levels' entries: their radii are in the chains.
  for (int k = 1; k < BlaShortestSkip && k < static_cast<int>(table.Levels.size()); ++k) {
    std::vector<BlaEntry<FloatExp>>().swap(table.Levels[k]);
    std::vector<BlaEntry<double>>().swap(narrow.Levels[k]);
  }
  return tables;
}
