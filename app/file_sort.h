// The order of the file list's rows when it is sorted by a column.
#pragma once

#include "platform/vcl/vcl.h"

// Negative, zero or positive, a strict weak order. Command rows stay first,
// then the folder rows, the lost-files row and the file rows, whichever the
// direction; within a kind the column decides, and `descending` turns its
// result round.
int CompareFileRows(TListItem* row1, TListItem* row2, int column, bool descending);

// Orders two partition nodes (of a disk's table or found by a scan) by
// their start sectors: negative, zero or positive, and zero when either is no
// partition node or both start alike. Partitions are listed in their order on
// the disk: their captions number them, and "Partition10" would come before
// "Partition2", a found partition's label before its place.
int ComparePartitionStarts(const TTreeNode* a, const TTreeNode* b);
