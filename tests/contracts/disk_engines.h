// The contract tests take the two disk engines through the programs' own
// interface to them.
#pragma once

#include "disk/engines/disk_engine.h"

namespace contracts {

using engines::Bytes;
using engines::Capabilities;
using engines::DiskEngine;
using engines::EngineKind;
using engines::Engines;
using engines::Geometry;
using engines::Listed;

}  // namespace contracts
