// The approval list of a main terminal: the store's pending and approved
// sub terminals, with their online state from the local hub.
#include <algorithm>
#include <string>

#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/LocalHubSubPresenceService.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/coordinator/MultiPosCoordinator.h"
#include "hub/coordinator/MultiPosDeviceRegistryService.h"
#include "i18n/UiText.h"
#include "settings/screens/SettingsControls.h"
#include "settings/screens/untSettingsMultiPosSection.h"
#include "settings/screens/untSettingsMultiPosText.h"
#include "ui/ControlCompat.h"
#include "ui/TouchInputDialog.h"

namespace varnel {

using S = TMultiPosSettingsService;
using R = TMultiPosDeviceRegistryService;

namespace {

constexpr TColor kRowColor = 0xE8EEF5;
constexpr TColor kOfflineRowColor = 0xFEF2F2;
constexpr TColor kOfflineText = 0xF59E0B;
constexpr TColor kDetailText = 0x6B7280;
constexpr TColor kTitleColor = 0x1F2937;

bool Listed(TMultiPosDeviceStatus s) {
  return s == TMultiPosDeviceStatus::Pending || s == TMultiPosDeviceStatus::Approved;
}

std::string ShownName(const TMultiPosDeviceInfo& d) {
  const std::string name = TrimText(d.DeviceName);
  return name.empty() ? UiText(kMpUnnamed) : name;
}

// Joins the present parts with " · ".
void AppendPart(std::string& text, const std::string& part) {
  if (part.empty()) return;
  if (!text.empty()) text += " · ";
  text += part;
}

}  // namespace

std::string DeviceListFingerprint(const TMultiPosDeviceArray& devices) {
  // Unit and record separators: no id, status, name or code holds them.
  std::string f = std::to_string(devices.size());
  for (const TMultiPosDeviceInfo& d : devices) {
    f += '\x1e';
    f += std::to_string(d.Id) + '\x1f' + std::to_string(static_cast<int>(d.Status)) + '\x1f' + d.DeviceName +
         '\x1f' + d.ConfirmCode;
  }
  return f;
}

void TfraSettingsMultiPosSection::CreateApprovalPanel() {
  pnlApproval = NewNamedPanel(pnlMultiPosCard, "pnlApproval", 0xFFFFFF);
  lblWaitingHeading = NewSectionLabel(pnlApproval, "lblWaitingHeading", 11, true, kTitleColor);
  lblApprovedHeading = NewSectionLabel(pnlApproval, "lblApprovedHeading", 11, true, kTitleColor);
  lblApprovalEmpty = NewSectionLabel(pnlApproval, "lblApprovalEmpty", 9, false, kDetailText);
  pnlApproval->hide();
}

void TfraSettingsMultiPosSection::RestartDeviceListTimer() {
  tmrDeviceList->stop();
  tmrDeviceList->start();
}

void TfraSettingsMultiPosSection::DeviceListTick() {
  tmrDeviceList->stop();
  if (!isVisible() || S::GetRole() != TMultiPosRole::Main) return;
  if (!TakesAnswers()) {
    tmrDeviceList->start();
    return;
  }
  RefreshDeviceList(true, [this](bool) {
    RefreshState();
    LayoutSection();
  });
}

void TfraSettingsMultiPosSection::RefreshDeviceList(bool showError, std::function<void(bool rebuilt)> then) {
  TMultiPosServerContext c;
  TDeviceListAnswer signedOut;
  if (!R::MainContext(c, signedOut.Error)) {
    FDeviceListRequest.Drop();
    const bool rebuilt = ApplyDeviceList(signedOut, showError);
    if (then) then(rebuilt);
    return;
  }
  // A newer request supersedes one still out (an action changed the list).
  FDeviceListRequest.Start(
      [c] {
        TDeviceListAnswer a;
        a.Ok = R::FetchDeviceList(c, a.Devices, a.Error);
        return a;
      },
      [this, showError, then](TDeviceListAnswer& a) {
        if (!TakesAnswers()) {
          // A handler runs: the deferred load tries again after it.
          if (showError) tmrDeviceList->start();
          return;
        }
        const bool rebuilt = ApplyDeviceList(a, showError);
        if (then) then(rebuilt);
      });
}

bool TfraSettingsMultiPosSection::ApplyDeviceList(const TDeviceListAnswer& answer, bool showError) {
  if (!answer.Ok) {
    if (showError) {
      SetStatus(UiText(kMpDeviceListFailed) + " " + answer.Error);
      FStatusHeld = true;
    }
    return false;
  }
  const std::string fingerprint = DeviceListFingerprint(answer.Devices);
  FDevices = answer.Devices;
  const int pending = static_cast<int>(std::count_if(FDevices.begin(), FDevices.end(), [](const auto& d) {
    return d.Status == TMultiPosDeviceStatus::Pending;
  }));
  S::SetPendingDeviceCount(pending);
  if (fingerprint == FFingerprint) return false;
  RebuildApprovalRows();
  FFingerprint = fingerprint;
  return true;
}

void TfraSettingsMultiPosSection::RebuildApprovalRows() {
  for (QWidget* row : FDeviceRows) {
    row->hide();
    row->deleteLater();
  }
  FDeviceRows.clear();
  for (size_t i = 0; i < FDevices.size(); ++i) {
    const TMultiPosDeviceInfo& d = FDevices[i];
    if (!Listed(d.Status)) continue;
    const std::string index = std::to_string(i);
    TAppPanel* row = NewNamedPanel(pnlApproval, ("pnlDeviceRow" + index).c_str(), kRowColor);
    row->setProperty("deviceIndex", static_cast<int>(i));
    NewSectionLabel(row, ("lblDeviceName" + index).c_str(), 11, true, kTitleColor)->setWordWrap(false);
    NewSectionLabel(row, ("lblDeviceDetail" + index).c_str(), 9, false, kDetailText)->setWordWrap(false);
    auto button = [&](const char* action, const TUiTextPair& caption, void (TfraSettingsMultiPosSection::*handler)(intptr_t)) {
      const intptr_t tag = static_cast<intptr_t>(i);
      TAppTileButton* b =
          NewButton(row, ("btnDevice" + std::string(action) + index).c_str(), false, [this, handler, tag] {
            if (FInRowAction) return;
            FInRowAction = true;
            try {
              (this->*handler)(tag);
            } catch (...) {
              FInRowAction = false;
              throw;
            }
            FInRowAction = false;
          });
      b->setFont(MakeUiFont(9, false));
      b->SetTag(tag);
      b->SetCaption(ToQ(UiText(caption)));
      return b;
    };
    if (d.Status == TMultiPosDeviceStatus::Pending) {
      button("Approve", kMpApprove, &TfraSettingsMultiPosSection::HandleApproveClick);
      button("Reject", kMpReject, &TfraSettingsMultiPosSection::HandleRejectClick);
      button("Rename", kMpRename, &TfraSettingsMultiPosSection::HandleRenameDeviceClick);
      button("Find", kMpFindThisPos, &TfraSettingsMultiPosSection::HandleFindDeviceClick);
    } else {
      button("Rename", kMpRename, &TfraSettingsMultiPosSection::HandleRenameDeviceClick);
      TAppTileButton* revoke = button("Revoke", kMpRevoke, &TfraSettingsMultiPosSection::HandleRevokeClick);
      revoke->SetBaseColor(0xFEF2F2);
    }
    row->show();
    FDeviceRows.push_back(row);
  }
}

std::string TfraSettingsMultiPosSection::DuplicateApprovedTerminal(const TMultiPosDeviceInfo& device) const {
  const std::string name = TrimText(device.DeviceName);
  for (const TMultiPosDeviceInfo& other : FDevices)
    if (other.Status == TMultiPosDeviceStatus::Approved && other.Id != device.Id &&
        SameTextAscii(TrimText(other.DeviceName), name))
      return other.TerminalId.empty() ? std::string(" ") : other.TerminalId;
  return std::string();
}

int TfraSettingsMultiPosSection::LayoutApprovalRows(int W) {
  int pending = 0, approved = 0;
  for (const auto& d : FDevices) {
    if (d.Status == TMultiPosDeviceStatus::Pending) ++pending;
    if (d.Status == TMultiPosDeviceStatus::Approved) ++approved;
  }
  auto rowOf = [this](size_t index) -> TAppPanel* {
    for (QWidget* row : FDeviceRows)
      if (row->property("deviceIndex").toInt() == static_cast<int>(index)) return static_cast<TAppPanel*>(row);
    return nullptr;
  };
  auto child = [](QWidget* row, const std::string& name) { return row->findChild<QWidget*>(ToQ(name)); };
  auto placeButtons = [](TAppPanel* row, int top, int height) {
    int x = 8;
    for (QObject* o : row->children()) {
      auto* b = qobject_cast<TAppTileButton*>(o);
      if (!b) continue;
      const int w = std::max(72, b->PreferredWidth(0, 16));
      SetControlBounds(b, x, top, w, height);
      x += w + 8;
    }
  };
  int y = 0;
  lblWaitingHeading->setVisible(pending > 0);
  if (pending > 0) {
    lblWaitingHeading->setText(ToQ(UiTextFormat(kMpWaitingHeading, {pending})));
    SetControlBounds(lblWaitingHeading, 0, y, W, 24);
    y += 28;
  }
  for (size_t i = 0; i < FDevices.size(); ++i) {
    const TMultiPosDeviceInfo& d = FDevices[i];
    TAppPanel* row = d.Status == TMultiPosDeviceStatus::Pending ? rowOf(i) : nullptr;
    if (!row) continue;
    const std::string index = std::to_string(i);
    std::string name = ShownName(d);
    if (!DuplicateApprovedTerminal(d).empty()) name += UiText(kMpDuplicateName);
    if (!TrimText(d.ConfirmCode).empty()) name += UiText(kMpCodePrefix) + d.ConfirmCode;
    std::string detail = TrimText(d.HostName);
    AppendPart(detail, TrimText(d.LanIpv4));
    AppendPart(detail, R::FormatAgo(d.RequestedAt));
    auto* nameLabel = qobject_cast<QLabel*>(child(row, "lblDeviceName" + index));
    auto* detailLabel = qobject_cast<QLabel*>(child(row, "lblDeviceDetail" + index));
    nameLabel->setText(ToQ(name));
    detailLabel->setText(ToQ(detail));
    row->SetColor(kRowColor);
    SetControlBounds(row, 0, y, W, 92);
    SetControlBounds(nameLabel, 8, 8, W - 16, 22);
    SetControlBounds(detailLabel, 8, 30, W - 16, 18);
    placeButtons(row, 50, 32);
    y += 100;
  }
  lblApprovedHeading->setVisible(approved > 0);
  if (approved > 0) {
    if (y > 0) y += 8;
    lblApprovedHeading->setText(ToQ(UiTextFormat(kMpApprovedHeading, {approved})));
    SetControlBounds(lblApprovedHeading, 0, y, W, 24);
    y += 28;
  }
  for (size_t i = 0; i < FDevices.size(); ++i) {
    const TMultiPosDeviceInfo& d = FDevices[i];
    TAppPanel* row = d.Status == TMultiPosDeviceStatus::Approved ? rowOf(i) : nullptr;
    if (!row) continue;
    const std::string index = std::to_string(i);
    TMultiPosSubPresence presence;
    const bool found = TLocalHubSubPresenceService::FindByTerminalId(d.TerminalId, presence);
    const std::string ago = R::FormatAgo(d.LastSeenAt);
    std::string online;
    bool offline = true;
    if (found && presence.Online) {
      offline = false;
      if (presence.SecondsAgo >= 0 && presence.SecondsAgo < 5)
        online = UiText(kMpJustNow);
      else
        online = ago.empty() ? UiText(kMpConnected) : ago;
    } else if (found) {
      online = UiText(kMpOffline);
      if (!ago.empty()) online += " · " + UiText(kMpLastPrefix) + ago;
    } else {
      online = ago.empty() ? UiText(kMpNotOnHub) : UiText(kMpLastSeenPrefix) + ago;
    }
    if (!TrimText(d.LanIpv4).empty()) online += " · " + TrimText(d.LanIpv4);
    auto* nameLabel = qobject_cast<QLabel*>(child(row, "lblDeviceName" + index));
    auto* detailLabel = qobject_cast<QLabel*>(child(row, "lblDeviceDetail" + index));
    nameLabel->setText(ToQ(ShownName(d)));
    detailLabel->setText(ToQ(online));
    SetTextColorOf(detailLabel, offline ? kOfflineText : kDetailText);
    row->SetColor(offline ? kOfflineRowColor : kRowColor);
    row->setProperty("offline", offline);
    row->update();
    SetControlBounds(row, 0, y, W, 80);
    SetControlBounds(nameLabel, 8, 8, W - 16, 20);
    SetControlBounds(detailLabel, 8, 26, W - 16, 16);
    placeButtons(row, 44, 28);
    y += 88;
  }
  lblApprovalEmpty->setVisible(pending == 0 && approved == 0);
  if (pending == 0 && approved == 0) {
    SetControlBounds(lblApprovalEmpty, 0, y, W, 40);
    y += 44;
  }
  return std::max(8, y);
}

bool TfraSettingsMultiPosSection::DeviceForTag(intptr_t tag, TMultiPosDeviceInfo& device) const {
  if (FBusy || tag < 0 || tag >= static_cast<intptr_t>(FDevices.size())) return false;
  device = FDevices[static_cast<size_t>(tag)];
  return device.Id > 0;
}

void TfraSettingsMultiPosSection::HandleApproveClick(intptr_t tag) {
  TMultiPosDeviceInfo d;
  if (!DeviceForTag(tag, d)) return;
  std::string replace = DuplicateApprovedTerminal(d);
  if (!replace.empty()) {
    if (!MultiPosAskYes(UiTextFormat(kMpAskReplace, {d.DeviceName}))) replace.clear();
    replace = TrimText(replace);
  }
  std::string error;
  bool ok = false;
  {
    SetBusy(true);
    ok = R::ApproveDevice(std::string(), replace, d.Id, error);
    if (ok) {
      std::string ignored;
      TMultiPosCoordinator::RefreshDeviceTokensNow(ignored);
      HoldStatus(UiTextFormat(kMpApproved, {d.DeviceName}));
    }
    SetBusy(false);
  }
  if (!ok) MultiPosError(error);
  RestartDeviceListTimer();
}

void TfraSettingsMultiPosSection::HandleRejectClick(intptr_t tag) {
  TMultiPosDeviceInfo d;
  if (!DeviceForTag(tag, d) || !MultiPosAskYes(UiTextFormat(kMpAskReject, {d.DeviceName}))) return;
  SetBusy(true);
  std::string error;
  const bool ok = R::RejectDevice(d.Id, error);
  if (ok) HoldStatus(UiTextFormat(kMpRejected, {d.DeviceName}));
  SetBusy(false);
  if (!ok) MultiPosError(error);
  RestartDeviceListTimer();
}

void TfraSettingsMultiPosSection::HandleRevokeClick(intptr_t tag) {
  TMultiPosDeviceInfo d;
  if (!DeviceForTag(tag, d) || !MultiPosAskYes(UiTextFormat(kMpAskRevoke, {d.DeviceName}))) return;
  SetBusy(true);
  std::string error;
  const bool ok = R::RevokeDevice(d.Id, error);
  if (ok) {
    std::string ignored;
    TMultiPosCoordinator::RefreshDeviceTokensNow(ignored);
    HoldStatus(UiTextFormat(kMpRevoked, {d.DeviceName}));
  }
  SetBusy(false);
  if (!ok) MultiPosError(error);
  RestartDeviceListTimer();
}

void TfraSettingsMultiPosSection::HandleRenameDeviceClick(intptr_t tag) {
  TMultiPosDeviceInfo d;
  if (!DeviceForTag(tag, d)) return;
  std::string name = d.DeviceName;
  if (!ShowTouchInputDialog(UiText(kMpRename), UiText(kMpRenamePrompt), name, false)) return;
  name = TrimText(name);
  if (name.empty()) return;
  name = std::string(Utf8FirstCodePoints(name, 20));
  SetBusy(true);
  std::string error;
  const bool ok = R::RenameDevice(name, d.Id, error);
  if (ok) HoldStatus(UiText(kMpNameUpdated));
  SetBusy(false);
  if (!ok) MultiPosError(error);
  RestartDeviceListTimer();
}

void TfraSettingsMultiPosSection::HandleFindDeviceClick(intptr_t tag) {
  TMultiPosDeviceInfo d;
  if (!DeviceForTag(tag, d)) return;
  SetBusy(true);
  std::string error;
  const bool ok = R::IdentifyDevice(d.Id, error);
  if (ok) SetStatus(UiTextFormat(kMpFlashing, {d.DeviceName}));
  SetBusy(false);
  if (!ok) MultiPosError(error);
}

}  // namespace varnel
