/*
 * Keeps set-aside sales as rows of suspended_sales and moves them between the statuses held and
 * restored until they are deleted. A write first asks the shared transaction scope whether it may
 * write, then validates its arguments, then runs one statement whose WHERE clause names the state
 * it expects. Updates raise the row's revision by one, and callers pass back the revision they
 * last read, so a stale caller matches no row. A failed check or write marks the scope poisoned,
 * which tells the rest of the transaction not to build on it. Reads go through the same identity
 * checks and field readers, so a malformed row poisons the scope too.
 */
#include "data/SuspendedSaleRepository.h"

#include <limits>
#include <optional>
#include <variant>

#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// The three 64-bit columns are selected a second time as text, because Read64 accepts nothing but
// text. They need aliases of their own since the star already returns the plain columns. The
// trailing space lets FindOne append its WHERE clause directly.
const char* const kSelectRecord =
    "SELECT *, CAST(local_revision AS TEXT) AS revision64, CAST(snapshot_version AS TEXT) AS version64, "
    "CAST(total_amount_minor AS TEXT) AS money64 FROM suspended_sales ";

// For descriptive columns where NULL may pass as 0. Revision, version and money go through Read64
// instead, where NULL is an error.
int32_t Int32(const TSqlQuery& q, const char* name) {
  TSqlField f = q.FieldByName(name);
  return f.IsNull() ? 0 : f.AsInteger();
}

}  // namespace

TSuspendedSaleRepository::TSuspendedSaleRepository(ISuspendedSaleTransactionScopeRef scope) : Scope(std::move(scope)) {
  // Tests the member, as the parameter has been moved from by now. It throws directly because Fail
  // would need the scope that is absent here.
  if (!Scope) throw ESuspendedSalePersistence("Transaction scope is required");
}

// Poisons before throwing, so the mark stays on the scope even if a caller catches the exception.
// Callers depend on control not coming back: Read64 dereferences its optional right after a failed
// check.
void TSuspendedSaleRepository::Fail(const std::string& message) {
  Scope->MarkPoisoned();
  throw ESuspendedSalePersistence(message);
}

// An identity with outer blanks is refused, not trimmed: " T1" fails here, where silently trimming
// it could make a key differ from the one the caller goes on using.
void TSuspendedSaleRepository::CheckCanonical(const std::string& value, const char* name) {
  if (value.empty() || TrimText(value) != value) Fail(std::string(name) + " must be a nonempty canonical identity");
}

// InsertHeld starts rows at revision 1 and each update adds 1, so a value below 1 is a caller's
// mistake and not merely a stale revision.
void TSuspendedSaleRepository::CheckRevision(int64_t expectedRevision) {
  if (expectedRevision < 1) Fail("Expected revision must be positive");
}

// Obtains queries for the whole class, so that failing to get one also poisons the scope. The
// original exception is rethrown unchanged.
std::unique_ptr<TSqlQuery> TSuspendedSaleRepository::NewQuery() {
  if (!dmDatabase) Fail("Database is not initialized");
  try {
    return dmDatabase->NewQuery();
  } catch (...) {
    Scope->MarkPoisoned();
    throw;
  }
}

// Runs a statement that must touch exactly one row. With no match it returns false instead of
// throwing, but the scope is poisoned already, so a caller cannot treat false as harmless and go
// on writing. For example, expected revision 3 against a row now at 4 changes 0 rows and ends
// here.
bool TSuspendedSaleRepository::ExecuteOneRow(TSqlQuery& query) {
  try {
    query.ExecSQL();
  } catch (...) {
    Scope->MarkPoisoned();
    throw;
  }
  if (query.RowsAffected() == 1) return true;
  Scope->MarkPoisoned();
  return false;
}

int64_t TSuspendedSaleRepository::Read64(const TSqlQuery& query, const char* name) {
  TSqlField f = query.FieldByName(name);
  // get_if yields null unless the field holds a string, so an integer or NULL value fails below. A
  // column read this way must therefore be cast to TEXT in its SELECT; a cast NULL stays NULL and
  // is refused.
  const std::string* text = std::get_if<std::string>(&f.Value());
  std::optional<int64_t> value;
  if (text) value = TryStrToInt64(*text);
  if (!value) Fail(std::string("Invalid 64-bit field: ") + name);
  return *value;
}

