#pragma once
// Stand-in for the device registry until it lands: whether this terminal, as
// a sub terminal, still waits for the main terminal's approval. The
// registration itself comes with the registry.
namespace varnel {

class TMultiPosDeviceRegistryService {
 public:
  // False unless the role is sub; for a sub, true while the stored status
  // ("multi_pos_device_status") is pending, rejected or revoked, and
  // otherwise exactly when no device token is stored.
  static bool NeedsApproval();
};

}  // namespace varnel
