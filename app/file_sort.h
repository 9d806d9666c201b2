// The order of the file list's rows when it is sorted by a column.
#pragma once

#include "platform/vcl/vcl.h"

// Negative, zero or positive, a strict weak order. Command rows stay first,
// then the folder rows, the lost-files row and the file rows, whichever the
// direction; within a kind the column decides, and `descending` turns its
// result round.
int CompareFileRows(TListItem* row1, TListItem* row2, int column, bool descending);
