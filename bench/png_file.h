#pragma once

#include <string>

#include "engine/picture.h"

// Writes the 1024 x 1024 picture as an 8-bit RGB PNG; "" or an error message.
std::string WritePicturePng(const std::string& path, const PixelWord* pixels);
