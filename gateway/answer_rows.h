// Matching the items of a gateway answer to the queue rows they speak of. An item names its
// row by EID, the row id as decimal text; items for rows outside the batch are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace nvq {

class TAnswerRows {
 public:
  explicit TAnswerRows(std::unordered_set<int64_t> ABatch) : FBatch(std::move(ABatch)) {}

  // True, with the row id, when AExternalId is a decimal integer naming a row of the batch.
  // An EID that is not a number is remembered for ThrowForBadIds and gives false.
  bool Find(const std::string& AExternalId, int64_t& ARowId);
  // The EIDs that were not numbers, for an administrator ("" when there were none).
  std::string BadIdsText() const;
  // After every readable item was saved: throws TGatewayError with BadIdsText, when there
  // were any such EIDs.
  void ThrowForBadIds() const;

 private:
  std::unordered_set<int64_t> FBatch;
  std::vector<std::string> FBadIds;
};

}  // namespace nvq