int32_t TSuspendedSaleRepository::ReadVersion(const TSqlQuery& query) {
  int64_t v = Read64(query, "version64");
  // Checked while still 64 bits wide: 2147483648 is reported as an error instead of wrapping to a
  // negative version.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    Fail("Snapshot version exceeds supported integer range");
  return static_cast<int32_t>(v);
}

// Checks the payload and fills the parameters that InsertHeld and ReclaimToHeld share. Both
// statements must use these exact parameter names, so a new payload column has to be added to both
// texts, here, and to FindOne. The checks come before the first binding, and callers execute only
// afterwards, so a bad payload never reaches the table.
void TSuspendedSaleRepository::BindPayload(TSqlQuery& q, const TSuspendedSalePayload& p) {
  if (p.SnapshotVersion < 1) Fail("Snapshot version must be positive");
  if (TrimText(p.SnapshotJson).empty()) Fail("Snapshot JSON is required");
  if (p.LineCount < 1 || p.QuantityTotal < 1) Fail("Held sale must have at least one line and quantity");
  // Zero is accepted, so a sale that costs nothing can still be held.
  if (p.TotalAmountMinor < 0) Fail("Total amount cannot be negative");
  if (TrimText(p.CurrencyCode).empty()) Fail("Currency code is required");
  q.ParamByName("version").SetAsInteger(p.SnapshotVersion);
  q.ParamByName("json").SetAsString(p.SnapshotJson);
  q.ParamByName("label").SetAsString(p.HoldLabel);
  q.ParamByName("currency").SetAsString(p.CurrencyCode);
  q.ParamByName("minor").SetAsInteger(p.CurrencyMinorUnit);
  q.ParamByName("decimals").SetAsInteger(p.CurrencyDisplayDecimals);
  q.ParamByName("lines").SetAsInteger(p.LineCount);
  q.ParamByName("quantity").SetAsInteger(p.QuantityTotal);
  q.ParamByName("money").SetAsLargeInt(p.TotalAmountMinor);
  q.ParamByName("summary").SetAsString(p.SummaryText);
  q.ParamByName("customer").SetAsString(p.CustomerNameSnapshot);
}

