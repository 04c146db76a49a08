/*
 * Reads and writes printer_profiles through the shared dmDatabase. Reads pass through Select,
 * which copies the rows into records before closing the query, and the kitchen finders then choose
 * among those records in memory. Changes run inside DbWrite. The text encoding and the status flag
 * have setters of their own, so saving a profile with Upsert leaves both as they are.
 */
#include "printing/PrinterProfileRepository.h"

#include <functional>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Decides which printer counts as "first" throughout this code; equal sort_order values are
// settled by the older created_at. The leading space is needed because the text is appended
// directly to a statement.
constexpr const char* kOrder = " ORDER BY sort_order ASC, created_at ASC";

// Columns are fetched by name, so the column order behind SELECT * does not matter.
TPrinterProfile ReadProfile(const TSqlQuery& q) {
  TPrinterProfile p;
  p.PrinterId = FieldText(q, "printer_id");
  p.PrinterRole = FieldText(q, "printer_role");
  p.ProfileCode = FieldText(q, "profile_code");
  p.DisplayName = FieldText(q, "display_name");
  p.ConnectionType = FieldText(q, "connection_type");
  p.ConnectionValue1 = FieldText(q, "connection_value1");
  p.ConnectionValue2 = FieldText(q, "connection_value2");
  p.PaperWidthMm = static_cast<int32_t>(FieldInt(q, "paper_width_mm"));
  // Zero and negative values both read as disabled.
  p.IsEnabled = FieldInt(q, "is_enabled") > 0;
  p.SortOrder = static_cast<int32_t>(FieldInt(q, "sort_order"));
  p.StationCode = FieldText(q, "station_code");
  p.FallbackPrinterId = FieldText(q, "fallback_printer_id");
  p.TextEncoding = FieldText(q, "text_encoding");  // empty on a table without the column
  p.CannotReportStatus = FieldInt(q, "cannot_report_status", 0) > 0;
  p.CreatedAt = FieldText(q, "created_at");
  p.UpdatedAt = FieldText(q, "updated_at");
  return p;
}

using TBind = std::function<void(TSqlQuery&)>;

// Without a database the list is empty, the same result as a query that finds no rows.
std::vector<TPrinterProfile> Select(const std::string& sql, const TBind& bind = {}) {
  std::vector<TPrinterProfile> out;
  if (!dmDatabase) return out;
  auto q = dmDatabase->NewQuery(sql);
  // Parameters have to be set before Open. Statements without parameters pass no bind, and an
  // empty std::function tests false.
  if (bind) bind(*q);
  q->Open();
  for (; !q->Eof(); q->Next()) out.push_back(ReadProfile(*q));
  q->Close();
  return out;
}

// Clears the record first, so a caller that reuses one does not keep values from an earlier
// printer. Nothing is returned: when no row matches, the record simply stays default-constructed.
void SelectOne(const std::string& sql, TPrinterProfile& profile, const TBind& bind = {}) {
  profile = TPrinterProfile{};
  auto rows = Select(sql, bind);
  if (!rows.empty()) profile = rows.front();
}

bool IsUsable(const TPrinterProfile& p) { return p.IsEnabled && IsPrinterConnectionConfigured(PrinterConnectionOf(p)); }

// Takes the first match in list order, so the caller's sorting sets the preference. With a
// disabled printer at sort_order 1 and an enabled, configured one at 2, the second is chosen. When
// none qualifies the record is reset.
bool FirstUsable(const std::vector<TPrinterProfile>& list, const std::function<bool(const TPrinterProfile&)>& wanted,
                 TPrinterProfile& profile) {
  for (const auto& p : list) {
    if (wanted(p) && IsUsable(p)) {
      profile = p;
      return true;
    }
  }
  profile = TPrinterProfile{};
  return false;
}

// Does nothing, and reports nothing, when there is no database. The query is created and executed
// within the DbWrite callback, so the statement belongs to that write.
void Write(const std::string& sql, const TBind& bind) {
  if (!dmDatabase) return;
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(sql);
    bind(*q);
    q->ExecSQL();
  });
}

}  // namespace

// Includes disabled printers and those without a configured connection.
std::vector<TPrinterProfile> TPrinterProfileRepository::ListAll() {
  return Select(std::string("SELECT * FROM printer_profiles") + kOrder);
}

std::vector<TPrinterProfile> TPrinterProfileRepository::ListKitchenPrinters() {
  return Select(std::string("SELECT * FROM printer_profiles WHERE printer_role = 'kitchen'") + kOrder);
}

// Unlike the kitchen finders, this does not test whether the printer is enabled or configured; the
// caller has to look at the record for that.
void TPrinterProfileRepository::GetReceiptPrinter(TPrinterProfile& profile) {
  SelectOne(std::string("SELECT * FROM printer_profiles WHERE printer_role = 'receipt'") + kOrder + " LIMIT 1",
            profile);
}

void TPrinterProfileRepository::GetById(const std::string& printerId, TPrinterProfile& profile) {
  SelectOne("SELECT * FROM printer_profiles WHERE printer_id = :id LIMIT 1", profile,
            [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(printerId); });
}

bool TPrinterProfileRepository::FindFirstUsableKitchenPrinter(TPrinterProfile& profile) {
  profile = TPrinterProfile{};
  // The predicate accepts every kitchen printer, which leaves IsUsable as the only filter.
  return FirstUsable(
      ListKitchenPrinters(), [](const TPrinterProfile&) { return true; }, profile);
}

