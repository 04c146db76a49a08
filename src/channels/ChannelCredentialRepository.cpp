/*
 * Loads and stores one login record per channel, turning secrets into sealed text on the way to
 * the table and back on the way out. The normalised channel code is both the lookup key and part
 * of the sealing context, so reading and writing must derive it the same way. Lookups take the
 * most recently updated row of a channel. Writes run inside DbWrite, with the secrets sealed
 * before it begins.
 */
#include "channels/ChannelCredentialRepository.h"

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/SecretSeal.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// "baemin " and "BAEMIN" give the same code, and so the same row and the same sealing context.
std::string Code(const std::string& channelCode) { return UpperAscii(TrimText(channelCode)); }

// Each secret is bound to its channel and field: a sealed value copied to
// another row or column does not open.
std::string SealContext(const std::string& channel, const char* field) {
  // For example "channel_credentials/BAEMIN/password". Seal and unseal must build the identical
  // text: changing its form leaves the secrets already stored unreadable.
  return "channel_credentials/" + channel + "/" + field;
}

std::string SealOrEmpty(const std::string& plain, const std::string& channel, const char* field) {
  // An empty secret is stored as empty text, which Open returns as empty without trying to unseal
  // it.
  return plain.empty() ? std::string() : TSecretSeal::Seal(plain, SealContext(channel, field));
}

std::string Open(const std::string& stored, const std::string& channel, const char* field) {
  if (stored.empty()) return "";
  std::string plain;
  if (TSecretSeal::TryUnseal(stored, SealContext(channel, field), plain)) return plain;
  // The log names the field and channel, not the value. The caller gets the same empty text as for
  // a secret that was never stored.
  LogLine("ChannelCredential: the stored " + std::string(field) + " of " + channel + " does not open");
  return "";
}

std::string FindIdByChannel(const std::string& channel) {
  auto q = dmDatabase->NewQuery(
      "SELECT id FROM channel_credentials WHERE UPPER(channel_code) = :code ORDER BY updated_at DESC LIMIT 1");
  q->ParamByName("code").SetAsString(channel);
  q->Open();
  std::string id = q->Eof() ? "" : FieldText(*q, "id");
  q->Close();
  return id;
}

}  // namespace

void TChannelCredentialRepository::GetByChannel(const std::string& channelCode, TChannelCredential& credential) {
  // Cleared first, so that values from an earlier call do not survive when the channel has no row.
  credential = TChannelCredential();
  const std::string channel = Code(channelCode);
  auto q = dmDatabase->NewQuery(
      "SELECT id, channel_code, account_id, encrypted_password, encrypted_session_data, auth_status, last_login_at, "
      "last_sync_at, last_error_message, auto_sync_enabled, created_at, updated_at FROM channel_credentials WHERE "
      "UPPER(channel_code) = :code ORDER BY updated_at DESC LIMIT 1");
  q->ParamByName("code").SetAsString(channel);
  q->Open();
  if (!q->Eof()) {
    credential.id = FieldText(*q, "id");
    credential.channel_code = FieldText(*q, "channel_code");
    credential.account_id = FieldText(*q, "account_id");
    // The context uses the normalised code rather than the column's own text, matching what Save
    // sealed with.
    credential.password = Open(FieldText(*q, "encrypted_password"), channel, "password");
    credential.session_data = Open(FieldText(*q, "encrypted_session_data"), channel, "session");
    credential.auth_status = FieldText(*q, "auth_status");
    credential.last_login_at = FieldText(*q, "last_login_at");
    credential.last_sync_at = FieldText(*q, "last_sync_at");
    credential.last_error_message = FieldText(*q, "last_error_message");
    // The default of 1 agrees with the record's own default: automatic sync is on unless the row
    // says otherwise.
    credential.auto_sync_enabled = FieldInt(*q, "auto_sync_enabled", 1) != 0;
    credential.created_at = FieldText(*q, "created_at");
    credential.updated_at = FieldText(*q, "updated_at");
  }
  q->Close();
}

