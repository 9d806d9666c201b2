// The text preview: at most Preview.MaxTextSizeKb bytes of the block go to
// the view, as formatted text when the data are a rich-text document, else
// as plain 8-bit text.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/preview/player.h"
#include "app/preview/preview_texts.h"
#include "app/preview/rtf_text.h"
#include "core/tavro/errors/report.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"

namespace {

// The setting holds bytes, despite its name.
constexpr int kDefaultMaxTextBytes = 524288;

// Plain text as the view takes it: a zero byte would end the view's text, so
// it shows as a blank and the rest of the data stays visible.
std::string PlainText(std::string_view data) {
    std::string text(data);
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

}  // namespace

bool TPlayer::Preview_Text(void* data, uint64_t size) {
    try {
        if (!TextView || (!data && size != 0)) throw std::invalid_argument("no view or no data");
        const int setting =
            Settings::ReadInt(Settings::Keys::PreviewMaxTextSizeKb, kDefaultMaxTextBytes);
        const uint64_t limit = static_cast<uint64_t>(std::max(setting, 0));
        const std::string_view block(static_cast<const char*>(data),
                                     static_cast<size_t>(std::min(size, limit)));
        if (std::optional<std::vector<TTextRun>> rich = ReadRtf(block))
            TextView->SetRichText(std::move(*rich));
        else
            TextView->Lines->SetText(AnsiString(PlainText(block)));
        TextView->Show();
        return true;
    } catch (...) {
        ReportError(this, PreviewText(kTextTextLoadFailed));
        return false;
    }
}
