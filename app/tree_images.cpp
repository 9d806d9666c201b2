/*
 * Builds the main window's 16 by 16 image lists, taking each picture from the icon theme where it
 * has one and otherwise drawing it with a small painter. A constant table, indexed by the
 * TreeImage numbers, gives each picture a theme name, a fallback shape, a colour and whether it is
 * faded. AddPicture tries the theme first and falls back to Draw on a fresh Painter. The painter
 * keeps a blue-green-red-alpha bitmap and a mask in step, with every drawn pixel clearing its mask
 * bit. The tool list reuses the tree table with two entries replaced, and the log list has three
 * fixed pictures.
 */
#include "app/tree_images.h"

#include <cstdlib>
#include <vector>

namespace {

enum class Shape {
    Arrow,
    Folder,
    OpenFolder,
    Page,
    PageLines,
    Drive,
    FlatDrive,
    Floppy,
    Disc,
    Monitor,
    Magnifier,
    Cable,
    Triangle,
    CurvedArrow,
    Gear,
    Pie,
    Window,
    Cube,
    Info,
    Warning,
    Cross
};

// One entry of a picture list: the theme name to ask for, the shape and colour drawn when the
// theme has none, and whether this is the faded form.
struct Picture {
    const char* theme;  // nullptr: drawn only
    Shape shape;
    TColor color;
    bool faded;
};

// 16 x 16, white where nothing is drawn; the mask marks those pixels clear.
class Painter {
public:
    // Filling with white goes through Put, which clears every mask bit. The mask is therefore
    // reset to all clear afterwards; without that, every background pixel would count as drawn.
    Painter() : mask_(256, true) {
        bitmap_.SetSize(16, 16);
        Fill(0, 0, 16, 16, clWhite);
        mask_.assign(256, true);
    }
    // Coordinates are half-open: x0 and y0 are drawn, x1 and y1 are not. Fill(3, 7, 10, 9) covers
    // columns 3 to 9 of rows 7 and 8.
    void Fill(int x0, int y0, int x1, int y1, TColor c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Put(x, y, c);
    }
    void Frame(int x0, int y0, int x1, int y1, TColor c) {
        for (int x = x0; x < x1; ++x) Put(x, y0, c), Put(x, y1 - 1, c);
        for (int y = y0; y < y1; ++y) Put(x0, y, c), Put(x1 - 1, y, c);
    }
    // Takes every pixel whose squared distance from the centre is at most r squared. For example,
    // r = 1 gives the centre and its four neighbours.
    void Disc(int cx, int cy, int r, TColor c) {
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Put(x, y, c);
    }
    // Points outside 0 to 15 are dropped, so shapes may run past the edge. Bytes are written blue,
    // green, red, then alpha 255, and the pixel's mask bit is cleared.
    void Put(int x, int y, TColor c) {
        if (x < 0 || y < 0 || x > 15 || y > 15) return;
        uint8_t* p = bitmap_.ScanLine(y) + 4 * x;
        p[0] = static_cast<uint8_t>(vcl::GetBValue(c));
        p[1] = static_cast<uint8_t>(vcl::GetGValue(c));
        p[2] = static_cast<uint8_t>(vcl::GetRValue(c));
        p[3] = 255;
        mask_[y * 16 + x] = false;
    }
    // Every opaque pixel half-way to white: the mark of deleted items.
    void Fade() {
        // Only pixels the mask marks as drawn are faded, so the white background stays white. A
        // channel of 60 becomes (60 + 255)/2 = 157.
        for (int y = 0; y < 16; ++y) {
            uint8_t* row = bitmap_.ScanLine(y);
            for (int x = 0; x < 16; ++x)
                if (!mask_[y * 16 + x])
                    for (int ch = 0; ch < 3; ++ch)
                        row[4 * x + ch] = static_cast<uint8_t>((row[4 * x + ch] + 255) / 2);
        }
    }
    TBitmap& Bitmap() { return bitmap_; }
    std::vector<bool>& Mask() { return mask_; }

private:
    TBitmap bitmap_;
    std::vector<bool> mask_;
};

constexpr TColor kDark = vcl::RGBColor(60, 60, 60);
constexpr TColor kGreen = vcl::RGBColor(40, 160, 40);
constexpr TColor kYellow = vcl::RGBColor(240, 200, 60);
constexpr TColor kGrey = vcl::RGBColor(150, 150, 150);
constexpr TColor kBlue = vcl::RGBColor(50, 90, 200);
constexpr TColor kRed = vcl::RGBColor(210, 40, 40);

// Later calls paint over earlier ones, so the order of steps inside a case decides what shows. A
// white Disc or Fill leaves opaque white pixels that still count as drawn in the mask.
void Draw(Painter& p, Shape shape, TColor c) {
    switch (shape) {
        case Shape::Arrow:
            p.Fill(3, 7, 10, 9, c);
            // The head narrows by one row at each side per column: column 10 covers rows 4 to 11,
            // and column 13 only rows 7 and 8.
            for (int i = 0; i < 4; ++i) p.Fill(10 + i, 4 + i, 11 + i, 12 - i, c);
            break;
        case Shape::Folder:
        case Shape::OpenFolder:
            p.Fill(1, 3, 7, 5, c);
            p.Fill(1, 5, 15, 13, c);
            p.Frame(1, 5, 15, 13, kDark);
            if (shape == Shape::OpenFolder) p.Fill(3, 8, 15, 13, vcl::RGBColor(250, 225, 120));
            break;
        case Shape::Page:
        case Shape::PageLines:
            p.Fill(3, 1, 13, 15, clWhite);
            p.Frame(3, 1, 13, 15, kDark);
            if (shape == Shape::PageLines)
                for (int y = 4; y < 13; y += 2) p.Fill(5, y, 11, y + 1, kGrey);
            // The coloured corner square is added only when the colour is not white, so white
            // entries keep a plain page.
            if (c != clWhite) p.Fill(8, 9, 12, 13, c);
            break;
        case Shape::Drive:
            p.Fill(1, 5, 15, 12, c);
            p.Frame(1, 5, 15, 12, kDark);
            p.Fill(11, 9, 13, 10, kGreen);
            break;
        case Shape::FlatDrive:
            p.Fill(1, 7, 15, 11, c);
            p.Frame(1, 7, 15, 11, kDark);
            break;
        case Shape::Floppy:
            p.Fill(2, 2, 14, 14, c);
            p.Fill(5, 2, 11, 6, kGrey);
            p.Fill(4, 9, 12, 14, clWhite);
            break;
        case Shape::Disc:
            p.Disc(8, 8, 6, c);
            p.Disc(8, 8, 1, clWhite);
            break;
        case Shape::Monitor:
            p.Fill(1, 2, 15, 11, kDark);
            p.Fill(2, 3, 14, 10, c);
            p.Fill(6, 11, 10, 14, kDark);
            break;
        case Shape::Magnifier:
            p.Disc(6, 6, 4, kDark);
            p.Disc(6, 6, 3, clWhite);
            for (int i = 0; i < 5; ++i) p.Fill(9 + i, 9 + i, 11 + i, 11 + i, c);
            break;
        case Shape::Cable:
            p.Fill(2, 7, 14, 9, c);
            p.Fill(12, 5, 15, 11, kDark);
            break;
        case Shape::Triangle:
            // Column 4 spans rows 2 to 13, and each next column loses a row at each end, down to
            // rows 7 and 8 at column 9. This forms a right-pointing triangle.
            for (int i = 0; i < 6; ++i) p.Fill(4 + i, 2 + i, 5 + i, 14 - i, c);
            break;
        case Shape::CurvedArrow:
            p.Disc(8, 8, 6, c);
            p.Disc(8, 8, 4, clWhite);
            // Painting the upper right quarter of the ring white leaves an open arc; the bar drawn
            // next marks its end.
            p.Fill(8, 1, 14, 8, clWhite);
            p.Fill(10, 2, 15, 4, c);
            break;
        case Shape::Gear:
            p.Disc(8, 8, 6, c);
            p.Disc(8, 8, 2, clWhite);
            break;
        case Shape::Pie:
            p.Disc(8, 8, 6, c);
            p.Fill(8, 2, 15, 8, kYellow);
            break;
        case Shape::Window:
            p.Fill(1, 2, 15, 14, clWhite);
            p.Frame(1, 2, 15, 14, kDark);
            p.Fill(1, 2, 15, 4, c);
            break;
        case Shape::Cube:
            p.Fill(3, 4, 12, 13, c);
            p.Fill(5, 2, 14, 4, vcl::RGBColor(110, 150, 230));
            p.Fill(12, 2, 14, 11, vcl::RGBColor(30, 60, 150));
            break;
        case Shape::Info:
            p.Disc(8, 8, 7, kBlue);
            p.Fill(7, 6, 9, 13, clWhite);
            p.Fill(7, 3, 9, 5, clWhite);
            break;
        case Shape::Warning:
            // Row y runs from 8 - y/2 up to, but not including, 8 + (y + 1)/2. That is one pixel
            // at row 1 and fourteen at row 14.
            for (int y = 1; y < 15; ++y) p.Fill(8 - y / 2, y, 8 + (y + 1) / 2, y + 1, kYellow);
            p.Fill(7, 5, 9, 11, kDark);
            p.Fill(7, 12, 9, 14, kDark);
            break;
        case Shape::Cross:
            p.Disc(8, 8, 7, kRed);
            for (int i = 4; i < 12; ++i)
                p.Fill(i, i, i + 1, i + 2, clWhite), p.Fill(i, 15 - i, i + 1, 17 - i, clWhite);
            break;
    }
}

// The theme is asked only for entries with a name. When it has none, or no display application
// runs, the same entry is drawn instead.
void AddPicture(TImageList* list, const Picture& picture) {
    TIcon icon;
    if (picture.theme && ThemePicture(picture.theme, picture.faded, icon.Image, icon.Mask)) {
        // A theme picture of a faded item is kept as drawn pixels: the theme has no faded form.
        if (!picture.faded) icon.ThemeName = picture.theme;
        list->AddIcon(&icon);
        return;
    }
    Painter painter;
    Draw(painter, picture.shape, picture.color);
    if (picture.faded) painter.Fade();
    icon.Image.Assign(&painter.Bitmap());
    icon.Mask = painter.Mask();
    // The drawn fallback of an unfaded entry still carries the theme name, just as the theme path
    // does.
    if (picture.theme && !picture.faded) icon.ThemeName = picture.theme;
    list->AddIcon(&icon);
}

// Entries are in TreeImage order, so the enum's values index this table: entry 33 is IMG_FOLDER
// and its faded twin at 34 is IMG_DELETED_FOLDER.
const Picture kTreePictures[TREE_IMAGE_COUNT] = {
    {nullptr, Shape::Arrow, kGrey, false},                     // 0
    {"folder-open", Shape::OpenFolder, kYellow, false},        // 1
    {"media-floppy", Shape::Floppy, kDark, false},             // 2
    {"drive-removable-media", Shape::Drive, kGrey, false},     // 3
    {"drive-harddisk", Shape::Drive, kGrey, false},            // 4
    {"network-server", Shape::Drive, kBlue, false},            // 5
    {"drive-optical", Shape::Disc, kGrey, false},              // 6
    {"computer", Shape::Monitor, kBlue, false},                // 7
    {"system-search", Shape::Magnifier, kDark, false},         // 8
    {nullptr, Shape::Cable, kGrey, false},                     // 9
    {"folder-pictures", Shape::Folder, kYellow, false},        // 10
    {"media-optical", Shape::Disc, kGrey, false},              // 11
    {"audio-x-generic", Shape::Page, kBlue, false},            // 12
    {"media-optical-audio", Shape::Disc, kBlue, false},        // 13
    {nullptr, Shape::FlatDrive, kBlue, false},                 // 14
    {nullptr, Shape::Drive, kGrey, false},                     // 15
    {"folder-download", Shape::Folder, kGreen, false},         // 16
    {"media-playback-start", Shape::Triangle, kGreen, false},  // 17
    {"view-refresh", Shape::CurvedArrow, kGreen, false},       // 18
    {nullptr, Shape::Folder, kGreen, false},                   // 19
    {"preferences-system", Shape::Gear, kGrey, false},         // 20
    {nullptr, Shape::Pie, kBlue, false},                       // 21
    {"edit-find", Shape::Window, kBlue, false},                // 22
    {"help-browser", Shape::Page, kBlue, false},               // 23
    {"go-next", Shape::Arrow, kGreen, false},                  // 24
    {"media-optical", Shape::Disc, kGrey, false},              // 25
    {"drive-harddisk", Shape::Drive, kGrey, false},            // 26
    {"drive-harddisk", Shape::Drive, kDark, false},            // 27
    {nullptr, Shape::FlatDrive, kDark, false},                 // 28
    {nullptr, Shape::Folder, kRed, false},                     // 29
    {nullptr, Shape::Page, kGreen, false},                     // 30
    {"text-x-generic", Shape::PageLines, clWhite, false},      // 31: disk images
    {"folder-open", Shape::OpenFolder, kYellow, true},         // 32
    {"folder", Shape::Folder, kYellow, false},                 // 33
    {"folder", Shape::Folder, kYellow, true},                  // 34
    {"text-x-generic", Shape::Page, clWhite, false},           // 35
    {"text-x-generic", Shape::Page, clWhite, true},            // 36
    {"system-search", Shape::Gear, kDark, false},              // 37
    {"text-x-generic", Shape::Page, clWhite, false},           // 38
    {"folder", Shape::Folder, kGrey, true},                    // 39
    {"package-x-generic", Shape::Cube, kBlue, false},          // 40
};

}  // namespace

