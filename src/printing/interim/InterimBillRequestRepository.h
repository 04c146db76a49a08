#pragma once
// The record of every interim bill another terminal or a guest asked this
// terminal to print (interim_bill_requests): a repeated request is answered
// from its row, a request id can be inserted only once, and a bill revision
// printed moments ago is found again. Created per use, holds no data; every
// statement runs on a new query of the database module, and nothing happens
// before the database exists or after it is gone. UI thread.
#include <cstdint>
#include <string>

namespace varnel {

struct TInterimBillRequestRow {
  bool Found = false;
  std::string request_id;
  std::string source;
  std::string table_order_id;
  int64_t revision = 0;
  std::string status;
  std::string result_code;
  std::string requester;
  std::string created_at;
  std::string completed_at;
};

class TInterimBillRequestRepository {
 public:
  static constexpr size_t kMaxRequesterCodePoints = 80;

  void FindByRequestId(const std::string& requestId, TInterimBillRequestRow& row);
  // Only in a write of its own: with a write already open, busy and nothing
  // written. True when the row went in (false for an id already present).
  bool TryInsert(const std::string& requestId, const std::string& source, const std::string& tableOrderId,
                 int64_t revision, const std::string& status, const std::string& resultCode,
                 const std::string& requester, bool localAttemptFailed, bool& busy);
  // Finishes a row still "printing".
  void Complete(const std::string& requestId, const std::string& status, const std::string& resultCode);
  // The latest printed request of the table order's revision.
  void FindPrinted(const std::string& tableOrderId, int64_t revision, TInterimBillRequestRow& row);
  // Rows left "printing" become "failed" with the result code.
  void FailAllPrinting(const std::string& resultCode);
  void DeleteCreatedBefore(const std::string& createdBefore);
};

}  // namespace varnel
