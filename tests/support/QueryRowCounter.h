#pragma once
// Counts what SQLite runs on the program's connection while the counter
// lives: the statements whose text holds a given fragment (a table and its
// condition) and the rows they hand back, so a test can tell how much of a
// list a screen read.
#include <string>

namespace varnel::test {

class TQueryRowCounter {
 public:
  explicit TQueryRowCounter(std::string sqlPart);
  ~TQueryRowCounter();
  TQueryRowCounter(const TQueryRowCounter&) = delete;
  TQueryRowCounter& operator=(const TQueryRowCounter&) = delete;

  int Statements() const { return statements_; }
  int Rows() const { return rows_; }
  void Reset() { statements_ = rows_ = 0; }

 private:
  static int Trace(unsigned kind, void* context, void* statement, void* detail);

  std::string part_;
  int statements_ = 0;
  int rows_ = 0;
};

}  // namespace varnel::test
