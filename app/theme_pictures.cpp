// Pictures of the desktop icon theme as pixels, so that a faded variant can
// be drawn from them. Needs the display's application; headless runs use the
// drawn pictures instead.
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QMimeType>

#include "app/tree_images.h"

// Follows the same pixel layout as the drawn pictures: four bytes per pixel in blue, green, red,
// alpha order, and a 256-entry mask where true marks a clear pixel. Returns false with picture and
// mask untouched when no display application runs, the name is null, or the theme yields nothing.
bool ThemePicture(const char* themeName, bool faded, TBitmap& picture, std::vector<bool>& mask) {
    if (QGuiApplication::instance() == nullptr || themeName == nullptr) return false;
    QIcon icon = QIcon::fromTheme(QString::fromUtf8(themeName));
    if (icon.isNull()) return false;
    // Converting to 32-bit ARGB lets qAlpha and the colour getters read every pixel the same way,
    // whatever format the theme delivered.
    QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return false;
    // The theme may hand back a pixmap of another size. Scaling to exactly 16 by 16 keeps the loop
    // below inside the image.
    image = image.scaled(16, 16);
    picture.SetSize(16, 16);
    mask.assign(256, true);
    for (int y = 0; y < 16; ++y) {
        uint8_t* row = picture.ScanLine(y);
        for (int x = 0; x < 16; ++x) {
            QRgb px = image.pixel(x, y);
            int alpha = qAlpha(px);
            // Blend over white, as the lists draw on white.
            int rgb[3] = {qBlue(px), qGreen(px), qRed(px)};
            for (int ch = 0; ch < 3; ++ch) {
                // A red channel of 200 at alpha 128 gives (200*128 + 255*127)/255 = 227. A fully
                // clear pixel becomes 255 whatever its colour.
                int v = (rgb[ch] * alpha + 255 * (255 - alpha)) / 255;
                // Faded halves the distance to white, so 227 becomes (227 + 255)/2 = 241. This
                // applies to every pixel, and clear ones stay 255.
                if (faded) v = (v + 255) / 2;
                row[4 * x + ch] = static_cast<uint8_t>(v);
            }
            row[4 * x + 3] = 255;
            // Pixels with alpha under 64 are marked clear even though their blended colour was
            // still written.
            mask[y * 16 + x] = alpha < 64;
        }
    }
    return true;
}

bool ThemeHasIcon(const std::string& name) {
    return QGuiApplication::instance() != nullptr && !name.empty() &&
           QIcon::hasThemeIcon(QString::fromStdString(name));
}

std::string FileTypeThemeName(const std::string& iconName, const char* extension) {
    if (QGuiApplication::instance() == nullptr) return iconName;
    if (ThemeHasIcon(iconName)) return iconName;
    if (extension != nullptr && extension[0] == '.') {
        QMimeDatabase db;
        const QMimeType type = db.mimeTypeForFile(
            QStringLiteral("file") + QString::fromUtf8(extension), QMimeDatabase::MatchExtension);
        const std::string generic =
            type.isValid() ? type.genericIconName().toStdString() : std::string();
        if (ThemeHasIcon(generic)) return generic;
    }
    return {};
}
