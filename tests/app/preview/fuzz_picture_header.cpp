// The picture header readers on arbitrary bytes: they must end and stay in
// their input, whatever the format they are asked for.
#include <cstddef>
#include <cstdint>

#include "app/preview/picture_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (FREE_IMAGE_FORMAT format :
         {FIF_GIF, FIF_WBMP, FIF_XBM, FIF_DDS, FIF_SGI, FIF_IFF, FIF_MNG, FIF_KOALA}) {
        const auto measured = MeasurePictureHeader(format, data, size);
        if (measured && measured->BitsPerPixel == 0) __builtin_trap();
    }
    return 0;
}
