/*
 * Keeps the card-terminal registration of a POS terminal in van_terminals, sealing provider
 * secrets on the way in and opening them on the way out. IsSecretValue is the one rule for what
 * counts as secret: writing, the sealing of older clear rows and the masking all ask it. Reading
 * goes by the stored text instead, so sealed and clear values can stand side by side in the table.
 * Sealing and opening must build the same context from terminal id and column. Save replaces the
 * whole row and logs it only through the masked copy.
 */
#include "payments/VanTerminalRepository.h"

#include <stdexcept>

#include "core/AppDbUtils.h"
#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/SecretSeal.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Any index other than 1 gives the second column, so callers have to pass 1 or 2. The name also
// goes into the seal context, not only into the table's layout.
const char* ValueColumn(int valueIndex) { return valueIndex == 1 ? "connection_value1" : "connection_value2"; }

// For terminal "T1" and value 1 this gives "van_terminals:T1:connection_value1". Seal and
// TryUnseal both receive it, so a changed format would have rows already sealed opened under
// another context than the one they were sealed with.
std::string SealContext(const std::string& terminalId, int valueIndex) {
  return "van_terminals:" + terminalId + ":" + ValueColumn(valueIndex);
}

// Unsealed text is returned as it stands, which serves plain hosts and ports as well as secrets
// EnsureTerminal has not sealed yet. A value that fails to open reads like a missing one; the log
// line names the terminal but not the value.
std::string OpenStoredValue(const std::string& terminalId, int valueIndex, const std::string& stored) {
  if (!TSecretSeal::IsSealed(stored)) return stored;
  std::string plain;
  if (TSecretSeal::TryUnseal(stored, SealContext(terminalId, valueIndex), plain)) return plain;
  LogLine("VanTerminalRepository: a sealed connection value of terminal " + terminalId + " could not be opened");
  return std::string();
}

// The text that goes into the table for a value of the given provider.
std::string StoredValue(const std::string& providerId, const std::string& terminalId, int valueIndex,
                        const std::string& plain) {
  // Blank text is stored as empty for secret and plain values alike, so whitespace is never
  // sealed. Other text keeps its surrounding spaces.
  if (TrimText(plain).empty()) return std::string();
  if (!TVanTerminalRepository::IsSecretValue(providerId, valueIndex)) return plain;
  return TSecretSeal::Seal(plain, SealContext(terminalId, valueIndex));
}

// The columns as stored, with secrets still sealed, so EnsureTerminal and Save can look at a row
// without opening anything.
struct TRawRow {
  std::string VanTerminalId;
  std::string ProviderId;
  std::string Value1;
  std::string Value2;
  std::string CreatedAt;
};

// Leaves the row argument untouched when the terminal has none; callers go by the result.
bool ReadRawRow(const std::string& terminalId, TRawRow& row) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "SELECT van_terminal_id, provider_id, connection_value1, connection_value2, created_at FROM van_terminals "
      "WHERE terminal_id = :terminal_id LIMIT 1");
  q->ParamByName("terminal_id").SetAsString(terminalId);
  q->Open();
  bool found = !q->Eof();
  if (found) {
    row.VanTerminalId = FieldText(*q, "van_terminal_id");
    row.ProviderId = FieldText(*q, "provider_id");
    row.Value1 = FieldText(*q, "connection_value1");
    row.Value2 = FieldText(*q, "connection_value2");
    row.CreatedAt = FieldText(*q, "created_at");
  }
  q->Close();
  return found;
}

}  // namespace

// The id is trimmed and lowercased first, so " MX_Clip_Pinpad " matches too. A provider not listed
// here has both values stored in clear and shown unmasked, so one that brings a secret has to be
// added here first.
bool TVanTerminalRepository::IsSecretValue(const std::string& providerId, int valueIndex) {
  std::string key = LowerAscii(TrimText(providerId));
  if (key == "mx_mercadopago_point") return valueIndex == 1;
  if (key == "mx_clip_pinpad") return valueIndex == 1 || valueIndex == 2;
  return false;
}

