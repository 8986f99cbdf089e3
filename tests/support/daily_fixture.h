// DailyFixture: one business database "firma1" for the daily triggers' suites, with the run
// started on a fixed local day, the daily marks reset at will and the queue read back as text.
#pragma once

#include <string>
#include <vector>

#include "tests/support/business_fixture.h"

namespace nvq::test {

class DailyFixture : public BusinessFixture {
 protected:
  DailyFixture();

  // One trigger run in-process with FRegional; returns its error record.
  std::string Run();
  // Makes the three daily triggers due again (their marks NULL).
  void ResetDailyMarks();
  // The daily mark of a tbQZNSonKontrol column ("" when NULL).
  std::string Mark(const std::string& AColumn);
  // Every queued row of firma1 in id order as "group|gsm|text|hemen_gonder|start|end".
  std::vector<std::string> Queue(const std::string& ADatabase = "firma1");
  // The same, sorted: for triggers whose query has no order.
  std::vector<std::string> SortedQueue(const std::string& ADatabase = "firma1");

  // The regional settings of Run (Turkish unless a test changes them).
  TRegionalSettings FRegional = TRegionalSettings::Turkish();
};

}  // namespace nvq::test
