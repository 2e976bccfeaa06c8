#include "bench/deep_bench.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench/output_file.h"
#include "bench/stop_signals.h"
#include "engine/clock.h"
#include "engine/deep/location/deep_geometry.h"
#include "engine/deep/location/deep_location.h"
#include "engine/deep/location/deep_view.h"
#include "engine/deep/picture/deep_colour.h"
#include "engine/deep/picture/deep_picture_colour.h"
#include "engine/deep/picture/deep_render.h"
#include "formats/double_text.h"
#include "formats/location_file.h"
#include "formats/location_fit.h"
#include "formats/location_text.h"
#include "formats/picture_files.h"
#include "shell/label_text.h"
#include "system/memory_budget.h"
#include "system/processor_placement.h"

namespace {

constexpr int WriteFailedStatus = 1;
constexpr double ProgressAfterSeconds = 1.0;  // shorter renders show no bar
constexpr int ProgressBarWidth = 40;

// The bar on standard error, drawn once the render has taken a second.
struct ProgressBar {
  Clock Timer;
  int64_t Start;
  bool Shown = false;
};

void DrawProgress(void* context, DeepStage stage, uint64_t done, uint64_t total) {
  ProgressBar& bar = *static_cast<ProgressBar*>(context);
  const double elapsed = SecondsBetween(bar.Timer, bar.Start, bar.Timer.Count(bar.Timer.Context));
  if (elapsed < ProgressAfterSeconds || total == 0) return;
  const char* name = stage == DeepStage::Reference ? "reference"
                     : stage == DeepStage::Table   ? "table    "
                                                   : "pixels   ";
  const int filled = static_cast<int>(done * ProgressBarWidth / total);
  char line[ProgressBarWidth + 1];
  for (int i = 0; i < ProgressBarWidth; ++i) line[i] = i < filled ? '#' : '.';
  line[ProgressBarWidth] = '\0';
  fprintf(stderr, "\r%s [%s] %3d%%", name, line, static_cast<int>(done * 100 / total));
  fflush(stderr);
  bar.Shown = true;
  NoteProgressShown(true);
}

void ClearProgress(const ProgressBar& bar) {
  if (!bar.Shown) return;
  fprintf(stderr, "\r%*s\r", ProgressBarWidth + 20, "");
  fflush(stderr);
  NoteProgressShown(false);
}

// What the pixels spent their iterations on, a pixel on average: as JSON
// fields to follow others, or as lines.
void PrintCounters(const DeepPicture& picture, bool json) {
  const DeepCounters& c = picture.Counters;
  const double pixels = static_cast<double>(picture.Counts.size() == 0 ? 1 : picture.Counts.size());
  const auto each = [&](uint64_t x) { return static_cast<double>(x) / pixels; };
  const double notSkipped = each(picture.CountSum - picture.Skipped);
  const double passSteps = c.Lanes.Passes == 0 ? 0.0
                                               : static_cast<double>(c.Lanes.PassSteps) /
                                                     static_cast<double>(c.Lanes.Passes);
  const double laneFill = c.Lanes.SlotSteps == 0 ? 0.0
                                                 : static_cast<double>(c.Lanes.Steps) /
                                                       static_cast<double>(c.Lanes.SlotSteps);
  if (json) {
    printf(
        ",\"not_skipped\":%.1f,\"lane_steps\":%.1f,\"linear_skips\":%.2f,"
        "\"linear_skipped\":%.1f,\"second_order_skips\":%.2f,\"second_order_skipped\":%.1f,"
        "\"landing_skips\":%.2f,\"landing_skipped\":%.1f,\"second_order_searches\":%.2f,"
        "\"second_order_misses\":%.2f,\"lane_steps_a_pass\":%.2f,\"lane_fill\":%.3f,"
        "\"third_order_skips\":%.2f,\"third_order_skipped\":%.1f",
        notSkipped, each(c.Lanes.Steps), each(c.LinearSkips), each(c.LinearSkipped),
        each(c.QuadraticSkips), each(c.QuadraticSkipped), each(c.LandingSkips),
        each(c.LandingSkipped), each(c.QuadraticSearches), each(c.QuadraticMisses), passSteps,
        laneFill, each(c.CubicSkips), each(c.CubicSkipped));
    return;
  }
  printf("a pixel on average: %.1f iterations not skipped, %.1f of them in the lanes\n", notSkipped,
         each(c.Lanes.Steps));
  printf("  linear skips %.2f (%.1f iterations), second-order %.2f (%.1f), landing %.2f (%.1f)\n",
         each(c.LinearSkips), each(c.LinearSkipped), each(c.QuadraticSkips),
         each(c.QuadraticSkipped), each(c.LandingSkips), each(c.LandingSkipped));
  printf("  third-order %.2f (%.1f)\n", each(c.CubicSkips), each(c.CubicSkipped));
  printf("  second-order searches %.2f, %.2f of them finding none\n", each(c.QuadraticSearches),
         each(c.QuadraticMisses));
  printf("lanes: %.2f steps a pass, %.1f%% of the slots busy\n", passSteps, 100.0 * laneFill);
}

// One picture's figures on standard output; step: its place among the
// zoom steps, or -1 without them.
void PrintDeepSummary(const BenchOptions& options, const DeepLocation& location,
                      const DeepPicture& picture, int step, const char* processorModel) {
  const double skippedShare = picture.CountSum == 0 ? 0.0
                                                    : static_cast<double>(picture.Skipped) /
                                                          static_cast<double>(picture.CountSum);
  const char* numbers = picture.InFloatExp ? "floatexp" : "double";
  const char* lanes = DeepLanesName(picture.Lanes);
  if (options.Json) {
    if (step >= 0)
      printf("{\"step\":%d,\"zoom\":\"%s\",\"reused\":%s,", step, location.Zoom.c_str(),
             picture.Reused ? "true" : "false");
    else
      printf("{");
    printf(
        "\"size\":%d,\"iterations\":%u,\"precision_bits\":%ld,\"numbers\":\"%s\","
        "\"lanes\":\"%s\",\"orbit_length\":%u,\"orbit_ends_at_return\":%s,"
        "\"reference_seconds\":%.6f,\"table_seconds\":%.6f,"
        "\"pixel_seconds\":%.6f,\"total_seconds\":%.6f,\"threads\":%d,\"count_sum\":%llu,"
        "\"table_skipped\":%.6f,\"cycle_pixels\":%llu",
        options.DeepSize, location.Iterations, picture.PrecisionBits, numbers, lanes,
        picture.OrbitLength, picture.Reference.EndsAtReturn ? "true" : "false",
        picture.ReferenceSeconds, picture.TableSeconds, picture.PixelSeconds, picture.TotalSeconds,
        picture.Threads, static_cast<unsigned long long>(picture.CountSum), skippedShare,
        static_cast<unsigned long long>(picture.CycledPixels));
    // Only where the bound was carried: else nothing was looked for.
    if (options.Exact)
      printf(
          ",\"doubtful_pixels\":%llu,\"redone_pixels\":%llu,\"mpfr_perturbation_pixels\":%llu,"
          "\"mpfr_redone_pixels\":%llu",
          static_cast<unsigned long long>(picture.DoubtfulPixels),
          static_cast<unsigned long long>(picture.RedonePixels),
          static_cast<unsigned long long>(picture.RedoneInMpfrPerturbation),
          static_cast<unsigned long long>(picture.RedoneInMpfr));
    if (options.Counters) PrintCounters(picture, true);
    printf("}\n");
  } else {
    printf("location: %s\n", options.LocationPath.c_str());
    if (step >= 0)
      printf("step %d: zoom %s, the reference %s\n", step, location.Zoom.c_str(),
             picture.Reused ? "reused" : "computed");
    printf("picture: %d x %d, at most %u iterations a pixel\n", options.DeepSize, options.DeepSize,
           location.Iterations);
    printf("reference: %u iterations at %ld bits%s; pixel deltas: %s, lanes: %s\n",
           picture.OrbitLength, picture.PrecisionBits,
           picture.Reference.EndsAtReturn ? ", to a return" : "", numbers, lanes);
    printf("seconds: reference %.3f, table %.3f, pixels %.3f, total %.3f\n",
           picture.ReferenceSeconds, picture.TableSeconds, picture.PixelSeconds,
           picture.TotalSeconds);
    printf("threads: %d\n", picture.Threads);
    printf("count sum: %llu, the table skipped %.2f%% of them\n",
           static_cast<unsigned long long>(picture.CountSum), 100.0 * skippedShare);
    if (picture.CycledPixels != 0)
      printf("pixels ended by their cycle, at the cap: %llu\n",
             static_cast<unsigned long long>(picture.CycledPixels));
    if (picture.DoubtfulPixels != 0)
      printf(
          "pixels whose count rounding leaves in doubt: %llu, computed again: %llu (in MPFR "
          "perturbation: %llu, of them by plain MPFR iteration: %llu)\n",
          static_cast<unsigned long long>(picture.DoubtfulPixels),
          static_cast<unsigned long long>(picture.RedonePixels),
          static_cast<unsigned long long>(picture.RedoneInMpfrPerturbation),
          static_cast<unsigned long long>(picture.RedoneInMpfr));
    if (options.Counters) PrintCounters(picture, false);
    printf("processor: %s\n", processorModel[0] ? processorModel : "unknown");
  }
}

// text as a JSON string's contents: file text may hold anything.
std::string JsonEscaped(const std::string& text) {
  std::string escaped;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      escaped += '\\';
      escaped += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char code[8];
      snprintf(code, sizeof code, "\\u%04x", c);
      escaped += code;
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

// The digits of a decimal's mantissa.
size_t MantissaDigits(const std::string& text) {
  size_t digits = 0;
  for (char c : text) {
    if (c == 'e' || c == 'E') break;
    if (c >= '0' && c <= '9') ++digits;
  }
  return digits;
}

// --describe shows this many of a centre's digits unless --all-digits.
constexpr size_t DescribedDigits = 40;

// A decimal's text with at most most mantissa digits, its exponent kept: a
// shorter decimal, truncated, that a tool still reads as a number. *cut:
// whether digits were left out.
std::string CutDigits(const std::string& text, size_t most, bool* cut) {
  const size_t exponent = text.find_first_of("eE");
  const std::string mantissa = text.substr(0, exponent);
  std::string kept;
  size_t digits = 0;
  *cut = false;
  for (char c : mantissa) {
    if (c >= '0' && c <= '9' && ++digits > most) {
      *cut = true;
      break;
    }
    kept += c;
  }
  return kept + (exponent == std::string::npos ? "" : text.substr(exponent));
}

// The same, for people: an ellipsis where digits were left out, and how
// many the number has.
std::string ShownDigits(const std::string& text, size_t most) {
  bool cut = false;
  const std::string kept = CutDigits(text, most, &cut);
  if (!cut) return text;
  const size_t exponent = kept.find_first_of("eE");
  const std::string shown = exponent == std::string::npos
                                ? kept + Ellipsis
                                : kept.substr(0, exponent) + Ellipsis + kept.substr(exponent);
  return shown + " (" + std::to_string(MantissaDigits(text)) + " digits)";
}

const char* FormatWords(LocationFormat format) {
  switch (format) {
    case LocationFormat::KallesFraktaler:
      return "Kalles Fraktaler .kfr";
    case LocationFormat::Fraktaler3:
      return "Fraktaler 3 TOML";
    case LocationFormat::RustFractal:
      return "rust-fractal TOML (its zoom converted to this program's)";
    case LocationFormat::FlatToml:
      break;
  }
  return "flat TOML (real, imag, zoom, iterations)";
}

// --describe: what the file holds, as this program would render it; a few
// lines for people, or with --json one JSON line. Nothing rendered, so
// deep and long files can be checked too.
int DescribeLocation(const BenchOptions& options) {
  LocationFile file;
  const std::string error = ReadLocationFile(options.LocationPath, &file);
  if (!error.empty()) {
    fprintf(stderr, "zentrolux-bench: --location %s: %s\n", options.LocationPath.c_str(),
            error.c_str());
    return BadArgumentsStatus;
  }
  file.Location.View.RotateDegrees += options.RotateDegrees;
  const DeepLocation& at = file.Location;
  const std::string refusal = LocationDrawRefusal(file);
  const DeepViewMap map = DeepViewMapOf(at.View);
  const long bits = static_cast<long>(DeepPrecisionBits(at, options.DeepSize));
  const DeepMemoryBounds memory = DeepRenderMemory(at, file.Cap, options.DeepSize);
  const size_t most = options.AllDigits ? std::string::npos : DescribedDigits;
  const DeepLocationKeys keys = LocationKeys(file.Format);
  if (options.Json) {
    bool realCut = false, imagCut = false, renderedCut = false;
    const std::string real = CutDigits(at.Real, most, &realCut);
    const std::string imag = CutDigits(file.FileImag, most, &imagCut);
    const std::string rendered = CutDigits(at.Imag, most, &renderedCut);
    printf(
        "{\"format\":\"%s\",\"zoom\":\"%s\",\"iterations\":%llu,\"rotation\":%s,"
        "\"mirrored\":%s,\"drawable\":%s,\"refusal\":\"%s\",\"precision_bits\":%ld,"
        "\"memory_bytes_at_least\":%llu,\"memory_bytes_at_most\":%llu,"
        "\"pinned_reference\":%s,\"real_digits\":%zu,"
        "\"imag_digits\":%zu,\"digits_cut\":%s,\"real\":\"%s\",\"imag\":\"%s\","
        "\"rendered_imag\":\"%s\",\"view\":{\"rotate_degrees\":%s,\"stretch_amount\":%s,"
        "\"stretch_degrees\":%s,\"map\":[%s,%s,%s,%s]}}\n",
        LocationFormatName(file.Format), JsonEscaped(at.Zoom).c_str(),
        static_cast<unsigned long long>(file.Cap), ShortestDoubleText(file.RotationDegrees).c_str(),
        file.Mirrored ? "true" : "false", refusal.empty() ? "true" : "false",
        JsonEscaped(refusal).c_str(), bits, static_cast<unsigned long long>(memory.AtLeast),
        static_cast<unsigned long long>(memory.AtMost), at.Reference.Bits != 0 ? "true" : "false",
        MantissaDigits(at.Real), MantissaDigits(at.Imag), realCut || imagCut ? "true" : "false",
        JsonEscaped(real).c_str(), JsonEscaped(imag).c_str(), JsonEscaped(rendered).c_str(),
        ShortestDoubleText(at.View.RotateDegrees + 0.0).c_str(),
        ShortestDoubleText(at.View.StretchAmount + 0.0).c_str(),
        ShortestDoubleText(at.View.StretchDegrees + 0.0).c_str(),
        ShortestDoubleText(map.XX + 0.0).c_str(), ShortestDoubleText(map.XY + 0.0).c_str(),
        ShortestDoubleText(map.YX + 0.0).c_str(), ShortestDoubleText(map.YY + 0.0).c_str());
    return 0;
  }
  const std::string size = std::to_string(options.DeepSize);
  printf("location: %s\n", options.LocationPath.c_str());
  printf("format: %s\n", FormatWords(file.Format));
  printf("centre: %s %s\n", keys.Real, ShownDigits(at.Real, most).c_str());
  printf("        %s %s\n", keys.Imag, ShownDigits(file.FileImag, most).c_str());
  printf("zoom: %s (%s)\n", DeepZoomShortText(at.Zoom).c_str(), ShownDigits(at.Zoom, most).c_str());
  printf("cap: %llu iterations a pixel\n", static_cast<unsigned long long>(file.Cap));
  if (file.Mirrored) {
    const bool kfr = file.Format == LocationFormat::KallesFraktaler;
    printf(
        "mirrored: yes, the file's imaginary axis points down (%s): rendered at the conjugate "
        "centre, %s %s, which shows the picture as %s does\n",
        kfr ? "it has no ImagPointsUp: 1" : "transform.reflect", keys.Imag,
        ShownDigits(at.Imag, most).c_str(), kfr ? "Kalles Fraktaler" : "Fraktaler 3");
  } else {
    printf("mirrored: no, the imaginary axis points up, as this program draws it\n");
  }
  if (map.Identity) {
    printf("view: the plain square grid\n");
  } else {
    printf(
        "view: as rendered, turned %s degrees counter-clockwise, stretched 2^%s times along %s "
        "degrees; dc = spacing (%s right %+g up, %s right %+g up)\n",
        ShortestDoubleText(at.View.RotateDegrees + 0.0).c_str(),
        ShortestDoubleText(at.View.StretchAmount + 0.0).c_str(),
        ShortestDoubleText(at.View.StretchDegrees + 0.0).c_str(),
        ShortestDoubleText(map.XX + 0.0).c_str(), map.XY + 0.0,
        ShortestDoubleText(map.YX + 0.0).c_str(), map.YY + 0.0);
  }
  printf("drawable: %s\n", refusal.empty() ? "yes" : ("no, " + refusal).c_str());
  printf("precision: %ld bits for a %s x %s picture (--size)\n", bits, size.c_str(), size.c_str());
  printf("memory: at least %s for a %s x %s picture, at most %s (an orbit as long as the cap)\n",
         MemoryText(memory.AtLeast).c_str(), size.c_str(), size.c_str(),
         MemoryText(memory.AtMost).c_str());
  printf("reference: %s\n", at.Reference.Bits != 0 ? "pinned by the file, made again from it"
                                                   : "computed when rendered");
  return 0;
}

}  // namespace

DeepLocation WithChosenColouring(DeepLocation view, const BenchOptions& options) {
  if (!options.Colour.empty()) view.Colouring = options.Colour;
  if (view.Colouring.empty()) view.Colouring = DeepColourings[0].Name;
  if (options.Density > 0.0) view.Density = options.Density;
  if (view.Density <= 0.0) view.Density = DeepColourSettings{}.Density;
  return view;
}

FinishedPicture FinishedPictureOf(const DeepPicture& picture, int size) {
  FinishedPicture finished;
  finished.Size = size;
  finished.Counts = &picture.Counts;
  finished.Fractions = &picture.Fractions;
  finished.DistanceX = &picture.DistanceX;
  finished.DistanceY = &picture.DistanceY;
  finished.Samples = picture.Samples;
  finished.SampleCounts = &picture.SampleCounts;
  finished.SampleFractions = &picture.SampleFractions;
  finished.SampleDistanceX = &picture.SampleDistanceX;
  finished.SampleDistanceY = &picture.SampleDistanceY;
  return finished;
}

int RunDeepBench(const BenchOptions& options, const char* processorModel) {
  if (options.Describe) return DescribeLocation(options);
  DeepLocation location;
  RenderMemory memory;
  memory.Unreadable = RenderMemoryBudget(&memory.Bytes);
  std::string error = ReadLocationToRender(options.LocationPath, options.DeepSize, memory,
                                           &location, options.SamplesGiven ? options.Samples : 0);
  if (!error.empty()) {
    fprintf(stderr, "zentrolux-bench: --location %s: %s\n", options.LocationPath.c_str(),
            error.c_str());
    return BadArgumentsStatus;
  }
  location.View.RotateDegrees += options.RotateDegrees;
  DeepLanes lanes = FastestDeepLanes(ReadCpuFeatures());
  if (!options.Lanes.empty() && (!FindDeepLanes(options.Lanes.c_str(), &lanes) ||
                                 !DeepLanesSupported(lanes, ReadCpuFeatures()))) {
    fprintf(stderr, "zentrolux-bench: --lanes %s: this processor or system lacks them\n",
            options.Lanes.c_str());
    return BadArgumentsStatus;
  }
  // The output files are opened before the render, so that an unwritable
  // one is known at once.
  PictureFileNames names;
  names.Counts = options.CountsPath;
  names.Png = options.PngPath;
  names.Exr = options.ExrPath;
  if (!options.SaveLocationPath.empty()) names.Locations.push_back(options.SaveLocationPath);
  PictureFiles files;
  error = StartPictureFiles(names, &files);
  if (!error.empty()) {
    fprintf(stderr, "zentrolux-bench: %s\n", error.c_str());
    return WriteFailedStatus;
  }

  DeepRenderOptions renderOptions;
  renderOptions.Size = options.DeepSize;
  renderOptions.Threads = UsableProcessorCount();
  renderOptions.Lanes = lanes;
  renderOptions.Exact = options.Exact;
  renderOptions.Samples = location.Samples;
  // The continuous escape times only where a picture is coloured from them,
  // the distances where its colouring reads them and for the EXR, the raw
  // values for others' colourings; the timed figures alone have neither.
  const DeepLocation coloured = WithChosenColouring(location, options);
  renderOptions.Fractions = !options.PngPath.empty() || !options.ExrPath.empty();
  renderOptions.Distances =
      (!options.PngPath.empty() && DeepViewColouring(coloured).UsesDistance) ||
      !options.ExrPath.empty();
  ProgressBar bar{MonotonicClock(), 0};
  bar.Start = bar.Timer.Count(bar.Timer.Context);
  if (StandardErrorIsTerminal()) renderOptions.Progress = DeepProgress{&bar, DrawProgress};
  DeepReference kept;
  if (options.ZoomSteps > 0) renderOptions.Keep = &kept;
  DeepPicture picture;
  DeepLocation last = location;  // the last picture's view
  for (int step = 0; step <= options.ZoomSteps; ++step) {
    // The first picture is the location's own, with the reference it may pin.
    const DeepLocation view = step == 0 ? location : DeepZoomedBy(location, step);
    if (step > 0 && !CheckDeepLocation(view).empty()) break;  // past the deepest zoom
    bar.Start = bar.Timer.Count(bar.Timer.Context);
    // The memory there is now, beside the reference kept from the step before.
    uint64_t available = 0;
    RenderMemoryBudget(&available);
    renderOptions.MemoryBudget = available;
    picture = RenderDeep(view, renderOptions);
    last = view;
    ClearProgress(bar);
    if (picture.OverBudget) {
      // As the check before the render would have refused it: nothing written.
      DropPictureFiles(&files);
      fprintf(stderr, "zentrolux-bench: --location %s: %s\n", options.LocationPath.c_str(),
              OverBudgetMessage(picture, available).c_str());
      return BadArgumentsStatus;
    }
    if (options.ZoomSteps > 0) PrintDeepSummary(options, view, picture, step, processorModel);
  }
  if (options.ZoomSteps == 0) PrintDeepSummary(options, location, picture, -1, processorModel);

  // With the reference it was rendered with: it renders again to these counts.
  last.Reference = picture.Reference;
  last.Samples = location.Samples > 1 ? location.Samples : 0;
  FinishedPicture finished = FinishedPictureOf(picture, options.DeepSize);
  finished.ExrSamples = options.ExrSamples;
  finished.Coloured = coloured;
  finished.ColourCap = last.Iterations;
  finished.Recorded = last;
  error = FinishPictureFiles(&files, finished);
  if (!error.empty()) {
    fprintf(stderr, "zentrolux-bench: %s\n", error.c_str());
    return WriteFailedStatus;
  }
  return 0;
}
