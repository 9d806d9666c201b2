// The words of what is wrong in an NTFS file's record, one set for both
// lines that tell it: the listing's line of a damaged record ("MFT record N
// is damaged: ...") and the recovery's line of a file that cannot be had
// from it ("Failed: record N, which holds it, is damaged: ..."). The same
// damage reads the same in both, with its bytes counted in decimal.
#pragma once

#include <string>

#include "disk/ntfs/nt_fault.h"

// What is wrong, as the sentence that follows "is damaged: ".
std::string NtFaultText(const NtFault& fault);

// What was taken in place of a field passed over (NtRecordOutcome::spared),
// as the sentence that follows what is wrong with it.
std::string NtSparedText(const NtFault& spared);

// The end of the line of an NTFS file that failed for its record: which
// record (by its number, else by its byte on the volume), and what is wrong
// in it.
std::string NtRecordFailedText(const NtRecordOutcome& outcome);
