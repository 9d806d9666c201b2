// The words a recovered file's message line ends with, and the summary of a
// recovery: a file written whole is "OK.", a file kept with unreadable parts,
// cut short, pieced around other files' clusters or lying partly in them,
// taken on past a broken cluster chain or larger on record than its
// allocation says so with its numbers, a file its volume left unjudged says
// what was not checked, and a file that could not be written says "Failed."
// (and why, where the disk layer knows it: an NTFS file names its record and
// what is damaged in it, a deleted one that other files hold its clusters
// now). Also the line of a volume's note, said once per recovery.
#pragma once

#include <cstdint>
#include <string>

#include "disk/cache/past_end.h"
#include "disk/source/recover_outcome.h"
#include "platform/vcl/vcl.h"

// The end of the line of a file the disk layer wrote (`written`) or failed.
AnsiString OutcomeLineEnd(const RecoverOutcome& outcome, bool written);

// What the line of a file written though not whole says of it, for a place
// that shows the file beside its line (the preview's caption): the line's
// own words, so that both say the same; empty for a whole file.
AnsiString OutcomeWarning(const RecoverOutcome& outcome);

// What the line of a file that failed says of why, for the preview's
// caption of a file it cannot show; empty where the line names no cause.
AnsiString OutcomeFailure(const RecoverOutcome& outcome);

// The line that says what a volume could not tell of the files a recovery
// met (`volume`: the volume as the message list names it).
AnsiString VolumeNoteLine(VolumeNote note, const std::string& volume);

// The end of the line of a folder whose own entries cannot be read (past
// the end of the source, or on a sector that fails): nothing of it can be
// listed or recovered.
AnsiString FolderUnreadLineEnd(const FolderUnread& unread);

// The end of the line of a file the user stopped while it was being written:
// it was not written, and the `partialBytes` written of it were `deleted`
// or kept (Core.Recovery.DeleteAfterCancel).
AnsiString StoppedLineEnd(uint64_t partialBytes, bool deleted);

struct RecoveryCounts {
    uint32_t written = 0;        // files written, whole or not
    uint32_t incomplete = 0;     // of them, those not whole as far as their allocation goes
    uint32_t pieced = 0;         // of those, the deleted files pieced around clusters in use
    uint32_t broken = 0;         // of those, the live files whose cluster chain the table breaks
    uint32_t taken = 0;          // of those, the deleted NTFS files in clusters others hold now
    uint32_t oversized = 0;      // of them, NTFS files larger on record than their allocation
    uint32_t suspect = 0;        // of them, NTFS files read from a torn or damaged record
    uint32_t unjudged = 0;       // of them, deleted files their volume's notes left unchecked
    uint32_t failed = 0;         // files not written
    uint32_t stopped = 0;        // files not written because the user stopped them
    uint32_t unreadFolders = 0;  // folders whose entries could not be read, or only in part
};

// "- recovered N file(s)", then how many of them are not whole, larger on
// record than their allocation, read from a torn record or not checked, then
// how many failed, then how many the user stopped, then the folders that could
// not be read; the counts say nothing when they are 0.
AnsiString RecoverySummary(const RecoveryCounts& counts);
