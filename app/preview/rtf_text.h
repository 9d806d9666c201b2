// The text of a rich-text document, for a view that shows plain text: the
// paragraphs, tabs and characters without the formatting, the font and colour
// tables, pictures and other destinations.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// True when the data start as a rich-text document does ("{\rtf").
bool LooksLikeRtf(std::string_view data);
// The document's text in UTF-8 with CR LF line breaks; none when the data
// are not a rich-text document.
std::optional<std::string> RtfToPlainText(std::string_view rtf);
