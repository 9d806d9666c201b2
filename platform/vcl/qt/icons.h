// Internal: pictures of image lists and bitmaps as Qt images.
#pragma once

#include <QIcon>
#include <QImage>

#include "platform/vcl/vcl.h"

namespace vcl::qt {

QImage ToQImage(const TBitmap& bitmap);
// The entry's theme icon, else its drawn picture with the mask as transparency.
QIcon IconOf(const TCustomImageList* list, int index);

}  // namespace vcl::qt
