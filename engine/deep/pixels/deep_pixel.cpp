#include "engine/deep/pixels/deep_pixel.h"

#include <math.h>

#include "engine/deep/lanes/deep_lanes.h"
#include "engine/deep/pixels/deep_doubt.h"
#include "engine/deep/pixels/deep_rescaled_stage.h"
#include "engine/deep/pixels/deep_stage.h"

namespace {

// Both stages' contexts, made once for many pixels: a FloatExp view's pixels
// change stage with every period beside a minibrot.
struct Stages {
  Stages(const DeepPixelSetup& setup, DeepCounters* counters)
      : Setup(setup), Narrow(setup, counters), FloatExps(setup, counters) {}
  const DeepPixelSetup& Setup;
  StageContext<double> Narrow;
  StageContext<FloatExp> FloatExps;
};

// The FloatExp stage of a FloatExp view's pixel, in rescaled doubles.
template <bool Dz, bool Bound>
StepEnd RescaledStage(const Stages& stages, FloatExp dcr, FloatExp dci, Delta<FloatExp>& x,
                      PixelState& state) {
  const ReferenceOrbit& orbit = *stages.Setup.Orbit;
  return RunScaledStage<Dz, Bound>(stages.FloatExps, orbit.Re.data(), orbit.Im.data(), dcr, dci, x,
                                   state);
}

// A delta and J in the other number type.
// The norm is left for the stage to form; J is converted only with Dz.
template <bool Dz, bool Bound>
inline Delta<FloatExp> AsFloatExp(const Delta<double>& x) {
  const FloatExp zero = {0.0, FloatExpZeroExponent};
  return Delta<FloatExp>{ToFloatExp(x.Xr),
                         ToFloatExp(x.Xi),
                         zero,
                         Dz ? ToFloatExp(x.Jr) : zero,
                         Dz ? ToFloatExp(x.Ji) : zero,
                         Bound ? ToFloatExp(x.Err) : zero};
}
template <bool Dz, bool Bound>
inline Delta<double> Narrowed(const Delta<FloatExp>& x) {
  return Delta<double>{ToDouble(x.Xr),
                       ToDouble(x.Xi),
                       0.0,
                       Dz ? ToDouble(x.Jr) : 0.0,
                       Dz ? ToDouble(x.Ji) : 0.0,
                       Bound ? ToDouble(x.Err) : 0.0};
}

// How a pixel ended, and its delta (and J) there.
struct Ending {
  StepEnd End;
  Delta<FloatExp> X;
};

// The fraction and the distance estimate from the first z past the smooth
// radius, iterating on in doubles from z at c; J as in Delta, h the
// spacing (0 where it is below the doubles).
template <bool Dz>
DeepPixelOutcome EscapeValues(double zr, double zi, double cr, double ci, double jr, double ji,
                              double h) {
  // A few steps more: |z| squares with each, from above 2.
  constexpr int MostSteps = 64;
  constexpr double Radius2 = DeepSmoothRadius * DeepSmoothRadius;
  int k = 0;
  double norm = zr * zr + zi * zi;
  while (!(norm > Radius2) && k < MostSteps) {
    if (Dz) {
      const double r = Twice(zr * jr - zi * ji) + h;
      ji = Twice(zr * ji + zi * jr);
      jr = r;
    }
    const double r = zr * zr - zi * zi + cr;
    zi = 2.0 * zr * zi + ci;
    zr = r;
    norm = zr * zr + zi * zi;
    ++k;
  }
  // log |z| / log R = log2 |z|^2 / log2 R^2, 32; less log2(log R / log 2),
  // 4, the time is near that of the escape radius 2 in the limit, within a
  // few counts of n.
  constexpr double Radius2Bits = 32.0;
  constexpr double RadiusTwoOffset = 4.0;
  const double log2Norm = ExactLog2(norm);
  DeepPixelOutcome values{};
  values.Fraction = static_cast<float>(k + 1 - ExactLog2(log2Norm / Radius2Bits) - RadiusTwoOffset);
  if (Dz) {
    // 2 z ln |z| / J = z conj(J) ln |z|^2 / |J|^2.
    constexpr double Ln2 = 0.69314718055994530942;
    const double j2 = jr * jr + ji * ji;
    const double scale = log2Norm * Ln2 / j2;
    const bool vanished = j2 == 0.0;
    values.DistanceX = vanished ? HUGE_VALF : static_cast<float>((zr * jr + zi * ji) * scale);
    values.DistanceY = vanished ? HUGE_VALF : static_cast<float>(-(zi * jr - zr * ji) * scale);
  }
  return values;
}

DeepPixelOutcome Outcome(const DeepPixelSetup& setup, FloatExp dcr, FloatExp dci,
                         const Ending& ending, const PixelState& state) {
  if (ending.End == StepEnd::Doubt) {
    DeepPixelOutcome doubt{static_cast<uint32_t>(state.N), state.Skipped, 0.0f, 0.0f, 0.0f, false};
    doubt.Doubtful = true;
    return doubt;
  }
  if (ending.End == StepEnd::Capped)
    return DeepPixelOutcome{setup.Cap, state.Skipped,     0.0f,         0.0f,
                            0.0f,      state.Watch->Seen, state.Doubted};
  const uint32_t count = static_cast<uint32_t>(state.N);
  // A pixel that escapes at the cap counts as one that never did.
  if (count >= setup.Cap || !(setup.Fractions || setup.Distances))
    return DeepPixelOutcome{count, state.Skipped, 0.0f, 0.0f, 0.0f, false, state.Doubted};
  const ReferenceOrbit& orbit = *setup.Orbit;
  // z = Z_m + delta, as the escape test formed it; c = Z_1 + dc.
  const double zr = orbit.Re[state.M] + ToDouble(ending.X.Xr);
  const double zi = orbit.Im[state.M] + ToDouble(ending.X.Xi);
  const double cr = orbit.Re[1] + ToDouble(dcr), ci = orbit.Im[1] + ToDouble(dci);
  DeepPixelOutcome outcome =
      setup.Distances ? EscapeValues<true>(zr, zi, cr, ci, ToDouble(ending.X.Jr),
                                           ToDouble(ending.X.Ji), ToDouble(setup.Spacing))
                      : EscapeValues<false>(zr, zi, cr, ci, 0.0, 0.0, 0.0);
  outcome.Count = count;
  outcome.Skipped = state.Skipped;
  outcome.Doubtful = state.Doubted;
  if (!setup.Fractions) outcome.Fraction = 0.0f;
  return outcome;
}

// The rest of a pixel, from a delta in doubles (inDoubles) or in FloatExp
// numbers.
template <bool Dz, bool Bound>
Ending Continue(const Stages& stages, FloatExp dcr, FloatExp dci, bool inDoubles,
                Delta<double> narrow, Delta<FloatExp> floatExp, PixelState& state) {
  const double narrowDcr = ToDouble(dcr), narrowDci = ToDouble(dci);
  if (!stages.Setup.InFloatExp) {
    const StepEnd end =
        RunStage<double, false, Dz, Bound>(stages.Narrow, narrowDcr, narrowDci, narrow, state);
    return Ending{end, AsFloatExp<Dz, Bound>(narrow)};
  }
  for (;;) {
    if (!inDoubles) {
      const StepEnd end = RescaledStage<Dz, Bound>(stages, dcr, dci, floatExp, state);
      if (end != StepEnd::Switch) return Ending{end, floatExp};
      narrow = Narrowed<Dz, Bound>(floatExp);
    }
    const StepEnd end =
        RunStage<double, true, Dz, Bound>(stages.Narrow, narrowDcr, narrowDci, narrow, state);
    if (end != StepEnd::Switch) return Ending{end, AsFloatExp<Dz, Bound>(narrow)};
    floatExp = AsFloatExp<Dz, Bound>(narrow);
    inDoubles = false;
  }
}

// Pixels handed to the lanes at a time: a tile's.
constexpr int LaneBatch = 256;

struct LaneContext {
  const StageContext<double>* Stage;
  bool Leave, Dz, Bound;
};

template <bool Leave, bool Dz, bool Bound>
void TableSteps(const StageContext<double>& c, DeepLaneJob* job) {
  Delta<double> x{job->Xr, job->Xi, job->Xr * job->Xr + job->Xi * job->Xi,
                  job->Jr, job->Ji, job->Err};
  PixelState state{job->N, job->M, job->Skipped, job->Plain, &job->Watch, job->Doubted};
  StepEnd end;
  do {
    end = Advance<double, Leave, Dz, Bound>(c, job->Dcr, job->Dci, x, state);
  } while (end == StepEnd::Going && state.Plain < ShortRunSteps);
  job->Plain = state.Plain;
  job->Xr = x.Xr;
  job->Xi = x.Xi;
  job->Jr = x.Jr;
  job->Ji = x.Ji;
  job->Err = x.Err;
  job->Doubted = state.Doubted;
  job->N = state.N;
  job->M = state.M;
  job->Skipped = state.Skipped;
  job->End = end == StepEnd::Escaped  ? DeepLaneEnd::Escaped
             : end == StepEnd::Capped ? DeepLaneEnd::Capped
             : end == StepEnd::Switch ? DeepLaneEnd::Switch
             : end == StepEnd::Doubt  ? DeepLaneEnd::Doubt
                                      : DeepLaneEnd::Going;
}

void LaneTableSteps(const void* context, DeepLaneJob* job) {
  const LaneContext& c = *static_cast<const LaneContext*>(context);
  if (c.Bound) {
    if (c.Leave)
      c.Dz ? TableSteps<true, true, true>(*c.Stage, job)
           : TableSteps<true, false, true>(*c.Stage, job);
    else
      c.Dz ? TableSteps<false, true, true>(*c.Stage, job)
           : TableSteps<false, false, true>(*c.Stage, job);
  } else if (c.Leave) {
    c.Dz ? TableSteps<true, true, false>(*c.Stage, job)
         : TableSteps<true, false, false>(*c.Stage, job);
  } else {
    c.Dz ? TableSteps<false, true, false>(*c.Stage, job)
         : TableSteps<false, false, false>(*c.Stage, job);
  }
}

DeepLaneTables LaneTables(const DeepPixelSetup& setup, const LaneContext& context) {
  DeepLaneTables t;
  t.Zr = setup.Orbit->Re.data();
  t.Zi = setup.Orbit->Im.data();
  const BlaTable<double>* table = setup.NarrowTable;
  const bool steps = table != nullptr && !table->StepRows.empty();
  t.StepRows = steps ? table->StepRows.data() : nullptr;
  t.ShortestSkip = uint64_t{1} << BlaShortestSkip;
  t.ShortRunSteps = ShortRunSteps;
  t.Cap = setup.Cap;
  t.Last = setup.Orbit->Last;
  t.Rebase = setup.Rebase;
  t.StopAtDoubt = setup.StopAtDoubt;
  t.Bound = context.Bound;
  t.Leave = setup.InFloatExp;
  t.Limit = PowerOfTwo(FloatExpBelowExponent);
  t.Dz = setup.Distances;
  t.Spacing = ToDouble(setup.Spacing);
  t.TableSteps = LaneTableSteps;
  t.Context = &context;
  t.Counts = &context.Stage->Counters->Lanes;
  return t;
}

// Pixels back from the lanes fewer than this go on in the one-pixel loop:
// too few to fill the lanes' slots.
constexpr int FewestLaneJobs = 8;

inline DeepLaneJob LaneJob(const Delta<double>& x, FloatExp dcr, FloatExp dci,
                           const PixelState& state) {
  return DeepLaneJob{x.Xr,
                     x.Xi,
                     ToDouble(dcr),
                     ToDouble(dci),
                     x.Jr,
                     x.Ji,
                     x.Err,
                     state.N,
                     state.Skipped,
                     state.M,
                     DeepLaneEnd::Going,
                     state.Plain,
                     *state.Watch,
                     state.Doubted};
}

// The norm is left for the stage to form.
inline Delta<double> LaneDelta(const DeepLaneJob& job) {
  return Delta<double>{job.Xr, job.Xi, 0.0, job.Jr, job.Ji, job.Err};
}

// The doubles stages of a batch in the lanes, the FloatExp stages of a FloatExp
// view between them in the one-pixel loop: a pixel that leaves the lanes
// for FloatExp numbers comes back to them with the next round, as often as
// it drifts below the doubles' range.
template <bool Dz, bool Bound>
void IterateInLanes(const Stages& stages, const DeepLaneTables& tables, const FloatExp* dcr,
                    const FloatExp* dci, int count, DeepPixelOutcome* outcomes) {
  const DeepPixelSetup& setup = stages.Setup;
  DeepLaneJob jobs[LaneBatch];
  int pixel[LaneBatch];
  int jobCount = 0;
  // Takes a pixel through a FloatExp stage from where it stands; true: it
  // goes on in doubles, as job jobCount.
  const auto rescaledStage = [&](int i, Delta<FloatExp> x, PixelState state) {
    const StepEnd end = RescaledStage<Dz, Bound>(stages, dcr[i], dci[i], x, state);
    if (end != StepEnd::Switch) {
      outcomes[i] = Outcome(setup, dcr[i], dci[i], Ending{end, x}, state);
      return;
    }
    jobs[jobCount] = LaneJob(Narrowed<Dz, Bound>(x), dcr[i], dci[i], state);
    pixel[jobCount++] = i;
  };
  const Delta<double> start{};
  for (int i = 0; i < count; ++i) {
    DeepCycleWatch fresh{};  // copied into the pixel's job
    if (setup.InFloatExp) {
      rescaledStage(i, AsFloatExp<Dz, Bound>(start), PixelState{0, 0, 0, ShortRunSteps, &fresh});
      continue;
    }
    jobs[jobCount] = LaneJob(start, dcr[i], dci[i], PixelState{0, 0, 0, ShortRunSteps, &fresh});
    pixel[jobCount++] = i;
  }
  while (jobCount > 0) {
    if (setup.Lanes == DeepLanes::Avx512)
      RunDeepLanesAvx512(tables, jobs, jobCount);
    else
      RunDeepLanesAvx2(tables, jobs, jobCount);
    const int doneCount = jobCount;
    int goingOn = 0;  // in doubles or in FloatExp numbers
    for (int k = 0; k < doneCount; ++k) {
      goingOn += jobs[k].End == DeepLaneEnd::Going || jobs[k].End == DeepLaneEnd::Switch ? 1 : 0;
    }
    const bool another = goingOn >= FewestLaneJobs;
    // The next round's jobs are written in place: job jobCount <= k, read
    // before.
    jobCount = 0;
    for (int k = 0; k < doneCount; ++k) {
      DeepLaneJob job = jobs[k];
      const int i = pixel[k];
      PixelState state{job.N, job.M, job.Skipped, job.Plain, &job.Watch, job.Doubted};
      const Delta<double> x = LaneDelta(job);
      if (job.End == DeepLaneEnd::Escaped || job.End == DeepLaneEnd::Capped ||
          job.End == DeepLaneEnd::Doubt) {
        const StepEnd end = job.End == DeepLaneEnd::Escaped  ? StepEnd::Escaped
                            : job.End == DeepLaneEnd::Capped ? StepEnd::Capped
                                                             : StepEnd::Doubt;
        outcomes[i] = Outcome(setup, dcr[i], dci[i], Ending{end, AsFloatExp<Dz, Bound>(x)}, state);
      } else if (!another) {
        const bool inDoubles = job.End == DeepLaneEnd::Going;
        const Ending ending = Continue<Dz, Bound>(stages, dcr[i], dci[i], inDoubles, x,
                                                  AsFloatExp<Dz, Bound>(x), state);
        outcomes[i] = Outcome(setup, dcr[i], dci[i], ending, state);
      } else if (job.End == DeepLaneEnd::Going) {
        jobs[jobCount] = job;
        pixel[jobCount++] = i;
      } else {
        rescaledStage(i, AsFloatExp<Dz, Bound>(x), state);
      }
    }
  }
}

// One pixel from its start.
template <bool Bound>
DeepPixelOutcome OnePixel(const Stages& stages, FloatExp dcr, FloatExp dci) {
  const DeepPixelSetup& setup = stages.Setup;
  DeepCycleWatch watch{};
  PixelState state{0, 0, 0, ShortRunSteps, &watch};
  const Delta<double> start{};
  const bool inDoubles = !setup.InFloatExp;
  const Ending ending = setup.Distances
                            ? Continue<true, Bound>(stages, dcr, dci, inDoubles, start,
                                                    AsFloatExp<true, Bound>(start), state)
                            : Continue<false, Bound>(stages, dcr, dci, inDoubles, start,
                                                     AsFloatExp<false, Bound>(start), state);
  return Outcome(setup, dcr, dci, ending, state);
}

// Whether a setup's pixels carry the error bound.
inline bool CarriesBound(const DeepPixelSetup& setup) {
  return setup.CarryBound || setup.StopAtDoubt;
}

}  // namespace