bool TVanTerminalRepository::TryGetByTerminal(const std::string& terminalId, TVanTerminalConfig& config) {
  config = TVanTerminalConfig();
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "SELECT van_terminal_id, terminal_id, provider_id, display_name, terminal_tid, connection_type, "
      "connection_value1, connection_value2 FROM van_terminals WHERE terminal_id = :terminal_id LIMIT 1");
  q->ParamByName("terminal_id").SetAsString(terminalId);
  q->Open();
  if (q->Eof()) {
    q->Close();
    return false;
  }
  config.VanTerminalId = FieldText(*q, "van_terminal_id");
  config.TerminalId = FieldText(*q, "terminal_id");
  config.ProviderId = FieldText(*q, "provider_id");
  config.DisplayName = FieldText(*q, "display_name");
  config.TerminalTid = FieldText(*q, "terminal_tid");
  config.ConnectionKind = VanConnectionKindFromText(FieldText(*q, "connection_type"));
  std::string v1 = FieldText(*q, "connection_value1");
  std::string v2 = FieldText(*q, "connection_value2");
  q->Close();
  // The texts were copied out before the query was closed, so opening them needs no open cursor.
  config.ConnectionValue1 = OpenStoredValue(config.TerminalId, 1, v1);
  config.ConnectionValue2 = OpenStoredValue(config.TerminalId, 2, v2);
  return true;
}

void TVanTerminalRepository::EnsureTerminal(const std::string& terminalId) {
  TRawRow row;
  if (!ReadRawRow(terminalId, row)) {
    // The default row holds NULL in both connection values, so there is nothing to seal and the
    // method can return right after.
    DbWrite([&] {
      std::string now = TAppClock::NowIso();
      auto q = dmDatabase->NewQuery();
      q->SetSql(
          "INSERT INTO van_terminals (van_terminal_id, terminal_id, provider_id, display_name, terminal_tid, "
          "connection_type, connection_value1, connection_value2, allow_manual_fallback, created_at, updated_at) "
          "VALUES (:van_terminal_id, :terminal_id, 'manual', :display_name, NULL, 'manual', NULL, NULL, 1, :now, "
          ":now)");
      q->ParamByName("van_terminal_id").SetAsString(TAppId::NewId());
      q->ParamByName("terminal_id").SetAsString(terminalId);
      q->ParamByName("display_name").SetAsString("수동 승인");
      q->ParamByName("now").SetAsString(now);
      q->ExecSQL();
    });
    return;
  }
  // A secret written in clear (by a build before sealing) is sealed in place.
  bool clear1 = IsSecretValue(row.ProviderId, 1) && !row.Value1.empty() && !TSecretSeal::IsSealed(row.Value1);
  // Each value is judged on its own: a row may hold one sealed and one clear secret, and sealing a
  // sealed text again would wrap it twice.
  bool clear2 = IsSecretValue(row.ProviderId, 2) && !row.Value2.empty() && !TSecretSeal::IsSealed(row.Value2);
  // Makes repeated calls harmless: a row with nothing to seal is not written and keeps its
  // updated_at.
  if (!clear1 && !clear2) return;
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "UPDATE van_terminals SET connection_value1 = :v1, connection_value2 = :v2, updated_at = :now "
        "WHERE van_terminal_id = :id");
    // The statement sets both columns, so the value that needs no sealing is written back exactly
    // as read. A secret of spaces only counts as clear here, and StoredValue turns it into empty
    // text.
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("v1"), clear1 ? StoredValue(row.ProviderId, terminalId, 1, row.Value1) : row.Value1);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("v2"), clear2 ? StoredValue(row.ProviderId, terminalId, 2, row.Value2) : row.Value2);
    q->ParamByName("now").SetAsString(TAppClock::NowIso());
    q->ParamByName("id").SetAsString(row.VanTerminalId);
    q->ExecSQL();
  });
  LogLine("VanTerminalRepository: sealed the stored processor secrets of terminal " + terminalId);
}

