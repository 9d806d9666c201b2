// Image lists: 16 x 16 pictures shared by trees, lists, menus and tool bars.
// An entry is either a drawn picture or the name of an icon of the desktop
// theme (with a drawn fallback when the theme lacks it).
#pragma once

#include <vector>

#include "platform/vcl/graphics.h"

namespace vcl {

class TCustomImageList : public TComponent {
public:
    explicit TCustomImageList(TComponent* AOwner);
    ~TCustomImageList() override;
    AnsiString ClassName() const override { return "TCustomImageList"; }

    int Width = 16;
    int Height = 16;
    // Room grows by this many entries at a time.
    int AllocBy = 4;
    bool Masked = true;
    TColor BkColor = clNone;

    int GetCount() const { return static_cast<int>(entries_.size()); }
    ReadProperty<TCustomImageList, int, &TCustomImageList::GetCount> Count{this};

    // Each returns the new index.
    int Add(const TBitmap* image, const TBitmap* mask);
    int AddMasked(const TBitmap* image, TColor maskColor);
    int AddIcon(const TIcon* icon);
    int AddThemeIcon(const AnsiString& themeName, const TBitmap* fallback);
    void Clear();
    bool GetBitmap(int index, TBitmap* image) const;

    struct Entry {
        TBitmap picture;
        std::vector<bool> mask;  // true = transparent; empty = opaque
        AnsiString themeName;
        bool faded = false;
    };
    const Entry* GetEntry(int index) const;
    uint64_t Version() const { return version_; }
    // Unique for the process's life (caches key on it, not on the address).
    uint64_t Id() const { return id_; }

private:
    std::vector<std::unique_ptr<Entry>> entries_;
    uint64_t id_;
    uint64_t version_ = 0;
};

class TImageList : public TCustomImageList {
public:
    using TCustomImageList::TCustomImageList;
    AnsiString ClassName() const override { return "TImageList"; }
};

}  // namespace vcl

using vcl::TCustomImageList;
using vcl::TImageList;
