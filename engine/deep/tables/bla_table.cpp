#include "engine/deep/tables/bla_table.h"

#include <string.h>

#include "engine/deep/lanes/deep_lanes.h"
#include "engine/thread_team.h"

static_assert(CubicLevel >= BlaShortestSkip,
              "a lane's pixel leaves for a third-order run only where a linear skip has room");
static_assert(QuadraticLaneRun >= BlaShortestSkip,
              "a lane's pixel leaves for a second-order run only where a linear skip has room");

namespace {

const FloatExp TableEpsilon = ToFloatExp(BlaStepEpsilon);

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

BlaEntry<double> Narrow(const BlaEntry<FloatExp>& floatExp) {
  const BlaEntry<double> entry{ToDouble(floatExp.Ar), ToDouble(floatExp.Ai), ToDouble(floatExp.Br),
                               ToDouble(floatExp.Bi), ToDouble(floatExp.Radius2)};
  if (!Finite(entry.Ar) || !Finite(entry.Ai) || !Finite(entry.Br) || !Finite(entry.Bi) ||
      !Finite(entry.Radius2))
    return BlaEntry<double>{0.0, 0.0, 0.0, 0.0, 0.0};
  return entry;
}

// Fewer entries than this a part are not worth waking a thread.
constexpr size_t LeastEntriesAPart = 1024;
// A page's first write costs a fault, as much as tens of merges.
constexpr size_t LeastPagesAPart = 16;

// New storage is first written a page at a time.
constexpr size_t PageBytes = SmallestPageBytes;

struct Storage {
  char* First;
  size_t Bytes;
};

// A table vector sized without being written, and its storage noted for
// ZeroPages.
template <typename T>
void Size(TableVector<T>& vector, size_t size, std::vector<Storage>& storage) {
  vector.resize(size);
  storage.push_back(Storage{reinterpret_cast<char*>(vector.data()), size * sizeof(T)});
}

size_t Pages(const Storage& storage) { return (storage.Bytes + PageBytes - 1) / PageBytes; }

// Zeroes the storage in parts of whole pages, as a plain resize would on
// one thread.
void ZeroPages(const std::vector<Storage>& storage, ThreadTeam& team) {
  std::vector<size_t> pagesBefore(storage.size() + 1, 0);
  for (size_t i = 0; i < storage.size(); ++i)
    pagesBefore[i + 1] = pagesBefore[i] + Pages(storage[i]);
  InParts(
      team, pagesBefore.back(),
      [&](size_t first, size_t end) {
        for (size_t i = 0; i < storage.size(); ++i) {
          const size_t from = first > pagesBefore[i] ? first : pagesBefore[i];
          const size_t to = end < pagesBefore[i + 1] ? end : pagesBefore[i + 1];
          if (from >= to) continue;
          const size_t offset = (from - pagesBefore[i]) * PageBytes;
          const size_t last = (to - pagesBefore[i]) * PageBytes;
          const size_t stop = last < storage[i].Bytes ? last : storage[i].Bytes;
          memset(storage[i].First + offset, 0, stop - offset);
        }
      },
      LeastPagesAPart);
}

// What the build needs of the table's shape: level k holds runs of 2^k
// single steps, of which the orbit has Steps.
struct Shape {
  size_t Steps;
  int Top;          // the highest level
  int DenseLevels;  // as in BlaTable
  int Tiled;        // levels 0 to this one are built in tiles
};

int Shift(const Shape& shape, int k) { return k > shape.DenseLevels ? k - shape.DenseLevels : 0; }

size_t LevelSize(const Shape& shape, int k) {
  return ((shape.Steps - (size_t{1} << k)) >> Shift(shape, k)) + 1;
}

// The runs from start of levels 1, 2, ...: a level holds a run from start
// if 2^shift divides start and the run ends within the orbit, and if it
// does, so do the levels below.
int ChainLength(const Shape& shape, size_t start) {
  int length = 1;
  for (int k = 2; k <= shape.Top; ++k) {
    if ((start & ((size_t{1} << Shift(shape, k)) - 1)) != 0) break;
    if ((start >> Shift(shape, k)) >= LevelSize(shape, k)) break;
    ++length;
  }
  return length;
}

// The chain radii before start's: each level's runs from below start.
size_t ChainOffset(const Shape& shape, size_t start) {
  size_t offset = 0;
  for (int k = 1; k <= shape.Top; ++k) {
    const size_t stride = size_t{1} << Shift(shape, k);
    const size_t runs = (start + stride - 1) / stride, size = LevelSize(shape, k);
    offset += runs < size ? runs : size;
  }
  return offset;
}

// The least of a chain so far and the next level's radius.
template <typename T>
T Least(T radius, T chain) {
  return NonNegativeLess(radius, chain) ? radius : chain;
}

// The starts a tile covers: few enough that its levels stay in the cache,
// since the levels below BlaShortestSkip are built in its scratch. A
// multiple of the stride of every level built in tiles, which is
// 2^(BlaShortestSkip - 1) at most.
constexpr size_t TileStarts = 2048;
static_assert(TileStarts % (size_t{1} << (BlaShortestSkip - 1)) == 0, "tiles start on strides");

// The starts from first to end of levels 0 to shape.Tiled, one on top of
// the other in scratch: level k from start t is level k - 1 from t, then
// from t + 2^(k - 1), so each level is built in place from the one below,
// each for the starts that the levels above read. Writes the chains of
// those starts up to shape.Tiled (the FloatExp ones where that table is
// built), the entries of shape.Tiled into tiled if they are kept, and the
// lanes' rows from m = first + 1.
void BuildTile(const ReferenceOrbit& orbit, FloatExp largestDc, const Shape& shape, size_t first,
               size_t end, std::vector<BlaEntry<FloatExp>>& scratch,
               TableVector<BlaEntry<FloatExp>>& tiled, BlaTables& tables) {
  BlaTable<FloatExp>& floatExp = tables.FloatExps;
  BlaTable<double>& narrow = tables.Narrow;
  const bool floatExpChains = !floatExp.ChainStart.empty();
  const size_t reach = size_t{1} << shape.Tiled;
  size_t offset = ChainOffset(shape, first);
  for (size_t t = first; t < end; ++t) {
    narrow.ChainStart[t] = static_cast<uint32_t>(offset);
    if (floatExpChains) floatExp.ChainStart[t] = narrow.ChainStart[t];
    offset += ChainLength(shape, t);
  }
  const size_t singleEnd = end + reach - 1 < shape.Steps ? end + reach - 1 : shape.Steps;
  for (size_t t = first; t < singleEnd; ++t)
    scratch[t - first] = SingleStep(orbit.FloatExpRe[t + 1], orbit.FloatExpIm[t + 1]);
  const bool kept = shape.Tiled >= BlaShortestSkip;
  for (int k = 1; k <= shape.Tiled; ++k) {
    const size_t span = size_t{1} << k, half = span / 2;
    const int shift = Shift(shape, k);
    const size_t needed = end + reach - span, last = shape.Steps - span + 1;
    const size_t levelEnd = needed < last ? needed : last;
    for (size_t t = first; t < levelEnd; t += size_t{1} << shift) {
      BlaEntry<FloatExp>& entry = scratch[t - first];
      entry = Merge(entry, scratch[t - first + half], largestDc);
      if (t >= end) continue;  // read by the levels above only
      const BlaEntry<double> narrowEntry = Narrow(entry);
      const size_t c = narrow.ChainStart[t] + k - 1;
      if (floatExpChains)
        floatExp.ChainRadius2[c] =
            k == 1 ? entry.Radius2 : Least(entry.Radius2, floatExp.ChainRadius2[c - 1]);
      narrow.ChainRadius2[c] =
          k == 1 ? narrowEntry.Radius2 : Least(narrowEntry.Radius2, narrow.ChainRadius2[c - 1]);
      if (kept && k == shape.Tiled) {
        tiled[t >> shift] = entry;
        narrow.Levels[k][t >> shift] = narrowEntry;
      } else if (k >= BlaShortestRun && k < BlaShortestSkip) {
        narrow.Levels[k][t >> shift] = narrowEntry;
      }
    }
  }
  if (narrow.StepRows.empty()) return;
  for (size_t t = first; t < end; ++t) {
    double* row = &narrow.StepRows[DeepLaneRowWidth * (t + 1)];
    row[0] = orbit.Re[t + 1];
    row[1] = orbit.Im[t + 1];
    if (ChainLength(shape, t) >= BlaShortestSkip)  // the chain of the run from m = t + 1
      row[DeepLaneRowRadius] = narrow.ChainRadius2[narrow.ChainStart[t] + BlaShortestSkip - 1];
  }
}

// Whether the orbit passes within CubicApproach of 0 after its start: only
// there do its periods' approaches end the second-order runs of pixels
// that shadow it, and the third-order runs pay for their build (c = i,
// whose orbit keeps |Z| >= 1, takes none and would build them for 5 %).
constexpr double CubicApproach = 0x1p-10;
bool ComesNearZero(const ReferenceOrbit& orbit) {
  for (size_t m = 1; m < orbit.Last; ++m) {
    if (orbit.Re[m] * orbit.Re[m] + orbit.Im[m] * orbit.Im[m] < CubicApproach * CubicApproach)
      return true;
  }
  return false;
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
                         const BlaBuildThreads& threads, const BlaParts& parts) {
  BlaTables tables;
  BlaTable<FloatExp>& floatExp = tables.FloatExps;
  BlaTable<double>& narrow = tables.Narrow;
  floatExp.DenseLevels = denseLevels > 0 ? denseLevels : DenseLevelsInBudget(orbit);
  narrow.DenseLevels = floatExp.DenseLevels;
  if (orbit.Last < 2) return tables;
  Shape shape;
  shape.Steps = orbit.Last - 1;
  shape.DenseLevels = floatExp.DenseLevels;
  shape.Top = 0;
  while ((size_t{2} << shape.Top) <= shape.Steps) ++shape.Top;
  if (shape.Top == 0) {
    // A single step builds no level: it stays, the table's only entry.
    const BlaEntry<FloatExp> entry = SingleStep(orbit.FloatExpRe[1], orbit.FloatExpIm[1]);
    if (parts.FloatExps) floatExp.Levels.assign(1, TableVector<BlaEntry<FloatExp>>(1, entry));
    narrow.Levels.assign(1, TableVector<BlaEntry<double>>(1, Narrow(entry)));
    return tables;
  }
  shape.Tiled = shape.Top < BlaShortestSkip ? shape.Top : BlaShortestSkip;
  // No skip reads the entries of single steps, nor in FloatExp numbers
  // those of the levels below BlaShortestSkip: their radii are in the
  // chains.
  if (parts.FloatExps) floatExp.Levels.resize(shape.Top + 1);
  narrow.Levels.resize(shape.Top + 1);
  const size_t chains = LevelSize(shape, 1);
  size_t radii = 0;
  for (int k = 1; k <= shape.Top; ++k) radii += LevelSize(shape, k);

  std::vector<Storage> storage;
  if (parts.FloatExps) Size(floatExp.ChainStart, chains + 1, storage);
  Size(narrow.ChainStart, chains + 1, storage);
  if (parts.FloatExps) Size(floatExp.ChainRadius2, radii, storage);
  Size(narrow.ChainRadius2, radii, storage);
  // Without the FloatExp table, each of its levels is kept only until the
  // level above is merged from it, in two vectors taken in turn: its
  // entries are the merges' operands, so that the doubles table is the
  // same either way.
  TableVector<BlaEntry<FloatExp>> passing[2];
  for (int k = BlaShortestRun; k <= shape.Top; ++k) {
    if (k >= BlaShortestSkip && parts.FloatExps)
      Size(floatExp.Levels[k], LevelSize(shape, k), storage);
    if (k >= BlaShortestSkip && !parts.FloatExps && k <= shape.Tiled + 1)
      Size(passing[k & 1], LevelSize(shape, k), storage);
    Size(narrow.Levels[k], LevelSize(shape, k), storage);
  }
  const auto floatExpLevel = [&](int k) -> TableVector<BlaEntry<FloatExp>>& {
    return parts.FloatExps ? floatExp.Levels[k] : passing[k & 1];
  };
  const size_t rowValues = DeepLaneRowWidth * (size_t{orbit.Last} + 2);
  if (shape.Top >= BlaShortestSkip) Size(narrow.StepRows, rowValues, storage);
  size_t pages = 0;
  for (const Storage& part : storage) pages += Pages(part);
  ThreadTeam team;
  const size_t entryParts = chains / LeastEntriesAPart, pageParts = pages / LeastPagesAPart;
  const size_t members = entryParts > pageParts ? entryParts : pageParts;
  StartThreadTeam(team, threads.Start,
                  members < size_t(threads.Count) ? int(members) : threads.Count);
  ZeroPages(storage, team);

  // Whole tiles in each part, so that every tile starts where the strides
  // of its levels divide.
  InParts(
      team, chains,
      [&](size_t first, size_t end) {
        std::vector<BlaEntry<FloatExp>> scratch(TileStarts + (size_t{1} << shape.Tiled) - 1);
        const auto tileStart = [&](size_t start) {
          const size_t rounded = (start + TileStarts - 1) / TileStarts * TileStarts;
          return rounded < chains ? rounded : chains;
        };
        for (size_t t = tileStart(first); t < tileStart(end); t += TileStarts) {
          const size_t tileEnd = t + TileStarts < chains ? t + TileStarts : chains;
          BuildTile(orbit, largestDc, shape, t, tileEnd, scratch, floatExpLevel(shape.Tiled),
                    tables);
        }
      },
      LeastEntriesAPart);
  narrow.ChainStart[chains] = static_cast<uint32_t>(radii);
  if (parts.FloatExps) floatExp.ChainStart[chains] = narrow.ChainStart[chains];
  if (!narrow.StepRows.empty()) {
    // The rows from which no run starts: m = 0 and the orbit's last two.
    for (size_t m = 0; m <= orbit.Last; m = m == 0 ? chains + 1 : m + 1) {
      narrow.StepRows[DeepLaneRowWidth * m] = orbit.Re[m];
      narrow.StepRows[DeepLaneRowWidth * m + 1] = orbit.Im[m];
    }
  }

  if (parts.SecondOrder && !narrow.StepRows.empty())
    tables.Quadratic = BuildQuadraticRuns(orbit, largestDc, team);
  if (parts.SecondOrder && !narrow.StepRows.empty() && ComesNearZero(orbit))
    tables.Cubic = BuildCubicRuns(orbit, largestDc, team);
  if (tables.Cubic.Starts > 0) {
    // And for a third-order one.
    for (size_t t = 0; t < tables.Cubic.Starts; ++t) {
      double& radius2 = narrow.StepRows[DeepLaneRowWidth * (1 + t) + DeepLaneRowRadius];
      if (radius2 < tables.Cubic.Radius2[t]) radius2 = tables.Cubic.Radius2[t];
    }
  }
  if (tables.Quadratic.Top() >= QuadraticLaneRun) {
    // A lane leaves for a second-order run as for a linear one.
    const size_t stride = size_t{1} << tables.Quadratic.Shift(QuadraticLaneRun);
    const QuadraticRun* shortest = tables.Quadratic.Level(QuadraticLaneRun);
    for (size_t j = 0; j < tables.Quadratic.LevelSize(QuadraticLaneRun); ++j) {
      double& radius2 = narrow.StepRows[DeepLaneRowWidth * (1 + j * stride) + DeepLaneRowRadius];
      if (radius2 < shortest[j].Radius2) radius2 = shortest[j].Radius2;
    }
  }

  // Level k from offset s: level k - 1 from s, then from s + 2^(k-1).
  for (int k = shape.Tiled + 1; k <= shape.Top; ++k) {
    const TableVector<BlaEntry<FloatExp>>& below = floatExpLevel(k - 1);
    const int belowShift = Shift(shape, k - 1), shift = Shift(shape, k);
    const size_t half = size_t{1} << (k - 1);
    TableVector<BlaEntry<FloatExp>>& above = floatExpLevel(k);
    TableVector<BlaEntry<double>>& narrowAbove = narrow.Levels[k];
    InParts(
        team, narrowAbove.size(),
        [&](size_t first, size_t end) {
          for (size_t j = first; j < end; ++j) {
            const size_t start = j << shift;
            const BlaEntry<FloatExp> entry =
                Merge(below[start >> belowShift], below[(start + half) >> belowShift], largestDc);
            const BlaEntry<double> narrowEntry = Narrow(entry);
            above[j] = entry;
            narrowAbove[j] = narrowEntry;
            // Every run of a level above level 1 extends its start's chain.
            const size_t c = narrow.ChainStart[start] + k - 1;
            if (parts.FloatExps)
              floatExp.ChainRadius2[c] = Least(entry.Radius2, floatExp.ChainRadius2[c - 1]);
            narrow.ChainRadius2[c] = Least(narrowEntry.Radius2, narrow.ChainRadius2[c - 1]);
          }
        },
        LeastEntriesAPart);
  }
  EndThreadTeam(team);

  if (!narrow.StepRows.empty()) {
    if (parts.FloatExps) {
      const LandingTable<FloatExp> levels{&floatExp.Levels, floatExp.DenseLevels, BlaShortestSkip};
      tables.FloatExpLanding = BuildFloatExpLandingRuns(orbit, largestDc, levels);
      tables.Landing = NarrowLandingRuns(tables.FloatExpLanding);
    } else {
      const LandingTable<double> levels{&narrow.Levels, narrow.DenseLevels, BlaShortestRun};
      tables.Landing = BuildLandingRuns(orbit, largestDc, levels);
    }
    const LandingRuns<double>& landing = tables.Landing;
    for (size_t m = 0; m < landing.At.size(); ++m) {
      if (landing.At[m] == 0) continue;
      const double shortest = landing.Runs[landing.First[landing.At[m] - 1]].Radius2;
      double& radius2 = narrow.StepRows[DeepLaneRowWidth * m + DeepLaneRowRadius];
      if (radius2 < shortest) radius2 = shortest;
    }
  }
  return tables;
}