// Writes the whole record, empty fields included: an empty password or session replaces the stored
// one. To change a single field, load the record first and save it back with its id.
bool TChannelCredentialRepository::Save(const TChannelCredential& credential) {
  const std::string channel = Code(credential.channel_code);
  if (channel.empty()) return false;
  const std::string password = SealOrEmpty(credential.password, channel, "password");
  const std::string session = SealOrEmpty(credential.session_data, channel, "session");
  // The record's own id wins, then the id of the channel's existing row; a new id is made only
  // when both are empty.
  std::string id = credential.id.empty() ? FindIdByChannel(channel) : credential.id;
  if (id.empty()) id = TAppId::NewId();
  const std::string now = TAppClock::NowIso();
  // The conflict is on id, so a known id updates its row and a new one inserts. created_at is left
  // out of the update and keeps its first value; the record's own created_at and updated_at are
  // ignored in favour of the current time.
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(
        "INSERT INTO channel_credentials (id, channel_code, account_id, encrypted_password, encrypted_session_data, "
        "auth_status, last_login_at, last_sync_at, last_error_message, auto_sync_enabled, created_at, updated_at) "
        "VALUES (:id, :code, :account, :password, :session, :status, :login_at, :sync_at, :error, :auto, :now, :now) "
        "ON CONFLICT(id) DO UPDATE SET channel_code = excluded.channel_code, account_id = excluded.account_id, "
        "encrypted_password = excluded.encrypted_password, encrypted_session_data = excluded.encrypted_session_data, "
        "auth_status = excluded.auth_status, last_login_at = excluded.last_login_at, last_sync_at = "
        "excluded.last_sync_at, last_error_message = excluded.last_error_message, auto_sync_enabled = "
        "excluded.auto_sync_enabled, updated_at = excluded.updated_at");
    q->ParamByName("id").SetAsString(id);
    q->ParamByName("code").SetAsString(channel);
    q->ParamByName("account").SetAsString(TrimText(credential.account_id));
    q->ParamByName("password").SetAsString(password);
    q->ParamByName("session").SetAsString(session);
    q->ParamByName("status").SetAsString(credential.auth_status);
    q->ParamByName("login_at").SetAsString(credential.last_login_at);
    q->ParamByName("sync_at").SetAsString(credential.last_sync_at);
    q->ParamByName("error").SetAsString(credential.last_error_message);
    q->ParamByName("auto").SetAsInteger(credential.auto_sync_enabled ? 1 : 0);
    q->ParamByName("now").SetAsString(now);
    q->ExecSQL();
  });
  // Reads back through the channel lookup: true means that the channel's newest row is the one
  // just written.
  return FindIdByChannel(channel) == id;
}

bool TChannelCredentialRepository::UpdateAuthStatus(const std::string& channelCode, const std::string& authStatus,
                                                    const std::string& errorMessage) {
  const std::string channel = Code(channelCode);
  // The comparison ignores case and outer blanks, but the status is stored exactly as passed.
  const bool needsLogin = SameTextAscii(TrimText(authStatus), "NEEDS_LOGIN");
  int64_t changed = 0;
  DbWrite([&] {
    // The WHERE has no row limit, so every row of the channel changes, where GetByChannel reads
    // just the newest. Password and session are left alone.
    auto q = dmDatabase->NewQuery(
        std::string("UPDATE channel_credentials SET auth_status = :status, last_error_message = :error, updated_at = "
                    ":now") +
        (needsLogin ? ", last_sync_at = :now" : "") + " WHERE UPPER(channel_code) = :code");
    q->ParamByName("status").SetAsString(authStatus);
    q->ParamByName("error").SetAsString(errorMessage);
    q->ParamByName("now").SetAsString(TAppClock::NowIso());
    q->ParamByName("code").SetAsString(channel);
    q->ExecSQL();
    // Read inside the lambda because the query object ends with it.
    changed = q->RowsAffected();
  });
  return changed > 0;
}

}  // namespace varnel
