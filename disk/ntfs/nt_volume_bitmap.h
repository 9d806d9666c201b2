// The volume bitmap of an NTFS volume ($Bitmap, MFT record 6): one bit per
// cluster, set while a file holds the cluster. The free-space scan reads it
// to find free clusters; the recovery of a deleted file reads it once per
// volume to tell which of the file's clusters other files hold now.
#pragma once

#include <cstdint>
#include <vector>

class VZ_Drive;

// The value of $DATA of MFT record 6, read from the volume now; empty when it
// cannot be read. The drive's progress display is left as it was.
std::vector<uint8_t> NtReadVolumeBitmap(VZ_Drive& drive);

// The drive's volume bitmap, read the first time it is asked for and kept
// with its MFT state (NtReleaseMftState lets it go); null when it cannot be
// read (NtVolumeBitmapUnreadable then tells so, and it is not read again),
// and null when the user stopped the read, which keeps nothing: the next
// file asks for it anew.
const std::vector<uint8_t>* NtVolumeBitmapOf(VZ_Drive& drive);
// Whether the drive's volume bitmap was found unreadable: each deleted file
// that goes unjudged for it carries the volume's note in its outcome
// (VolumeNote::BitmapUnreadable), which the window says.
bool NtVolumeBitmapUnreadable(const VZ_Drive& drive);
