// The order of the triggers. A new trigger is its own file, which defines the function that
// gives its descriptor, and one line here, where it is to run.
#include "triggers/trigger_list.h"

// Declares the descriptor function a trigger's file defines and takes its descriptor.
#define NVQ_TRIGGER(Function) [] { const TTriggerDescriptor& Function(); return &Function(); }()

namespace nvq {

const std::vector<const TTriggerDescriptor*>& TriggerList() {
  static const std::vector<const TTriggerDescriptor*> list = {
      NVQ_TRIGGER(RetailSummariesTrigger),
      // The first to read the marks of tbQZNSonKontrol: the store summaries run before that.
      NVQ_TRIGGER(PurchasesTrigger),
      NVQ_TRIGGER(SpecialDaysTrigger),
      NVQ_TRIGGER(InstallmentsTrigger),
      NVQ_TRIGGER(LatePaymentsTrigger),
      NVQ_TRIGGER(ScheduledQueriesTrigger),
      NVQ_TRIGGER(PrepaidOrdersTrigger),
  };
  return list;
}

}  // namespace nvq
