// The SQL of the after-purchase trigger: purchases recorded after a moment and up to another,
// not yet messaged, with net amount and total quantity inside inclusive bands. Values travel
// as parameters :since, :upto, :tutar_min, :tutar_max, :adet_min, :adet_max.
#pragma once

#include <string>

namespace nvq {

std::string PurchaseQuerySql();

}  // namespace nvq
