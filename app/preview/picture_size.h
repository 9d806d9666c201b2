// The size a picture declares in its header, read before anything is decoded,
// for the formats whose decoders cannot read their header alone: a decoder
// allocates the whole picture first, so its size has to be known (and
// refused when too large) before the decoder runs.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <optional>

struct PictureSize {
    uint64_t Width = 0;
    uint64_t Height = 0;
    unsigned BitsPerPixel = 32;  // of the decoded picture, at most
};

// The largest size declared anywhere in the header (a GIF's screen and first
// frame, every picture header of an MNG stream); nothing when the header is
// cut short or damaged, or the format cannot be measured this way.
std::optional<PictureSize> MeasurePictureHeader(FREE_IMAGE_FORMAT format, const uint8_t* data,
                                                uint64_t size);
