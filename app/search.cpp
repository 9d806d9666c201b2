// Find: the rows selected in the file list, and everything inside selected
// folders, tested against a mask list and a size limit; the hits are copied
// into the search results list.
#include <cstdlib>
#include <string>

#include "app/dialog_forms.h"
#include "app/engine_types.h"
#include "app/main_form.h"
#include "app/preview/pane_caption.h"
#include "app/search_rows.h"
#include "core/tavro/text/lang.h"
#include "core/tavro/text/mask.h"
#include "disk/items/file_row.h"
#include "platform/win32/win32.h"

namespace {

// The size limit is entered in megabytes of 2^20 bytes. For example, 10 becomes 10485760 bytes.
constexpr uint64_t kMegabyte = 1048576;
// The first colour is used while the criteria are shown and after a search with hits. The second
// is used after a search that found nothing.
constexpr TColor kHeaderSuccess = vcl::RGBColor(0x00, 0x29, 0x53);
constexpr TColor kHeaderFailure = vcl::RGBColor(0x97, 0x00, 0x47);

AnsiString Number(uint64_t value) { return std::to_string(value).c_str(); }

}  // namespace

// A click while a search runs stops it. Otherwise the click opens the criteria dialog and walks
// the selected rows. BusyGuard holds the Searching flag until the method returns, including the
// early returns after a message box.
void TForm1::ToolButton4Click(TObject* Sender) {
    if (Busy.Searching) {
        // A second click stops the running search.
        FileEnum->Stop = 1;
        ToolButton4->Down = false;
        return;
    }
    if (!TryBeginSearch()) return;
    BusyGuard searching{Busy.Searching};

    if (Files->Items->Count == 0) {
        MessageBoxA(GetHandle(), g(107, "Please select a drive to search").c_str(), "", MB_OK);
        return;
    }
    if (Files->SelCount == 0) {
        MessageBoxA(GetHandle(), g(106, "Please select files or folders to search").c_str(), "",
                    MB_OK);
        return;
    }
    ToolButton4->Down = true;
    // The dialog writes its criteria straight into SearchParams. Only Find sets DialogResult to 1.
    Form4->Params = &SearchParams;
    Form4->ShowModal();
    if (Form4->DialogResult != 1) {
        ToolButton4->Down = false;
        return;
    }

    // Rows removed from the results list are handed to sListView2Deletion, which frees each row's
    // private record.
    sListView2->Items->Clear();
    FoundCount = 0;
    FileEnum->OnFile = [this](TListItem* row, AnsiString target, bool isFile, int depth) {
        return RegisterFoundFileAsSearchResult(row, target, isFile, depth);
    };
    FileEnum->Target = " ";
    const AnsiString criteria = DescribeSearchCriteria(SearchParams);
    SetSearchResultsHeader(criteria, true);
    try {
        // If the walk throws, the button is released before the exception passes on, and BusyGuard
        // clears the flag as the stack unwinds.
        FileEnum->WalkSelection(2);
    } catch (...) {
        ToolButton4->Down = false;
        throw;
    }

    if (FoundCount != 0) {
        // For example, 3 hits give "<criteria>  => Found 3 file(s) ".
        SetSearchResultsHeader(criteria + "  => " + g(104, "Found").c_str() + " " +
                                   Number(FoundCount) + " " + g(96, "file(s)").c_str() + " ",
                               true);
        SetStatusText("Found " + Number(FoundCount) + " file(s)");
    } else {
        SetSearchResultsHeader(criteria + "   " + g(105, "(no files found)").c_str() + " ", false);
        SetStatusText(g(105, "(no files found)").c_str());
    }
    ToolButton4->Down = false;
}

