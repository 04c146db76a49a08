#pragma once
// The counter orders of the sales history, read a page at a time: newest
// placed first through the store's placed-at index, each page starting after
// the last row of the one before (so a page far down costs what the first
// does), and their count from a query of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "data/OrderRepository.h"

namespace varnel {

// Which orders the list holds. Status "completed", "refunded", or anything
// else for all finished orders; dates "yyyymmdd" by business date, else
// placed-at stamps; blank is open-ended.
struct TSalesHistoryFilter {
  std::string StoreId;
  std::string Start;
  std::string End;
  std::string Keyword;
  std::string Status;
  bool UseBusinessDate = true;
};

// Where the next page starts: after the last row read (its placed-at and
// insertion order). A fresh cursor starts at the newest order.
struct TSalesHistoryCursor {
  bool Started = false;
  std::string PlacedAt;
  int64_t RowId = 0;
  bool AtEnd = false;
};

class TSalesHistoryQuery {
 public:
  // Appends up to limit rows after the cursor and moves it past them; limit
  // 0 reads all that are left. A page shorter than asked marks the end.
  static void LoadPage(const TSalesHistoryFilter& filter, TSalesHistoryCursor& cursor, int limit,
                       std::vector<TSaleHistorySummary>& rows);
  // How many orders the whole list holds.
  static int64_t Count(const TSalesHistoryFilter& filter);
  // SQLite's plan for a page after a cursor, one step a line: which index
  // serves the list and whether anything is sorted.
  static std::string ExplainPage(const TSalesHistoryFilter& filter);
};

}  // namespace varnel
