#include "bench/bench_options.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/deep/deep_colour.h"
#include "engine/deep/deep_pixel.h"
#include "formats/exr_file.h"

const char BenchUsage[] =
    "usage: zentrolux-bench [options]\n"
    "Renders the Mandelbrot picture with four worker threads into memory and\n"
    "reports, for each render, the zoom, the iteration total, the time, the rate\n"
    "and the running mean rate, then the processor and the kernel used.\n"
    "\n"
    "  --renders N      number of renders (default 10)\n"
    "  --zoom-at X,Y    render 1 is the first view; each later render follows one\n"
    "                   zoom step, with the pointer at client (X, Y) for render 2\n"
    "                   and at (511, 511) after that, as holding the left button\n"
    "                   still over (X, Y) does; the path ends at the zoom limit\n"
    "                   (without it, every render is the first view)\n"
    "  --view X,Y,ZOOM  every render is the view at ZOOM centred near the plane\n"
    "                   point (X, Y), as the program's offsets place it\n"
    "  --kernel K       auto (avx, else scalar: the benchmark figure), fastest,\n"
    "                   avx512, wide, avx or scalar (default auto; the environment\n"
    "                   variable ZENTROLUX_KERNEL is read when K is auto)\n"
    "  --serial         compute the four bands one after another on one thread\n"
    "  --json           one JSON object a line per render instead of text: render,\n"
    "                   zoom, left_edge, top_edge, step_x, step_y, iterations,\n"
    "                   band_sums, seconds, rate, mean_rate, picture_fnv1a64\n"
    "  --png FILE       write the last picture to FILE as a PNG\n"
    "  --location FILE  render the deep view of a location file by perturbation\n"
    "                   instead: a Kalles Fraktaler .kfr, a Fraktaler 3 or\n"
    "                   rust-fractal TOML, or the flat TOML of real, imag, zoom\n"
    "                   and iterations, told apart by content; with it only\n"
    "                   --size W (default 1024, at most 16384), --counts FILE\n"
    "                   (W*W little-endian 32-bit counts, rows from the top),\n"
    "                   --exr FILE (the counts as OpenEXR: channel N, uint, the\n"
    "                   count, 0xFFFFFFFF where the cap was reached; NF, float,\n"
    "                   the continuous escape time less N; DEX and DEY, float,\n"
    "                   the distance estimate 2|z| ln|z| / |dz/dc| as a vector in\n"
    "                   pixel spacings pointing away from the set, DEX along the\n"
    "                   rows to the right, DEY down the columns, 0 where N is\n"
    "                   0xFFFFFFFF; attributes Iterations, IterationsBias 0,\n"
    "                   DistanceEstimate and Zentrolux, the location),\n"
    "                   --png FILE and --json (one line: reference_seconds,\n"
    "                   table_seconds, pixel_seconds, total_seconds, threads,\n"
    "                   count_sum, table_skipped, cycle_pixels and more),\n"
    "                   --zoom-steps N (then N pictures each at twice the zoom\n"
    "                   of the one before, about the same centre, reusing the\n"
    "                   reference orbit and table while they serve; a JSON line\n"
    "                   for each, with step, zoom and reused; the files hold the\n"
    "                   last picture), --colour NAME\n"
    "                   (the PNG's colouring: smooth, the default, a palette over\n"
    "                   the continuous escape time; ramp, the window's ramp over\n"
    "                   the count; or distance, dark filaments on a light ground\n"
    "                   from the distance estimate, rendered only for it) and\n"
    "                   --density D (smooth's palette cycles over the picture's\n"
    "                   spread of log escape times, default 3; distance's dark\n"
    "                   lines are D / 3 pixel spacings wide, or as wide as the\n"
    "                   picture's median distance where that is less),\n"
    "                   --lanes L (the vector lanes of the pixels: avx512, avx2\n"
    "                   or none, one pixel at a time; default the widest this\n"
    "                   processor has; the same counts in each),\n"
    "                   --describe (print what the file holds as one JSON line:\n"
    "                   format, real, imag, their digits, zoom, iterations,\n"
    "                   rotation, mirrored, drawable, and why not; render\n"
    "                   nothing) and --save-location FILE (write the rendered\n"
    "                   location with its reference: a .kfr for Kalles\n"
    "                   Fraktaler where FILE ends in .kfr, else a TOML that\n"
    "                   Fraktaler 3, rust-fractal and this program open). A cap\n"
    "                   or zoom past the machine's memory is refused, with the\n"
    "                   memory it needs.\n"
    "  --keyframes DIR  with --location: the keyframes of a zoom out into DIR,\n"
    "                   keyframe k at the location's zoom / 2^k, from k = 0 (the\n"
    "                   location) to the last, at zoom 1 exactly, each as k.png\n"
    "                   (coloured as --colour and --density say), k.counts,\n"
    "                   k.fractions, k.exr and k.toml (k as five digits; the\n"
    "                   location file names the reference, so --location k.toml\n"
    "                   renders the same counts), and where the colouring is\n"
    "                   distance k.distances (the distance estimates' lengths,\n"
    "                   laid out as k.fractions) and DEX and DEY in k.exr; one\n"
    "                   reference serves them all (keyframe\n"
    "                   0's, read from DIR/00000.toml, or keyframe 0 rendered\n"
    "                   first), the table made for each; keyframes already whole\n"
    "                   in DIR are skipped, so a stopped run resumes; --size W as\n"
    "                   above, --first K (default 0) and --count N (default: to\n"
    "                   the last) choose a run of them, --json a line for each\n"
    "  --keyframe-count with --location: print how many keyframes it has\n"
    "  --video OUT.mp4  with --keyframes DIR: an H.264 MP4 video of the zoom from\n"
    "                   zoom 1 in to keyframe 0, every frame made from the two\n"
    "                   keyframes about its zoom, by ffmpeg (Linux only); --fps F\n"
    "                   (default 30), --seconds-per-doubling S (default 1),\n"
    "                   --video-size WxH (default 1280x720, even numbers)\n"
    "  --version        show the version\n"
    "  --help           show this text\n"
    "\n"
    "Bad arguments give a one-line message and exit status 2.\n";

