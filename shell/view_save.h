// The S key: the picture on screen as PNG and its location as TOML that
// --location and the benchmark read, side by side in the current folder.
#pragma once

#include <time.h>

#include <string>

#include "engine/deep/deep_location.h"
#include "engine/picture.h"

// "zentrolux-20261217-041530": the local date and time of now.
std::string SaveBaseName(time_t now);

// The location as a location file's text.
std::string LocationFileText(const DeepLocation& location);

// Writes base.png and base.toml (base-2 and so on where either exists),
// each under a temporary name first, so that a failure leaves neither
// behind. Returns label 1's text: "Saved base.png" or "Not saved: why".
std::string SaveView(const std::string& base, const PixelWord* picture,
                     const DeepLocation& location);
