// The image codecs of the module, by format: one header for the module's bindings and the
// fuzzer.
#pragma once

#include "bmp.h"
#include "gif.h"
#include "ico.h"
#include "jpeg.h"
#include "png.h"
#include "raster.h"
#include "tiff.h"
#include "webp.h"