namespace {

bool ParseInt(const char* text, long low, long high, int* value) {
  if (*text == '\0') return false;
  errno = 0;
  char* end = nullptr;
  const long parsed = strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = static_cast<int>(parsed);
  return true;
}

// Pointer positions go through the view formulas unclamped; any int fits.
bool ParsePoint(const char* text, int* x, int* y) {
  const char* comma = strchr(text, ',');
  if (comma == nullptr) return false;
  const std::string first(text, comma);
  constexpr long Bound = 1000000000L;
  return ParseInt(first.c_str(), -Bound, Bound, x) && ParseInt(comma + 1, -Bound, Bound, y);
}

// Three finite doubles "X,Y,ZOOM".
bool ParseView(const char* text, double* x, double* y, double* zoom) {
  double* values[] = {x, y, zoom};
  for (int i = 0; i < 3; ++i) {
    errno = 0;
    char* end = nullptr;
    *values[i] = strtod(text, &end);
    if (errno != 0 || end == text || !isfinite(*values[i])) return false;
    if (*end != (i < 2 ? ',' : '\0')) return false;
    text = end + 1;
  }
  return *zoom > 0.0;
}

bool ParseSeconds(const char* text, double* seconds) {
  constexpr double MostSeconds = 3600.0;
  errno = 0;
  char* end = nullptr;
  const double parsed = strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !(parsed > 0.0 && parsed <= MostSeconds))
    return false;
  *seconds = parsed;
  return true;
}

// "WxH", both even (the video's colour planes are halved).
bool ParseVideoSize(const char* text, int* width, int* height) {
  constexpr long Least = 16, Most = 8192;
  const char* x = strchr(text, 'x');
  if (x == nullptr) return false;
  const std::string first(text, x);
  return ParseInt(first.c_str(), Least, Most, width) && ParseInt(x + 1, Least, Most, height) &&
         *width % 2 == 0 && *height % 2 == 0;
}

}  // namespace

