// The reader of rich-text documents for the text preview: the text with its
// paragraphs and tabs, and the look of its characters (bold, italic,
// underline, size, colour). A table comes out as text: a cell ends in a tab,
// a row in a line break. The font, colour and style tables, pictures,
// objects, headers and footers, and every group a reader may skip show
// nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/vcl/vcl.h"

// The reader's bounds: whatever a document asks for, the view gets no more
// runs than this (the rest of the text keeps the last run's look), sizes
// between these points, and colours from this many table entries.
constexpr size_t kRtfMaxRuns = 10000;
constexpr int kRtfMinPoints = 6;
constexpr int kRtfMaxPoints = 96;
constexpr size_t kRtfMaxColours = 1024;

// True when the data start as a rich-text document does ("{\rtf").
bool LooksLikeRtf(std::string_view data);
// The document's text in UTF-8 with CR LF line breaks, in runs of one look
// each; none when the data are not a rich-text document.
std::optional<std::vector<TTextRun>> ReadRtf(std::string_view rtf);