bool TPrinterProfileRepository::FindUsableKitchenPrinterByCode(const std::string& code, TPrinterProfile& profile) {
  profile = TPrinterProfile{};
  // A blank code is turned away before the search, so it cannot pair up with a profile whose own
  // code is empty.
  if (IsBlank(code)) return false;
  return FirstUsable(
      ListKitchenPrinters(), [&](const TPrinterProfile& p) { return SameTextAscii(p.ProfileCode, code); }, profile);
}

void TPrinterProfileRepository::Upsert(const TPrinterProfile& profile) {
  if (!dmDatabase) return;
  // Taken once, so a new row gets identical created_at and updated_at values.
  const std::string now = TAppClock::NowIso();
  // The existence check and the statement that depends on it share one write. The lookup sits in
  // its own block so that its query is closed and gone before the second one is prepared.
  DbWrite([&] {
    bool exists = false;
    {
      auto q = dmDatabase->NewQuery("SELECT printer_id FROM printer_profiles WHERE printer_id = :id LIMIT 1");
      q->ParamByName("id").SetAsString(profile.PrinterId);
      q->Open();
      exists = !q->Eof();
      q->Close();
    }
    // Both statements use the same parameter names, so one run of bindings serves either. Neither
    // mentions text_encoding or cannot_report_status: an update keeps their values and an insert
    // leaves them to the column defaults. A member added to the profile needs a place in both
    // texts and a binding below.
    auto q = dmDatabase->NewQuery(
        exists
            ? "UPDATE printer_profiles SET   printer_role = :role,   profile_code = :code,   display_name = :name,   "
              "connection_type = :conn_type,   connection_value1 = :conn_v1,   connection_value2 = :conn_v2,   "
              "paper_width_mm = :width,   is_enabled = :enabled,   sort_order = :sort,   station_code = :station,   "
              "fallback_printer_id = :fallback,   updated_at = :updated_at WHERE printer_id = :id"
            : "INSERT INTO printer_profiles (  printer_id, printer_role, profile_code, display_name, "
              "connection_type,   connection_value1, connection_value2, paper_width_mm, is_enabled, sort_order,   "
              "station_code, fallback_printer_id, created_at, updated_at) VALUES (  :id, :role, :code, :name, "
              ":conn_type, :conn_v1, :conn_v2, :width, :enabled, :sort,   :station, :fallback, :created_at, "
              ":updated_at)");
    q->ParamByName("id").SetAsString(profile.PrinterId);
    q->ParamByName("role").SetAsString(profile.PrinterRole);
    q->ParamByName("code").SetAsString(profile.ProfileCode);
    q->ParamByName("name").SetAsString(profile.DisplayName);
    q->ParamByName("conn_type").SetAsString(profile.ConnectionType);
    q->ParamByName("conn_v1").SetAsString(profile.ConnectionValue1);
    q->ParamByName("conn_v2").SetAsString(profile.ConnectionValue2);
    q->ParamByName("width").SetAsInteger(profile.PaperWidthMm);
    q->ParamByName("enabled").SetAsInteger(profile.IsEnabled ? 1 : 0);
    q->ParamByName("sort").SetAsInteger(profile.SortOrder);
    q->ParamByName("station").SetAsString(profile.StationCode);
    q->ParamByName("fallback").SetAsString(profile.FallbackPrinterId);
    // Only the INSERT has this parameter; an update keeps the original creation time.
    if (!exists) q->ParamByName("created_at").SetAsString(now);
    q->ParamByName("updated_at").SetAsString(now);
    q->ExecSQL();
  });
}

// An id that matches no row changes nothing and gives no sign of it. The code is stored as given,
// without a check against the known encodings; FindPrinterEncoding resolves an unknown one to its
// first entry.
void TPrinterProfileRepository::SetTextEncoding(const std::string& printerId, const std::string& encodingCode) {
  const std::string now = TAppClock::NowIso();
  Write("UPDATE printer_profiles SET text_encoding = :encoding, updated_at = :updated_at WHERE printer_id = :id",
        [&](TSqlQuery& q) {
          q.ParamByName("encoding").SetAsString(encodingCode);
          q.ParamByName("updated_at").SetAsString(now);
          q.ParamByName("id").SetAsString(printerId);
        });
}

// Stored as 1 or 0, which ReadProfile turns back into a bool by testing for a value above zero.
// Also moves updated_at, as the other updates do.
void TPrinterProfileRepository::SetCannotReportStatus(const std::string& printerId, bool cannot) {
  const std::string now = TAppClock::NowIso();
  Write("UPDATE printer_profiles SET cannot_report_status = :cannot, updated_at = :updated_at WHERE printer_id = :id",
        [&](TSqlQuery& q) {
          q.ParamByName("cannot").SetAsInteger(cannot ? 1 : 0);
          q.ParamByName("updated_at").SetAsString(now);
          q.ParamByName("id").SetAsString(printerId);
        });
}

// Deleting an id that does not exist simply affects no rows.
void TPrinterProfileRepository::Delete(const std::string& printerId) {
  Write("DELETE FROM printer_profiles WHERE printer_id = :id",
        [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(printerId); });
}

}  // namespace varnel