// Called for each row of the walk. ProcessMessages lets a second click on the toolbar button set
// Stop while the walk runs. Folder rows only update the status text. A file row must pass the mask
// test and then the size test before it is copied.
bool TForm1::RegisterFoundFileAsSearchResult(TListItem* row, AnsiString target, bool isFile,
                                             int depth) {
    Application->ProcessMessages();
    if (!isFile) {
        SetStatusText(AnsiString(g(93, "Looking in").c_str()) + " " + target + "\\" + row->Caption +
                      " ...");
        return true;
    }
    const VZ_SearchParams& params = SearchParams;
    if (params.MaskEnabled) {
        // Both the name and the mask are lowercased, so matching ignores case.
        const AnsiString name = AnsiLowerCase(row->Caption.Trim());
        const AnsiString mask = AnsiLowerCase(params.Mask.Trim());
        if (!MatchesMaskList(name, mask)) return true;
    }
    if (params.SizeEnabled) {
        // A row without an exact size counts as empty.
        const uint64_t size = FileRow::SizeOf(row).value_or(0);
        // The cast comes before the multiplication, so limits of 4096 Mb and more do not overflow
        // 32 bits. For example, 5000 Mb becomes 5242880000 bytes.
        const uint64_t limit = static_cast<uint64_t>(params.SizeLimitMb) * kMegabyte;
        // Only 0 (at least the limit) and 1 (above the limit) are handled. An unselected combo
        // index of -1, stored unsigned, is also greater than 1 and is turned away here.
        if (params.Comparison > 1) {
            AddLogError("RegisterFoundFileAsSearchResult=> mode `equal` is not used!");
            return false;
        }
        // With a zero limit only files counted as empty go on. Mode 0 keeps them (0 >= 0), but
        // mode 1 does not (0 > 0 is false), so "more than 0" finds nothing.
        if (limit == 0 && size != 0) return true;
        const bool hit = params.Comparison == 0 ? size >= limit : size > limit;
        if (!hit) return true;
    }
    // Each hit takes a copy of the record of the tree node being walked, so a result still knows
    // which folder it came from.
    CopyListItem(this, sListView2, row, Status.CurrentNode);
    ++FoundCount;
    return true;
}

// Builds the header text. A mask of "*" with no size test replaces the whole text with "Search for
// all files". When the mask test is off, only the size part follows the opening words.
AnsiString TForm1::DescribeSearchCriteria(const VZ_SearchParams& params) const {
    AnsiString text = AnsiString(g(6, "Search for files with").c_str()) + " ";
    if (params.MaskEnabled) {
        if (params.Mask.Trim() == "*" && !params.SizeEnabled)
            text = g(7, "Search for all files").c_str();
        else
            text = text + g(8, "mask:").c_str() + " " + params.Mask + " ";
    }
    if (params.SizeEnabled) {
        std::string chosen;
        switch (params.Comparison) {
            case 0:
                chosen = g(9, "size not less than");
                break;
            case 1:
                chosen = g(10, "size more than");
                break;
            case 2:
                chosen = g(11, "size:");
                break;
            default:
                break;
        }
        // An unknown Comparison adds no size text. For example, mode 0 with 10 adds " size not
        // less than 10 Mb   ".
        if (!chosen.empty())
            text = text + " " + chosen.c_str() + " " + Number(params.SizeLimitMb) + " Mb   ";
    }
    return text;
}

void TForm1::SetSearchResultsHeader(AnsiString text, bool success) {
    // An empty header shows the prompt, so the label is never left blank.
    if (text.IsEmpty())
        text = g(108, "Press `Find` button to search files or press Ctrl+F").c_str();
    SetPaneCaption(sLabel3, text);
    SearchHeaderColor = success ? kHeaderSuccess : kHeaderFailure;
    sLabel3->Font->Color = SearchHeaderColor;
}

// Space, and the arrow keys once the selection has moved, act like a click, so the selected row is
// shown as it would be after a mouse click.
void TForm1::sListView2KeyPress(TObject* Sender, char& Key) {
    if (Key == ' ') sListView2Click(Sender);
}

void TForm1::sListView2KeyUp(TObject* Sender, WORD& Key, TShiftState Shift) {
    if (Key == VK_UP || Key == VK_DOWN) sListView2Click(Sender);
}

void TForm1::sListView2Deletion(TObject* Sender, TListItem* Item) { FreeListItemData(this, Item); }

// Recover needs a selected row. Select and invert are turned off while an enumeration runs.
void TForm1::PopupMenu4Popup(TObject* Sender) {
    Recover2->Enabled = sListView2->SelCount > 0;
    SelectAll2->Enabled = !EnumRunning;
    InvertSelection2->Enabled = !EnumRunning;
}
