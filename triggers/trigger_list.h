// The message triggers, in the order a trigger run calls them on each business database. The
// operator's tool lists and finds triggers in the same list.
#pragma once

#include <vector>

#include "triggers/trigger_descriptor.h"

namespace nvq {

const std::vector<const TTriggerDescriptor*>& TriggerList();

}  // namespace nvq
