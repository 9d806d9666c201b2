// The clusters that the records of the drive's $MFT claim
// (nt_cluster_claims.h), gathered by one walk over every record the first
// time a recovered file's clusters are judged by them, and kept beside the
// volume's bitmap with the drive's MFT state.
#pragma once

#include <cstdint>

class VZ_Drive;
class NtClusterClaims;

// The drive's claims; NULL when they cannot be gathered (no records to
// walk, or too little memory), which is said once, in one line, the first
// time. A walk the user stopped keeps nothing: the next file asks anew.
const NtClusterClaims* NtClusterClaimsOf(VZ_Drive& drive);
