// The picture into a Direct3D back buffer whose format or row pitch is not
// the engine's: 1024 rows of X8R8G8B8, copied row by row into the locked
// memory and converted where the display mode is 16-bit.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/picture.h"

enum class SurfaceFormat { X8R8G8B8, R5G6B5, X1R5G5B5 };

// Bytes one pixel takes in format.
int BytesPerPixel(SurfaceFormat format);

// Writes the 1024 x 1024 picture into rows of pitch bytes at destination;
// each row writes PictureSize x BytesPerPixel bytes and no more.
void CopyPictureRows(const PixelWord* picture, SurfaceFormat format, uint8_t* destination,
                     ptrdiff_t pitch);