std::string ParseBenchOptions(int argc, const char* const* argv, BenchOptions* options) {
  constexpr long MostRenders = 1000000L;
  constexpr long MostDeepSize = 16384L;
  constexpr long MostZoomSteps = 10000L;
  std::string notDeep;  // the first option that a deep render does not take
  std::string onlyDeep;
  // The first option that wants --keyframes, that wants --video, that
  // --video does not take.
  std::string keyframesOnly, videoOnly, notVideo;
  constexpr long MostKeyframes = 1000000L;
  constexpr long MostFps = 240;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    auto missing = [&] { return "zentrolux-bench: " + argument + " needs a value"; };
    if (argument == "--version") {
      options->Version = true;
    } else if (argument == "--help" || argument == "-h") {
      options->Help = true;
    } else if (argument == "--serial") {
      options->Serial = true;
    } else if (argument == "--json") {
      options->Json = true;
    } else if (argument == "--renders") {
      if (!hasValue) return missing();
      if (!ParseInt(argv[++i], 1, MostRenders, &options->Renders)) {
        return "zentrolux-bench: --renders wants a whole number from 1 to 1000000, not '" +
               std::string(argv[i]) + "'";
      }
    } else if (argument == "--zoom-at") {
      if (!hasValue) return missing();
      if (!ParsePoint(argv[++i], &options->ZoomX, &options->ZoomY)) {
        return "zentrolux-bench: --zoom-at wants X,Y in whole pixels, not '" +
               std::string(argv[i]) + "'";
      }
      options->ZoomAt = true;
    } else if (argument == "--view") {
      if (!hasValue) return missing();
      if (!ParseView(argv[++i], &options->ViewX, &options->ViewY, &options->ViewZoom)) {
        return "zentrolux-bench: --view wants X,Y,ZOOM, three numbers and a zoom above 0, not '" +
               std::string(argv[i]) + "'";
      }
      options->FixedView = true;
    } else if (argument == "--kernel") {
      if (!hasValue) return missing();
      if (!ParseKernelRequest(argv[++i], &options->KernelWanted)) {
        return std::string("zentrolux-bench: --kernel wants ") + KernelRequestNames + ", not '" +
               argv[i] + "'";
      }
    } else if (argument == "--location") {
      if (!hasValue) return missing();
      options->LocationPath = argv[++i];
      if (options->LocationPath.empty()) return "zentrolux-bench: --location wants a file name";
    } else if (argument == "--size") {
      if (!hasValue) return missing();
      if (!ParseInt(argv[++i], 1, MostDeepSize, &options->DeepSize)) {
        return "zentrolux-bench: --size wants a whole number from 1 to 16384, not '" +
               std::string(argv[i]) + "'";
      }
      if (onlyDeep.empty()) onlyDeep = argument;
    } else if (argument == "--zoom-steps") {
      if (!hasValue) return missing();
      if (!ParseInt(argv[++i], 1, MostZoomSteps, &options->ZoomSteps)) {
        return "zentrolux-bench: --zoom-steps wants a whole number from 1 to 10000, not '" +
               std::string(argv[i]) + "'";
      }
      if (onlyDeep.empty()) onlyDeep = argument;
    } else if (argument == "--counts") {
      if (!hasValue) return missing();
      options->CountsPath = argv[++i];
      if (options->CountsPath.empty()) return "zentrolux-bench: --counts wants a file name";
      if (onlyDeep.empty()) onlyDeep = argument;
    } else if (argument == "--exr") {
      if (!hasValue) return missing();
      options->ExrPath = argv[++i];
      if (options->ExrPath.empty()) return "zentrolux-bench: --exr wants a file name";
      if (!ExrWriterBuilt) return std::string("zentrolux-bench: ") + ExrMissingMessage;
      if (onlyDeep.empty()) onlyDeep = argument;
    } else if (argument == "--keyframes") {
      if (!hasValue) return missing();
      options->KeyframesDir = argv[++i];
      if (options->KeyframesDir.empty()) return "zentrolux-bench: --keyframes wants a folder";
    } else if (argument == "--first" || argument == "--count") {
      if (!hasValue) return missing();
      int* value = argument == "--first" ? &options->FirstKeyframe : &options->KeyframeCount;
      if (!ParseInt(argv[++i], argument == "--first" ? 0 : 1, MostKeyframes, value)) {
        return "zentrolux-bench: " + argument + " wants a whole number from " +
               (argument == "--first" ? "0" : "1") + " to 1000000, not '" + argv[i] + "'";
      }
      if (keyframesOnly.empty()) keyframesOnly = argument;
    } else if (argument == "--keyframe-count") {
      options->PrintKeyframeCount = true;
      if (onlyDeep.empty()) onlyDeep = argument;
    } else if (argument == "--video") {
      if (!hasValue) return missing();
      options->VideoPath = argv[++i];
      if (options->VideoPath.empty()) return "zentrolux-bench: --video wants a file name";
    } else if (argument == "--fps") {
      if (!hasValue) return missing();
      if (!ParseInt(argv[++i], 1, MostFps, &options->Fps)) {
        return "zentrolux-bench: --fps wants a whole number from 1 to 240, not '" +
               std::string(argv[i]) + "'";
      }
      if (videoOnly.empty()) videoOnly = argument;
    } else if (argument == "--seconds-per-doubling") {
      if (!hasValue) return missing();
      if (!ParseSeconds(argv[++i], &options->SecondsPerDoubling)) {
        return "zentrolux-bench: --seconds-per-doubling wants a number above 0 and at most 3600, "
               "not '" +
               std::string(argv[i]) + "'";
      }
      if (videoOnly.empty()) videoOnly = argument;
    } else if (argument == "--video-size") {
      if (!hasValue) return missing();
      if (!ParseVideoSize(argv[++i], &options->VideoWidth, &options->VideoHeight)) {
        return "zentrolux-bench: --video-size wants WxH, even numbers from 16 to 8192, not '" +
               std::string(argv[i]) + "'";
      }
      if (videoOnly.empty()) videoOnly = argument;
    } else if (argument == "--describe") {
      options->Describe = true;
      if (onlyDeep.empty()) onlyDeep = argument;
    } else if (argument == "--save-location") {
      if (!hasValue) return missing();
      options->SaveLocationPath = argv[++i];
      if (options->SaveLocationPath.empty())
        return "zentrolux-bench: --save-location wants a file name";
      if (onlyDeep.empty()) onlyDeep = argument;
    } else if (argument == "--png") {
      if (!hasValue) return missing();
      options->PngPath = argv[++i];
      if (options->PngPath.empty()) return "zentrolux-bench: --png wants a file name";
    } else if (argument == "--colour") {
      if (!hasValue) return missing();
      options->Colour = argv[++i];
      if (FindDeepColouring(options->Colour.c_str()) == nullptr) {
        return "zentrolux-bench: --colour wants " + DeepColouringNames() + ", not '" +
               options->Colour + "'";
      }
      if (onlyDeep.empty()) onlyDeep = argument;
    } else if (argument == "--lanes") {
      if (!hasValue) return missing();
      options->Lanes = argv[++i];
      DeepLanes lanes;
      if (!FindDeepLanes(options->Lanes.c_str(), &lanes))
        return "zentrolux-bench: --lanes wants avx512, avx2 or none, not '" + options->Lanes + "'";
      if (onlyDeep.empty()) onlyDeep = argument;
    } else if (argument == "--density") {
      if (!hasValue) return missing();
      char* end = nullptr;
      const char* text = argv[++i];
      const double density = strtod(text, &end);
      if (*text == '\0' || *end != '\0' || !(density >= LeastDeepDensity) ||
          !(density <= MostDeepDensity)) {
        return "zentrolux-bench: --density wants a number from 1/64 to 1024, not '" +
               std::string(text) + "'";
      }
      options->Density = density;
      if (onlyDeep.empty()) onlyDeep = argument;
    } else {
      return "zentrolux-bench: unknown argument '" + argument + "' (see --help)";
    }
    const bool deepOption =
        argument == "--location" || argument == "--size" || argument == "--zoom-steps" ||
        argument == "--counts" || argument == "--colour" || argument == "--density" ||
        argument == "--lanes" || argument == "--exr" || argument == "--png" ||
        argument == "--json" || argument == "--help" || argument == "-h" ||
        argument == "--version" || argument == "--keyframes" || argument == "--first" ||
        argument == "--count" || argument == "--keyframe-count" || argument == "--describe" ||
        argument == "--save-location";
    if (!deepOption && notDeep.empty()) notDeep = argument;
    const bool videoOption = argument == "--video" || argument == "--keyframes" ||
                             argument == "--fps" || argument == "--seconds-per-doubling" ||
                             argument == "--video-size" || argument == "--help" ||
                             argument == "-h" || argument == "--version";
    if (!videoOption && notVideo.empty()) notVideo = argument;
  }
  if (!options->VideoPath.empty()) {
    // The video's options, and nothing that renders.
    if (options->KeyframesDir.empty()) return "zentrolux-bench: --video needs --keyframes DIR";
    if (!options->LocationPath.empty())
      return "zentrolux-bench: --video takes no --location (the keyframes hold it)";
    if (!notVideo.empty()) return "zentrolux-bench: --video takes no " + notVideo;
    return "";
  }
  if (!videoOnly.empty()) return "zentrolux-bench: " + videoOnly + " needs --video";
  if (!keyframesOnly.empty() && options->KeyframesDir.empty())
    return "zentrolux-bench: " + keyframesOnly + " needs --keyframes";
  if (!options->KeyframesDir.empty()) {
    if (options->LocationPath.empty())
      return "zentrolux-bench: --keyframes needs --location FILE (to render) or --video OUT "
             "(to make the video)";
    if (options->ZoomSteps > 0 || !options->CountsPath.empty() || !options->PngPath.empty())
      return "zentrolux-bench: --keyframes takes no --zoom-steps, --counts or --png (it writes "
             "them into its folder)";
  }
  if (!options->LocationPath.empty() && !notDeep.empty())
    return "zentrolux-bench: --location takes no " + notDeep;
  if (options->LocationPath.empty() && !onlyDeep.empty())
    return "zentrolux-bench: " + onlyDeep + " needs --location";
  if (options->ZoomAt && options->FixedView)
    return "zentrolux-bench: --zoom-at or --view, not both";
  return "";
}
