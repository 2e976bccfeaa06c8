#include "engine/deep/bla_table.h"

namespace {

// The skipped square of a delta may be at most this share of the linear
// term: small enough that the table's error stays near the doubles' own.
const FloatExp TableEpsilon = {0.5, -29};  // 2^-30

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

template <typename T>
void AddChains(BlaTable<T>& table) {
  if (table.Levels.size() < 2) return;
  const int top = static_cast<int>(table.Levels.size()) - 1;
  const size_t chains = table.Levels[1].size();
  table.ChainStart.reserve(chains + 1);
  for (size_t i = 0; i < chains; ++i) {
    table.ChainStart.push_back(static_cast<uint32_t>(table.ChainRadius2.size()));
    const uint64_t start = 2 * static_cast<uint64_t>(i);
    // A run of 2^k iterations starts only where 2^k divides start.
    const int highest = start == 0                     ? top
                        : __builtin_ctzll(start) < top ? __builtin_ctzll(start)
                                                       : top;
    T least = table.Levels[1][i].Radius2;
    table.ChainRadius2.push_back(least);
    for (int k = 2; k <= highest; ++k) {
      const uint64_t j = start >> k;
      if (j >= table.Levels[k].size()) break;
      if (NonNegativeLess(table.Levels[k][j].Radius2, least)) least = table.Levels[k][j].Radius2;
      table.ChainRadius2.push_back(least);
    }
  }
  table.ChainStart.push_back(static_cast<uint32_t>(table.ChainRadius2.size()));
}

}  // namespace

BlaTable<FloatExp> BuildBlaTable(const ReferenceOrbit& orbit, FloatExp largestDc) {
  BlaTable<FloatExp> table;
  if (orbit.Last < 2) return table;
  std::vector<BlaEntry<FloatExp>> level;
  level.reserve(orbit.Last - 1);
  for (uint32_t m = 1; m < orbit.Last; ++m)
    level.push_back(SingleStep(orbit.WideRe[m], orbit.WideIm[m]));
  table.Levels.push_back(std::move(level));
  while (table.Levels.back().size() >= 2) {
    const std::vector<BlaEntry<FloatExp>>& below = table.Levels.back();
    std::vector<BlaEntry<FloatExp>> above;
    above.reserve(below.size() / 2);
    for (size_t j = 0; j + 1 < below.size(); j += 2)
      above.push_back(Merge(below[j], below[j + 1], largestDc));
    table.Levels.push_back(std::move(above));
  }
  AddChains(table);
  return table;
}

BlaTable<double> NarrowBlaTable(const BlaTable<FloatExp>& table) {
  BlaTable<double> narrow;
  for (const auto& level : table.Levels) {
    std::vector<BlaEntry<double>> entries;
    entries.reserve(level.size());
    for (const BlaEntry<FloatExp>& wide : level) {
      BlaEntry<double> entry{ToDouble(wide.Ar), ToDouble(wide.Ai), ToDouble(wide.Br),
                             ToDouble(wide.Bi), ToDouble(wide.Radius2)};
      if (!Finite(entry.Ar) || !Finite(entry.Ai) || !Finite(entry.Br) || !Finite(entry.Bi) ||
          !Finite(entry.Radius2))
        entry = BlaEntry<double>{0.0, 0.0, 0.0, 0.0, 0.0};
      entries.push_back(entry);
    }
    narrow.Levels.push_back(std::move(entries));
  }
  AddChains(narrow);
  if (narrow.Levels.size() >= 2) {
    const size_t last = narrow.Levels[0].size() + 1;  // level 0 starts at m = 1 .. last - 1
    narrow.StepRadius2.assign(last + 1, 0.0);
    for (size_t j = 0; j < narrow.Levels[1].size(); ++j)
      narrow.StepRadius2[2 * j + 1] = narrow.Levels[1][j].Radius2;
  }
  return narrow;
}