DeepPixelSetup MakeDeepPixelSetup(const ReferenceOrbit& orbit, const BlaTables* tables,
                                  uint32_t cap, bool inFloatExp, DeepLanes lanes) {
  DeepPixelSetup setup;
  setup.Orbit = &orbit;
  if (tables != nullptr) {
    setup.FloatExpTable = &tables->FloatExps;
    setup.NarrowTable = &tables->Narrow;
    if (tables->Quadratic.Top() >= QuadraticShortestRun) setup.Quadratic = &tables->Quadratic;
    if (tables->Cubic.Starts > 0) setup.Cubic = &tables->Cubic;
    setup.Landing = &tables->Landing;
    setup.FloatExpLanding = &tables->FloatExpLanding;
  }
  setup.Cap = cap;
  setup.InFloatExp = inFloatExp;
  setup.Lanes = lanes;
  return setup;
}

DeepPixelOutcome IterateDeepPixel(const DeepPixelSetup& setup, FloatExp dcr, FloatExp dci) {
  DeepCounters counters;
  return CarriesBound(setup) ? OnePixel<true>(Stages(setup, &counters), dcr, dci)
                             : OnePixel<false>(Stages(setup, &counters), dcr, dci);
}

float DeepEscapeFraction(double zr, double zi, double cr, double ci) {
  return EscapeValues<false>(zr, zi, cr, ci, 0.0, 0.0, 0.0).Fraction;
}