// Returns one page of a store's held sales, newest first, with page counted from 0. A page past
// the end is an empty list. The snapshot JSON is left out of the rows; FindHeld reads it for a
// single sale.
std::vector<TSuspendedSaleSummary> TSuspendedSaleRepository::ListHeldPage(const std::string& storeProfileId,
                                                                          int32_t page, int32_t pageSize) {
  std::vector<TSuspendedSaleSummary> list;
  CheckCanonical(storeProfileId, "store_profile_id");
  // Thrown directly and not through Fail, so a bad page number or size leaves the scope usable,
  // unlike a bad store id just above.
  if (page < 0 || pageSize < 1 || pageSize > 100)
    throw ESuspendedSalePersistence("Invalid held-page page or page size");
  auto q = NewQuery();
  // The id breaks ties between sales created at the same time. Without it their order would be
  // undefined, and a sale could show up on two pages or on none.
  q->SetSql(
      "SELECT suspended_sale_id, store_profile_id, terminal_id, source_business_date, created_at, updated_at, "
      "hold_label, currency_code, currency_minor_unit, currency_display_decimals, line_count, quantity_total, "
      "summary_text, customer_name_snapshot, CAST(local_revision AS TEXT) AS revision64, "
      "CAST(snapshot_version AS TEXT) AS version64, CAST(total_amount_minor AS TEXT) AS money64 "
      "FROM suspended_sales WHERE store_profile_id = :profile AND status = 'held' "
      "ORDER BY created_at DESC, suspended_sale_id ASC LIMIT :limit OFFSET :offset");
  q->ParamByName("profile").SetAsString(storeProfileId);
  q->ParamByName("limit").SetAsInteger(pageSize);
  // Widened before multiplying: page 30000000 of size 100 starts at 3000000000, which does not fit
  // 32 bits.
  q->ParamByName("offset").SetAsLargeInt(static_cast<int64_t>(pageSize) * page);
  q->Open();
  for (; !q->Eof(); q->Next()) {
    TSuspendedSaleSummary s;
    s.SuspendedSaleId = FieldText(*q, "suspended_sale_id");
    s.StoreProfileId = FieldText(*q, "store_profile_id");
    s.TerminalId = FieldText(*q, "terminal_id");
    s.SourceBusinessDate = FieldText(*q, "source_business_date");
    s.CreatedAt = FieldText(*q, "created_at");
    s.UpdatedAt = FieldText(*q, "updated_at");
    s.HoldLabel = FieldText(*q, "hold_label");
    s.CurrencyCode = FieldText(*q, "currency_code");
    s.CurrencyMinorUnit = Int32(*q, "currency_minor_unit");
    s.CurrencyDisplayDecimals = Int32(*q, "currency_display_decimals");
    s.LineCount = Int32(*q, "line_count");
    s.QuantityTotal = Int32(*q, "quantity_total");
    s.SummaryText = FieldText(*q, "summary_text");
    s.CustomerNameSnapshot = FieldText(*q, "customer_name_snapshot");
    // These readers throw on a malformed value, so one bad row fails the whole page instead of
    // being skipped.
    s.LocalRevision = Read64(*q, "revision64");
    s.SnapshotVersion = ReadVersion(*q);
    s.TotalAmountMinor = Read64(*q, "money64");
    list.push_back(std::move(s));
  }
  q->Close();
  return list;
}

int64_t TSuspendedSaleRepository::CountHeld(const std::string& storeProfileId) {
  CheckCanonical(storeProfileId, "store_profile_id");
  auto q = NewQuery();
  // The filter must stay the same as in ListHeldPage, or the count and the pages would disagree.
  q->SetSql(
      "SELECT CAST(COUNT(*) AS TEXT) AS count64 FROM suspended_sales WHERE store_profile_id = :profile "
      "AND status = 'held'");
  q->ParamByName("profile").SetAsString(storeProfileId);
  q->Open();
  // Read without an Eof test because an ungrouped COUNT gives one row even when nothing matches.
  int64_t count = Read64(*q, "count64");
  q->Close();
  return count;
}

// The statuses a statement looks for are written into its text, never bound:
// beside the partial index on status = 'restored', a bound status makes SQLite
// prepare the statement again at every run.
bool TSuspendedSaleRepository::FindOne(const std::string& where, const std::string& storeProfileId,
                                       const char* keyParam, const std::string& keyValue,
                                       TSuspendedSaleRecord& record) {
  // The where text must contain :profile and the parameter named by keyParam, as both are bound
  // below. Only the first matching row is read.
  auto q = NewQuery();
  q->SetSql(std::string(kSelectRecord) + where);
  q->ParamByName("profile").SetAsString(storeProfileId);
  q->ParamByName(keyParam).SetAsString(keyValue);
  q->Open();
  // Finding nothing is an ordinary answer: the scope is not poisoned and the caller's record stays
  // as it was.
  if (q->Eof()) {
    q->Close();
    return false;
  }
  // Filled as a local and moved out at the end, so a field that fails to read cannot leave the
  // caller with a half-filled record.
  TSuspendedSaleRecord r;
  r.SuspendedSaleId = FieldText(*q, "suspended_sale_id");
  r.StoreProfileId = FieldText(*q, "store_profile_id");
  r.TerminalId = FieldText(*q, "terminal_id");
  r.SourceBusinessDate = FieldText(*q, "source_business_date");
  r.SourceShiftSessionId = FieldText(*q, "source_shift_session_id");
  r.CreatedAt = FieldText(*q, "created_at");
  r.UpdatedAt = FieldText(*q, "updated_at");
  r.LocalRevision = Read64(*q, "revision64");
  r.Status = FieldText(*q, "status");
  r.RestoredOrderId = FieldText(*q, "restored_order_id");
  r.RestoredAt = FieldText(*q, "restored_at");
  r.Payload.SnapshotVersion = ReadVersion(*q);
  r.Payload.SnapshotJson = FieldText(*q, "snapshot_json");
  r.Payload.HoldLabel = FieldText(*q, "hold_label");
  r.Payload.CurrencyCode = FieldText(*q, "currency_code");
  r.Payload.CurrencyMinorUnit = Int32(*q, "currency_minor_unit");
  r.Payload.CurrencyDisplayDecimals = Int32(*q, "currency_display_decimals");
  r.Payload.LineCount = Int32(*q, "line_count");
  r.Payload.QuantityTotal = Int32(*q, "quantity_total");
  r.Payload.TotalAmountMinor = Read64(*q, "money64");
  r.Payload.SummaryText = FieldText(*q, "summary_text");
  r.Payload.CustomerNameSnapshot = FieldText(*q, "customer_name_snapshot");
  q->Close();
  record = std::move(r);
  return true;
}

