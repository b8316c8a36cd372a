#pragma once
// The tournament keys, spelled once in the shared vocabulary.
#include "protocol/tournament_keys.h"

namespace zbk::server {
namespace tkey = protocol::tkey;
}  // namespace zbk::server
