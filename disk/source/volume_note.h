// What a volume could not tell a recovery about one of its files. It is a
// note about the volume, not about the file: the file is written as its
// data lead and carries the note in its outcome, so that it is not called
// whole, and the window says each note once per recovery, naming the
// volume, wherever a recovery, a preview or a scan's recovery meets it.
#pragma once

#include <cstdint>

// One bit each, so that an outcome carries every note its file met.
enum class VolumeNote : uint8_t {
    // The volume's $Bitmap cannot be read: no deleted file is checked for
    // clusters that other files hold now.
    BitmapUnreadable = 1u << 0,
};

// Every note, in the order the window says them.
inline constexpr VolumeNote kVolumeNotes[] = {VolumeNote::BitmapUnreadable};