// A sale that has been restored, or that belongs to another store, counts as not found. The
// revision in the returned record is the one to hand to MarkRestored or DeleteByRevision.
bool TSuspendedSaleRepository::FindHeld(const std::string& storeProfileId, const std::string& suspendedSaleId,
                                        TSuspendedSaleRecord& record) {
  CheckCanonical(storeProfileId, "store_profile_id");
  CheckCanonical(suspendedSaleId, "suspended_sale_id");
  return FindOne("WHERE store_profile_id = :profile AND suspended_sale_id = :id AND status = 'held'", storeProfileId,
                 "id", suspendedSaleId, record);
}

// The terminal sought is the one that restored the sale, which may not be the one that first held
// it, because MarkRestored overwrites terminal_id.
bool TSuspendedSaleRepository::FindRestoredForTerminal(const std::string& storeProfileId, const std::string& terminalId,
                                                       TSuspendedSaleRecord& record) {
  CheckCanonical(storeProfileId, "store_profile_id");
  CheckCanonical(terminalId, "terminal_id");
  return FindOne("WHERE store_profile_id = :profile AND terminal_id = :terminal AND status = 'restored'",
                 storeProfileId, "terminal", terminalId, record);
}

bool TSuspendedSaleRepository::InsertHeld(const TSuspendedSaleRecord& record) {
  Scope->RequireHealthyWrite();
  CheckCanonical(record.SuspendedSaleId, "suspended_sale_id");
  CheckCanonical(record.StoreProfileId, "store_profile_id");
  CheckCanonical(record.TerminalId, "terminal_id");
  CheckCanonical(record.CreatedAt, "created_at");
  CheckCanonical(record.UpdatedAt, "updated_at");
  // The statement writes revision 1 and NULL restore fields as literals, whatever the record says.
  // These checks refuse a record that differs, so the caller's copy and the stored row cannot
  // drift apart unnoticed.
  if (record.Status != "held") Fail("Insert requires status held");
  if (record.LocalRevision != 1) Fail("New held row must start at revision 1");
  if (!record.RestoredOrderId.empty() || !record.RestoredAt.empty()) Fail("New held row cannot carry restore fields");
  auto q = NewQuery();
  q->SetSql(
      "INSERT INTO suspended_sales(suspended_sale_id, store_profile_id, terminal_id, source_business_date, "
      "source_shift_session_id, created_at, updated_at, local_revision, snapshot_version, hold_label, "
      "currency_code, currency_minor_unit, currency_display_decimals, line_count, quantity_total, "
      "total_amount_minor, summary_text, customer_name_snapshot, snapshot_json, status, restored_order_id, "
      "restored_at) VALUES (:id, :profile, :terminal, :business, :shift, :created, :updated, 1, :version, :label, "
      ":currency, :minor, :decimals, :lines, :quantity, :money, :summary, :customer, :json, :status, NULL, NULL)");
  q->ParamByName("id").SetAsString(record.SuspendedSaleId);
  q->ParamByName("profile").SetAsString(record.StoreProfileId);
  q->ParamByName("terminal").SetAsString(record.TerminalId);
  // Business date and shift are not among the identities checked above, so a sale may be held
  // without them.
  TAppDbUtils::SetParamTextOrNull(q->ParamByName("business"), record.SourceBusinessDate);
  TAppDbUtils::SetParamTextOrNull(q->ParamByName("shift"), record.SourceShiftSessionId);
  q->ParamByName("created").SetAsString(record.CreatedAt);
  q->ParamByName("updated").SetAsString(record.UpdatedAt);
  q->ParamByName("status").SetAsString("held");
  BindPayload(*q, record.Payload);
  return ExecuteOneRow(*q);
}

