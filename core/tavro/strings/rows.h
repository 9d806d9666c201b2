// Folder marks on rows of the main window's file lists. A folder row carries
// the state-image index -1, a file row 0; a copied row keeps its mark.
// Templates, so that the library needs nothing of the form layer: any row
// type with an integer StateIndex member will do.
#pragma once

namespace TAVRO::System::Strings {

template <class Row>
void SetFolderRowMark(Row* row, bool folder) {
    row->StateIndex = folder ? -1 : 0;
}

template <class Row>
bool IsFolderRow(const Row* row) {
    return row->StateIndex == -1;
}

}  // namespace TAVRO::System::Strings
