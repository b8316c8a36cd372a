#pragma once

namespace zbk {

// The one club limit client and server share: joins beyond it are refused.
struct ClubRules {
  static constexpr int MAX_MEMBERS = 50;
};

}  // namespace zbk