// Claims a held sale for a terminal and an order. Status and revision are tested in the same
// statement that changes them, so two terminals that both read revision 1 cannot both win: the
// first moves the row to restored at revision 2, and the second matches nothing, gets false and
// has its scope poisoned.
bool TSuspendedSaleRepository::MarkRestored(const std::string& storeProfileId, const std::string& suspendedSaleId,
                                            const std::string& restoredAt, const std::string& restoredOrderId,
                                            const std::string& terminalId, int64_t expectedRevision) {
  Scope->RequireHealthyWrite();
  CheckCanonical(storeProfileId, "store_profile_id");
  CheckCanonical(suspendedSaleId, "suspended_sale_id");
  CheckCanonical(terminalId, "terminal_id");
  CheckCanonical(restoredOrderId, "restored_order_id");
  CheckCanonical(restoredAt, "restored_at");
  CheckRevision(expectedRevision);
  auto q = NewQuery();
  // The parameter :restored_at appears twice and is bound once, giving both columns the same
  // stamp. The new status can be bound because it is a value to store; the status searched for
  // stays in the text.
  q->SetSql(
      "UPDATE suspended_sales SET status = :new_status, terminal_id = :terminal, restored_order_id = :order_id, "
      "restored_at = :restored_at, updated_at = :restored_at, local_revision = local_revision + 1 "
      "WHERE store_profile_id = :profile AND suspended_sale_id = :id AND status = 'held' "
      "AND local_revision = :revision");
  q->ParamByName("new_status").SetAsString("restored");
  q->ParamByName("terminal").SetAsString(terminalId);
  q->ParamByName("order_id").SetAsString(restoredOrderId);
  q->ParamByName("restored_at").SetAsString(restoredAt);
  q->ParamByName("profile").SetAsString(storeProfileId);
  q->ParamByName("id").SetAsString(suspendedSaleId);
  q->ParamByName("revision").SetAsLargeInt(expectedRevision);
  return ExecuteOneRow(*q);
}

// Puts a restored sale back on hold with a new payload, provided the same terminal still has it.
// Creation time, source business date and shift are kept, so the sale returns to its old place in
// ListHeldPage. The revision goes on rising and is not reset: held at 1, restored at 2, held again
// at 3, so someone still carrying revision 1 cannot act on the changed sale.
bool TSuspendedSaleRepository::ReclaimToHeld(const std::string& storeProfileId, const std::string& terminalId,
                                             const TSuspendedSalePayload& payload, const std::string& updatedAt,
                                             int64_t expectedRevision, const std::string& suspendedSaleId) {
  Scope->RequireHealthyWrite();
  CheckCanonical(storeProfileId, "store_profile_id");
  CheckCanonical(terminalId, "terminal_id");
  CheckCanonical(suspendedSaleId, "suspended_sale_id");
  CheckCanonical(updatedAt, "updated_at");
  CheckRevision(expectedRevision);
  auto q = NewQuery();
  q->SetSql(
      "UPDATE suspended_sales SET status = :held_status, restored_order_id = NULL, restored_at = NULL, "
      "updated_at = :updated, local_revision = local_revision + 1, snapshot_version = :version, "
      "hold_label = :label, currency_code = :currency, currency_minor_unit = :minor, "
      "currency_display_decimals = :decimals, line_count = :lines, quantity_total = :quantity, "
      "total_amount_minor = :money, summary_text = :summary, customer_name_snapshot = :customer, "
      "snapshot_json = :json WHERE store_profile_id = :profile AND suspended_sale_id = :id "
      "AND terminal_id = :terminal AND status = 'restored' AND local_revision = :revision");
  q->ParamByName("held_status").SetAsString("held");
  q->ParamByName("updated").SetAsString(updatedAt);
  BindPayload(*q, payload);
  q->ParamByName("profile").SetAsString(storeProfileId);
  q->ParamByName("id").SetAsString(suspendedSaleId);
  q->ParamByName("terminal").SetAsString(terminalId);
  q->ParamByName("revision").SetAsLargeInt(expectedRevision);
  return ExecuteOneRow(*q);
}

