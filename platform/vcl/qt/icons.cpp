/*
 * Turns bitmaps and image-list entries into Qt images and icons. IconOf keeps a cache keyed by
 * list id and index. Only when the list's version has moved on does it redraw the entry through
 * Draw, prefer a theme icon, apply Faded and store the result, so later requests for that entry
 * reuse one QIcon.
 */
#include "platform/vcl/qt/icons.h"

#include <QPixmap>
#include <map>
#include <utility>

namespace vcl::qt {

QImage ToQImage(const TBitmap& bitmap) {
    if (bitmap.Empty()) return QImage();
    // Rows are B, G, R, A bytes top-down: QImage's RGB32 layout in memory.
    QImage image(bitmap.ScanLine(0), bitmap.GetWidth(), bitmap.GetHeight(), bitmap.GetWidth() * 4,
                 QImage::Format_RGB32);
    // The image above only borrows the bitmap's rows; copy() gives the caller pixels of its own
    // that outlive the bitmap.
    return image.copy();
}

namespace {
struct CacheEntry {
    uint64_t version;
    QIcon icon;
};
std::map<std::pair<uint64_t, int>, CacheEntry>& Cache() {
    static std::map<std::pair<uint64_t, int>, CacheEntry> cache;
    return cache;
}

QIcon Draw(const TCustomImageList::Entry& entry) {
    QImage image = ToQImage(entry.picture);
    if (image.isNull()) return QIcon();
    // RGB32 has no alpha channel, so without this conversion the mask could not make any pixel
    // transparent.
    image = image.convertToFormat(QImage::Format_ARGB32);
    int w = image.width();
    if (!entry.mask.empty()) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < w; ++x) {
                // The mask holds one entry per pixel, row by row; a mask shorter than the picture
                // leaves the remaining pixels opaque.
                size_t i = static_cast<size_t>(y) * w + x;
                if (i < entry.mask.size() && entry.mask[i]) image.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
    }
    return QIcon(QPixmap::fromImage(image));
}
// Each colour channel half-way to white, transparency kept.
QIcon Faded(const QIcon& icon) {
    QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = image.pixel(x, y);
            // For example, a channel of 0 becomes 127 and 255 stays 255.
            image.setPixel(
                x, y,
                qRgba(std::min(255, (qRed(p) + 255) / 2), std::min(255, (qGreen(p) + 255) / 2),
                      std::min(255, (qBlue(p) + 255) / 2), qAlpha(p)));
        }
    return QIcon(QPixmap::fromImage(image));
}
}  // namespace

QIcon IconOf(const TCustomImageList* list, int index) {
    if (!list) return QIcon();
    const TCustomImageList::Entry* entry = list->GetEntry(index);
    if (!entry) return QIcon();
    auto key = std::make_pair(list->Id(), index);
    auto it = Cache().find(key);
    // A stored icon is reused only while the list reports the version it was made at; any other
    // version redraws it and replaces the entry.
    if (it != Cache().end() && it->second.version == list->Version()) return it->second.icon;
    QIcon drawn = Draw(*entry);
    QIcon icon = entry->themeName.IsEmpty()
                     ? drawn
                     : QIcon::fromTheme(QString::fromUtf8(entry->themeName.c_str()), drawn);
    if (entry->faded && !icon.isNull()) icon = Faded(icon);
    Cache()[key] = {list->Version(), icon};
    return icon;
}

}  // namespace vcl::qt
