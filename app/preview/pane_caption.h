// The captions of the two preview panes: the preview page's, and the Search
// Results header, which a search hit's preview takes over. The preview, the
// search, "Enable Preview" and the Options dialog all write them.
#pragma once

#include "platform/vcl/vcl.h"

// Writes a pane's caption. With `showWhole` the pointer over it shows it
// whole, for a warning longer than the label has room for. The hint goes
// with the text it was set for: every rewrite of these captions comes
// through here and sets it anew or clears it, so that a later text never
// shows an earlier one's warning on hover.
inline void SetPaneCaption(TLabel* label, const AnsiString& text, bool showWhole = false) {
    if (!label) return;
    label->Caption = text;
    label->Hint = showWhole ? text : AnsiString();
    label->ShowHint = showWhole;
}