// Deletes a sale only in the state and revision the caller saw. A held sale can be deleted from
// any terminal of its store, and terminalId is then ignored; a restored one only by the terminal
// that has it.
bool TSuspendedSaleRepository::DeleteByRevision(const std::string& storeProfileId, const std::string& suspendedSaleId,
                                                const std::string& terminalId, int64_t expectedRevision,
                                                const std::string& status) {
  Scope->RequireHealthyWrite();
  CheckCanonical(storeProfileId, "store_profile_id");
  CheckCanonical(suspendedSaleId, "suspended_sale_id");
  if (status != "held" && status != "restored") Fail("Delete expects held or restored status");
  CheckRevision(expectedRevision);
  bool restored = status == "restored";
  if (restored) CheckCanonical(terminalId, "terminal_id");
  auto q = NewQuery();
  std::string sql =
      "DELETE FROM suspended_sales WHERE store_profile_id = :profile AND suspended_sale_id = :id "
      "AND local_revision = :revision AND status = ";
  // One of two fixed literals is chosen, so the caller's string itself never becomes part of the
  // SQL.
  sql += restored ? "'restored'" : "'held'";
  if (restored) sql += " AND terminal_id = :terminal";
  q->SetSql(sql);
  q->ParamByName("profile").SetAsString(storeProfileId);
  q->ParamByName("id").SetAsString(suspendedSaleId);
  q->ParamByName("revision").SetAsLargeInt(expectedRevision);
  // Bound under the same condition that added :terminal to the text; the two must change together.
  if (restored) q->ParamByName("terminal").SetAsString(terminalId);
  return ExecuteOneRow(*q);
}

// Removes the restored sale that became the given order. It takes no revision, the order id being
// what ties the row to the caller.
bool TSuspendedSaleRepository::DeleteRestoredByOrder(const std::string& storeProfileId, const std::string& terminalId,
                                                     const std::string& restoredOrderId) {
  Scope->RequireHealthyWrite();
  CheckCanonical(storeProfileId, "store_profile_id");
  CheckCanonical(terminalId, "terminal_id");
  CheckCanonical(restoredOrderId, "restored_order_id");
  auto q = NewQuery();
  q->SetSql(
      "DELETE FROM suspended_sales WHERE store_profile_id = :profile AND terminal_id = :terminal "
      "AND status = 'restored' AND restored_order_id = :order_id");
  q->ParamByName("profile").SetAsString(storeProfileId);
  q->ParamByName("terminal").SetAsString(terminalId);
  q->ParamByName("order_id").SetAsString(restoredOrderId);
  // ExecuteOneRow is not used because it would poison the scope when no row matches, and an order
  // that did not come from a held sale is a normal case here.
  try {
    q->ExecSQL();
  } catch (...) {
    Scope->MarkPoisoned();
    throw;
  }
  int64_t rows = q->RowsAffected();
  if (rows == 1) return true;
  // Nothing to delete: the scope stays healthy and the transaction can go on.
  if (rows == 0) return false;
  // Several rows have already been deleted within the scope by now, so it is poisoned and the call
  // throws instead of reporting success.
  Fail("Delete restored by order id affected more than one row");
}

}  // namespace varnel
