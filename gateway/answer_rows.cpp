// Answer items to queue rows.
#include "gateway/answer_rows.h"

#include "gateway/gateway_error.h"
#include "platform/text.h"

namespace nvq {

// Matches answer items to batch rows and gathers unreadable ids, so that one bad EID need not stop
// the others.
bool TAnswerRows::Find(const std::string& AExternalId, int64_t& ARowId) {
  long long id = 0;
  if (!ParseInt64(AExternalId, id)) {
    FBadIds.push_back(AExternalId);
    return false;
  }
  // Set even when the row is outside the batch, so callers must go by the result.
  ARowId = id;
  return FBatch.count(id) > 0;
}

std::string TAnswerRows::BadIdsText() const {
  if (FBadIds.empty()) return "";
  std::string list;
  // Seven bad ids list the first five and " ...", while the count still says 7.
  for (size_t i = 0; i < FBadIds.size() && i < 5; ++i) list += (i ? ", '" : "'") + FBadIds[i] + "'";
  if (FBadIds.size() > 5) list += " ...";
  return "Ağ geçidi yanıtında sayı olmayan EID (" + std::to_string(FBadIds.size()) + " satır): " +
         list;
}

void TAnswerRows::ThrowForBadIds() const {
  if (!FBadIds.empty()) throw TGatewayError(BadIdsText());
}

}  // namespace nvq
