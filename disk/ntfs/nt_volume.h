// Setting up and releasing the NTFS state of an opened VZ_Drive.
#pragma once

#include <cstdint>

class VZ_Drive;

// Reads MFT record 0, builds the $MFT runlist (with every extent that its
// attribute list names, so a fragmented MFT is reached whole), counts the
// records and allocates the record window. Text 26 is reported when the
// runlist cannot be built. False on any failure; the drive then holds no
// NTFS state.
bool NtLoadMftState(VZ_Drive& drive, uint32_t windowRecords, uint32_t bufferClusters);

// Releases the $MFT runlist, the record window, the folder tree and the
// volume bitmap and cluster claims kept for the recovery.
void NtReleaseMftState(VZ_Drive& drive);

// Largest record window the options allow.
constexpr uint32_t kNtMaxWindowRecords = 1024;
