#pragma once
// The delivery-platform account of each channel (channel_credentials): the
// login, its state and the times of the last sign-in and collection. The
// password and the platform session are sealed at rest (core/SecretSeal)
// and only clear in memory.
#include <string>

namespace varnel {

struct TChannelCredential {
  std::string id;
  std::string channel_code;
  std::string account_id;
  std::string password;      // clear in memory only
  std::string session_data;  // clear in memory only
  std::string auth_status;
  std::string last_login_at;
  std::string last_sync_at;
  std::string last_error_message;
  bool auto_sync_enabled = true;
  std::string created_at;
  std::string updated_at;
};

class TChannelCredentialRepository {
 public:
  // The channel's row with password and session opened; an empty record
  // (no id) when there is none. A secret that no longer opens reads empty.
  void GetByChannel(const std::string& channelCode, TChannelCredential& credential);
  // Inserts or updates the channel's row (the one row of its channel when
  // the record has no id); true when the row is there afterwards.
  bool Save(const TChannelCredential& credential);
  // "NEEDS_LOGIN" also stamps last_sync_at; false when the channel has no row.
  bool UpdateAuthStatus(const std::string& channelCode, const std::string& authStatus,
                        const std::string& errorMessage);
};

}  // namespace varnel
