#pragma once
// Reads a list that is loaded a page at a time after a cursor to its end,
// page rows at a time, as a screen scrolling to the bottom does. A page
// holding more than asked, or a list that never ends, fails the test.
#include <gtest/gtest.h>

#include <vector>

namespace varnel::test {

// load(cursor, limit, rows) appends up to limit rows after the cursor.
template <typename TCursor, typename TRow, typename TLoad>
std::vector<TRow> ReadAllPages(int page, TLoad load, int mostPages = 100000) {
  TCursor cursor;
  std::vector<TRow> rows;
  for (int pages = 0; !cursor.AtEnd; ++pages) {
    if (pages >= mostPages) {
      ADD_FAILURE() << "the list did not end after " << mostPages << " pages";
      break;
    }
    const size_t before = rows.size();
    load(cursor, page, rows);
    EXPECT_LE(rows.size() - before, static_cast<size_t>(page));
  }
  return rows;
}

}  // namespace varnel::test
