// The clusters that the records of the drive's $MFT claim
// (nt_cluster_claims.h), gathered by one walk over every record the first
// time a recovered file's clusters are judged by them, and kept beside the
// volume's bitmap with the drive's MFT state.
#pragma once

#include <cstdint>

class VZ_Drive;
class NtClusterClaims;

// The drive's claims; NULL when they cannot be gathered (no records to
// walk, or too little memory: NtClusterClaimsUnknown then tells so, and
// they are not gathered again). A walk the user stopped keeps nothing: the
// next file asks anew.
const NtClusterClaims* NtClusterClaimsOf(VZ_Drive& drive);
// Whether the drive's claims were found impossible to gather: each deleted
// file judged without them carries the volume's note in its outcome
// (VolumeNote::ClaimsUnknown), which the window says.
bool NtClusterClaimsUnknown(const VZ_Drive& drive);