void TVanTerminalRepository::Save(const TVanTerminalConfig& config) {
  if (TrimText(config.TerminalId).empty())
    throw std::invalid_argument("Card-terminal registration needs a terminal id");
  DbWrite([&] {
    std::string now = TAppClock::NowIso();
    TRawRow existing;
    // Read inside the same write as the replace, so the id and creation time carried over belong
    // to the row being replaced.
    bool found = ReadRawRow(config.TerminalId, existing);
    std::string rowId = config.VanTerminalId;
    // An id given in the config wins over the stored one. REPLACE deletes the conflicting row and
    // inserts a new one, so whatever should survive has to be bound again, as the row id and
    // created_at are.
    if (TrimText(rowId).empty()) rowId = found ? existing.VanTerminalId : TAppId::NewId();
    std::string createdAt = found && !existing.CreatedAt.empty() ? existing.CreatedAt : now;
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "INSERT OR REPLACE INTO van_terminals (van_terminal_id, terminal_id, provider_id, display_name, "
        "terminal_tid, connection_type, connection_value1, connection_value2, allow_manual_fallback, created_at, "
        "updated_at) VALUES (:van_terminal_id, :terminal_id, :provider_id, :display_name, :terminal_tid, "
        ":connection_type, :v1, :v2, 1, :created_at, :updated_at)");
    q->ParamByName("van_terminal_id").SetAsString(rowId);
    q->ParamByName("terminal_id").SetAsString(config.TerminalId);
    q->ParamByName("provider_id").SetAsString(config.ProviderId);
    q->ParamByName("display_name").SetAsString(config.DisplayName);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("terminal_tid"), config.TerminalTid);
    q->ParamByName("connection_type").SetAsString(VanConnectionKindToText(config.ConnectionKind));
    // The config must carry opened values here. One that went through MaskedForDisplay would have
    // its asterisks sealed in place of the secret.
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("v1"), StoredValue(config.ProviderId, config.TerminalId, 1, config.ConnectionValue1));
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("v2"), StoredValue(config.ProviderId, config.TerminalId, 2, config.ConnectionValue2));
    q->ParamByName("created_at").SetAsString(createdAt);
    q->ParamByName("updated_at").SetAsString(now);
    q->ExecSQL();
  });
  LogLine("VanTerminalRepository: saved " + DescribeForLog(config));
}

// Works on a copy, so the caller's config keeps its real secrets.
TVanTerminalConfig TVanTerminalRepository::MaskedForDisplay(const TVanTerminalConfig& config) {
  TVanTerminalConfig masked = config;
  if (IsSecretValue(config.ProviderId, 1)) masked.ConnectionValue1 = MaskVanSecret(config.ConnectionValue1);
  if (IsSecretValue(config.ProviderId, 2)) masked.ConnectionValue2 = MaskVanSecret(config.ConnectionValue2);
  return masked;
}

std::string TVanTerminalRepository::DescribeForLog(const TVanTerminalConfig& config) {
  TVanTerminalConfig m = MaskedForDisplay(config);
  return "terminal=" + m.TerminalId + " provider=" + m.ProviderId +
         " kind=" + VanConnectionKindToText(m.ConnectionKind) + " tid=" + m.TerminalTid +
         " value1=" + m.ConnectionValue1 + " value2=" + m.ConnectionValue2;
}

// Counts code points, not bytes, so a multibyte character is not cut. "abcdefgh1234" has 12 and
// becomes "****1234"; with 11 only "****" is left. The asterisks are fixed in number and do not
// show the length.
std::string MaskVanSecret(const std::string& secret) {
  if (secret.empty()) return std::string();
  // Short values would be given away by their last characters.
  if (Utf8CodePointCount(secret) < 12) return "****";
  return "****" + std::string(Utf8LastCodePoints(secret, 4));
}

}  // namespace varnel
