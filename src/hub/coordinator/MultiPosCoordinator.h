#pragma once
// Keeps this terminal's multi-terminal state in step with its role and with
// the back office, in the background, for as long as the program runs. A
// main terminal keeps its hub running, publishes its LAN addresses and hub
// port, refreshes the approved sub devices and looks after the grace anchor;
// a sub terminal stops any hub, polls its registration until it is approved,
// then probes the main hub and reports that probe with its grace heartbeat;
// a standalone terminal only makes sure no hub runs.
//
// One worker cycles through three steps: step A reads the settings on the UI
// thread, the network step talks to the back office and the hub on the
// worker with only what step A gave it, and step B writes the results back
// on the UI thread. Every other operation runs on the UI thread.
#include <cstdint>
#include <functional>
#include <string>

#include "hub/types/MultiPosTypes.h"

namespace varnel {

// What step A reads for the network step.
struct TMultiPosTickInput {
  TMultiPosRole Role = TMultiPosRole::Standalone;
  bool SignedIn = false;
  bool MultiPosEnabled = false;
  std::string BaseUrl;
  std::string AuthToken;
  std::string StoreId;
  std::string TerminalId;
  int HubPort = 0;
  std::string AdvertiseIpv4;  // a main's stored published address
  bool AdvertiseChosen = false;  // the owner chose it (else the discovery found it)
  std::string AppVersion;
  int HeartbeatSec = 0;
  std::string HubProbeQuery;  // the sub's heartbeat query; empty on a main
  bool PushGraceAnchor = false;
  std::string GraceAnchorAt;
  TMultiPosDeviceStatus DeviceStatus = TMultiPosDeviceStatus::None;
  bool PollDeviceStatus = false;
  bool ProbeMainHub = false;
  // An approved sub's hub search.
  std::string MainHosts;
  std::string ManualMainHost;
  int ManualMainPort = 0;
  std::string DeviceToken;
  std::string SubTerminalId;
  std::string TerminalName;
};

// What the network step brings back for step B.
struct TMultiPosTickNet {
  bool GraceFetched = false;
  TMultiPosGraceResult Grace;
  bool GracePushed = false;
  TMultiPosGraceResult GracePush;
  std::string LanIpv4List;     // what the main publishes
  std::string AdvertiseIpv4;   // the first discovered private address
  std::string KeptAdvertiseIpv4;  // the stored address published first; empty when it is no longer kept
  std::string LanDiscoverError;
  bool EndpointPublished = false;
  TMultiPosMainEndpoint Endpoint;
  bool TokensFetched = false;
  TMultiPosDeviceTokensResult Tokens;
  bool DevicePolled = false;
  bool DevicePollOk = false;
  TMultiPosDeviceInfo Device;
  std::string DevicePollError;
  bool HubProbed = false;
  bool HubProbeOk = false;
  bool HubProbeStopped = false;
  std::string ConnectedHost;
  std::string HubProbeError;
};

class TMultiPosCoordinator {
 public:
  static constexpr int kShutdownWaitMs = 3000;

  // Starts the worker once; ignored after shutdown.
  static void Start();
  // Stops the worker (up to 3000 ms, serving synchronised calls meanwhile;
  // the UI dispatcher's when no pump is given), then the hub. A second call
  // only stops the hub again.
  static void Shutdown(const std::function<void()>& pumpSynchronised = {});

  static bool EnsureHubRunning(std::string& errorText);
  // Applies the stored role at once (after the settings screens changed it).
  static void ApplyRoleChange();
  static bool PublishMainEndpointNow(std::string& errorText);
  // True also when this terminal is not a main.
  static bool RefreshDeviceTokensNow(std::string& errorText);
  static bool ClearMainEndpointNow(std::string& errorText);
  // The one-line status of the multi-terminal setup in the UI language.
  static void GetStatusLine(std::string& text);
  // UI thread: true once when this sub terminal, just approved, has reached
  // its main for the first time: its catalog is to be taken now.
  static bool TakeCatalogAsked();

  // Tests: one whole cycle on the calling thread (the UI thread); the wait
  // in seconds the worker would sleep before the next one.
  static int RunCycleForTests();
  static void ResetForTests();
};

}  // namespace varnel
