// What a volume could not tell a recovery about one of its files. It is a
// note about the volume, not about the file: the file is written as its
// data lead and carries the note in its outcome, so that it is not called
// whole, and the window says each note once per recovery, naming the
// volume, wherever a recovery, a preview or a scan's recovery meets it.
#pragma once

#include <cstdint>

// One bit each, so that an outcome carries every note its file met.
enum class VolumeNote : uint8_t {
    // The volume's $Bitmap cannot be read: a deleted file is checked only
    // against the clusters the volume's other records claim, not against
    // those a file whose record cannot be read holds now.
    BitmapUnreadable = 1u << 0,
    // The clusters the records of the volume's MFT claim cannot be
    // gathered: a deleted file is checked by the bitmap alone, which cannot
    // tell a cluster written and freed again since.
    ClaimsUnknown = 1u << 1,
};

// Every note, in the order the window says them.
inline constexpr VolumeNote kVolumeNotes[] = {VolumeNote::BitmapUnreadable,
                                              VolumeNote::ClaimsUnknown};