DeepPixelOutcome DeepEscapeValues(double zr, double zi, double cr, double ci, double jr, double ji,
                                  double h) {
  return EscapeValues<true>(zr, zi, cr, ci, jr, ji, h);
}

void IterateDeepPixels(const DeepPixelSetup& setup, const FloatExp* dcr, const FloatExp* dci,
                       int count, DeepPixelOutcome* outcomes, DeepCounters* counters) {
  DeepCounters uncounted;
  const Stages stages(setup, counters != nullptr ? counters : &uncounted);
  const bool bound = CarriesBound(setup);
  if (setup.Lanes == DeepLanes::None) {
    for (int i = 0; i < count; ++i)
      outcomes[i] =
          bound ? OnePixel<true>(stages, dcr[i], dci[i]) : OnePixel<false>(stages, dcr[i], dci[i]);
    return;
  }
  const LaneContext context{&stages.Narrow, setup.InFloatExp, setup.Distances, bound};
  const DeepLaneTables tables = LaneTables(setup, context);
  for (int first = 0; first < count; first += LaneBatch) {
    const int n = count - first < LaneBatch ? count - first : LaneBatch;
    const FloatExp *r = dcr + first, *i = dci + first;
    DeepPixelOutcome* out = outcomes + first;
    if (bound)
      setup.Distances ? IterateInLanes<true, true>(stages, tables, r, i, n, out)
                      : IterateInLanes<false, true>(stages, tables, r, i, n, out);
    else
      setup.Distances ? IterateInLanes<true, false>(stages, tables, r, i, n, out)
                      : IterateInLanes<false, false>(stages, tables, r, i, n, out);
  }
}
