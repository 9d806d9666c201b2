/*
 * Keeps an image list's pictures as owned entries in the order they were added. Each entry is a
 * copied picture plus an optional per-pixel transparency mask, a theme icon name and a faded flag.
 * Every add and Clear raise the list's version, so a reader can tell that its cached drawing is
 * stale. GetEntry and GetBitmap give nothing for an index out of range.
 */
#include "platform/vcl/imglist.h"

#include <atomic>

namespace vcl {

namespace {
// Starts at 1, so the first list gets id 1; atomic, so lists made on any thread get distinct ids.
std::atomic<uint64_t> g_nextListId{1};
}  // namespace

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner), id_(g_nextListId++) {}
TCustomImageList::~TCustomImageList() = default;

int TCustomImageList::Add(const TBitmap* image, const TBitmap* mask) {
    auto entry = std::make_unique<Entry>();
    if (image) entry->picture.Assign(image);
    // The mask is sized to the image; where the mask bitmap is smaller, the remaining pixels keep
    // false (opaque) from resize.
    if (mask && !mask->Empty() && image) {
        // A mask pixel that is not black is transparent, as in the platform's masks.
        entry->mask.resize(static_cast<size_t>(image->GetWidth()) * image->GetHeight());
        for (int y = 0; y < image->GetHeight() && y < mask->GetHeight(); ++y) {
            const uint8_t* row = mask->ScanLine(y);
            // Reads the B, G and R bytes of each 4-byte pixel and ignores alpha: a pixel of 0, 0,
            // 0 stays opaque.
            for (int x = 0; x < image->GetWidth() && x < mask->GetWidth(); ++x)
                entry->mask[static_cast<size_t>(y) * image->GetWidth() + x] =
                    row[4 * x] || row[4 * x + 1] || row[4 * x + 2];
        }
    }
    entries_.push_back(std::move(entry));
    ++version_;
    return GetCount() - 1;
}

int TCustomImageList::AddMasked(const TBitmap* image, TColor maskColor) {
    // A null image still appends an empty entry and returns its index.
    int index = Add(image, nullptr);
    if (!image) return index;
    Entry& entry = *entries_.back();
    // System colours are resolved first, so the comparison is exact RGB: for clFuchsia 0xFF00FF a
    // pixel of bytes FF, 00, FF (B, G, R) gives RGBColor(FF, 00, FF), a match, and is transparent.
    TColor key = ColorToRGB(maskColor);
    entry.mask.resize(static_cast<size_t>(image->GetWidth()) * image->GetHeight());
    for (int y = 0; y < image->GetHeight(); ++y) {
        const uint8_t* row = image->ScanLine(y);
        for (int x = 0; x < image->GetWidth(); ++x)
            entry.mask[static_cast<size_t>(y) * image->GetWidth() + x] =
                RGBColor(row[4 * x + 2], row[4 * x + 1], row[4 * x]) == key;
    }
    return index;
}

int TCustomImageList::AddIcon(const TIcon* icon) {
    // Unlike Add, a null icon appends nothing and gives -1.
    if (!icon) return -1;
    auto entry = std::make_unique<Entry>();
    entry->picture.Assign(&icon->Image);
    entry->mask = icon->Mask;
    entry->themeName = icon->ThemeName;
    entry->faded = icon->Faded;
    entries_.push_back(std::move(entry));
    ++version_;
    return GetCount() - 1;
}

// The mask stays empty, so the fallback picture is drawn opaque.
int TCustomImageList::AddThemeIcon(const AnsiString& themeName, const TBitmap* fallback) {
    auto entry = std::make_unique<Entry>();
    entry->themeName = themeName;
    if (fallback) entry->picture.Assign(fallback);
    entries_.push_back(std::move(entry));
    ++version_;
    return GetCount() - 1;
}

void TCustomImageList::Clear() {
    entries_.clear();
    ++version_;
}

bool TCustomImageList::GetBitmap(int index, TBitmap* image) const {
    const Entry* entry = GetEntry(index);
    if (!entry || !image) return false;
    image->Assign(&entry->picture);
    return true;
}

const TCustomImageList::Entry* TCustomImageList::GetEntry(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return entries_[static_cast<size_t>(index)].get();
}

}  // namespace vcl