void DrawnTreePicture(int index, TIcon& icon) {
    // An index outside the table falls back to IMG_FILE, the plain white page at entry 35.
    if (index < 0 || index >= TREE_IMAGE_COUNT) index = IMG_FILE;
    const Picture& picture = kTreePictures[index];
    Painter painter;
    Draw(painter, picture.shape, picture.color);
    if (picture.faded) painter.Fade();
    icon.Image.Assign(&painter.Bitmap());
    icon.Mask = painter.Mask();
}

// Clearing first and then adding in table order keeps each picture's list index equal to its table
// index.
void FillTreeImages(TImageList* list) {
    list->Clear();
    list->Width = 16;
    list->Height = 16;
    list->BkColor = clWhite;
    list->Masked = true;
    // File-type icons are appended at run time.
    list->AllocBy = 1000;
    for (const Picture& picture : kTreePictures) AddPicture(list, picture);
}

void FillToolImages(TImageList* list) {
    list->Clear();
    // 38 pictures; the tool bar and the menus use 16, 18, 20, 22, 23, 33 and 34.
    for (int i = 0; i < 38; ++i) {
        // Each picture is the tree table's entry at the same index, except 33 and 34, which the
        // next lines replace with a save picture and an add picture.
        Picture picture =
            i < TREE_IMAGE_COUNT ? kTreePictures[i] : Picture{nullptr, Shape::Page, clWhite, false};
        if (i == 33) picture = {"document-save", Shape::Floppy, kBlue, false};
        if (i == 34) picture = {"list-add", Shape::Drive, kGreen, false};
        AddPicture(list, picture);
    }
}

void FillLogImages(TImageList* list) {
    list->Clear();
    // These are added in LogImage order, so LOG_INFO, LOG_WARNING and LOG_ERROR index the three
    // pictures.
    AddPicture(list, {"dialog-information", Shape::Info, kBlue, false});
    AddPicture(list, {"dialog-warning", Shape::Warning, kYellow, false});
    AddPicture(list, {"dialog-error", Shape::Cross, kRed, false});
}
