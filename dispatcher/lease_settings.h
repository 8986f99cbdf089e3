// How long a lease on a business database lasts, as Settings.xml sets it (element Kilit, child
// Sure, in seconds). A holder renews its lease at a quarter of that time, so a live run never
// loses it by time; a holder that stops (killed, cut off) keeps the database this long at most.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "dispatcher/settings_file.h"

namespace nvq {

struct TLeaseSettings {
  std::chrono::milliseconds Duration = std::chrono::minutes(5);
  // The time between two renewals.
  std::chrono::milliseconds RenewEvery() const { return Duration / 4; }
};

// Whole seconds Kilit/Sure may hold.
inline constexpr int64_t kMinLeaseSeconds = 10;
inline constexpr int64_t kMaxLeaseSeconds = 86400;

// The lease settings of ASettings: Kilit/Sure when it holds whole seconds within the bounds;
// else the default, and a value that is there but unusable is described, in the run log's
// words, in AProblems.
TLeaseSettings LeaseSettingsOf(const IXMLAyarlarType& ASettings, std::vector<std::string>& AProblems);

}  // namespace nvq
