#pragma once
// Foreign currencies a store accepts in cash, with their exchange rates. This
// part holds what the store context needs when the store currency changes;
// the rest comes with the payments subsystem.
namespace varnel {

class TForeignTenderRepository {
 public:
  // Creates foreign_tender_currencies when it is missing.
  static void EnsureTable();
  // Removes every rate, in a write that joins the caller's.
  static void DeleteAll();
};

}  // namespace varnel
