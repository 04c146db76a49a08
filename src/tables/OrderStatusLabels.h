#pragma once
// What the orders board shows of an order's raw fields: status, badge and
// channel labels with their colours, the table name, the next status step,
// the short order number and the time. Texts are resolved in the current
// UI language on every call; nothing here reads the database.
#include <string>

#include "core/AppColor.h"

namespace varnel {

// Status colours.
constexpr TColor kOrderStatusGrey = 0x6B7280;
constexpr TColor kOrderStatusRed = 0xEF4444;
constexpr TColor kOrderStatusAmber = 0xF59E0B;
constexpr TColor kOrderStatusBlue = 0x3B82F6;
constexpr TColor kOrderStatusGreen = 0x2F6B55;

struct TOrderStatusLabel {
  std::string Text;
  TColor Colour = kOrderStatusGrey;
};

struct TOrderStatusBadge {
  std::string Text;
  TColor TextColour = kOrderStatusGrey;
  TColor FillColour = 0xFAFAFA;
};

// Trimmed, ASCII upper case, "PLACED" read as "PENDING"; may be empty.
std::string NormalizeOrderStatus(const std::string& status);
bool IsCancelledOrderStatus(const std::string& status);
// The compact label of list rows.
TOrderStatusLabel OrderStatusText(const std::string& status, const std::string& orderType);
// The label of the detail header's badge, Korean words apart.
TOrderStatusBadge OrderStatusBadge(const std::string& status, const std::string& orderType);
TOrderStatusLabel SalesChannelText(const std::string& salesChannel);
std::string TableNameText(const std::string& tableName);
// The status the next step writes, empty when the order has no next step.
std::string NextOrderStatus(const std::string& status, const std::string& orderType);
// True with the step's label when there is a next step.
bool NextStatusActionText(const std::string& status, const std::string& orderType, std::string& label);
// "#" with terminal code and sequence of a dated number, or the short text.
std::string FormatBoardOrderNo(const std::string& displayNo);
std::string FormatRawOrderNo(const std::string& displayNo);
// HH:MM of an ISO stamp; a shorter text unchanged.
std::string OrderTimeText(const std::string& orderTime);
// Still in the kitchen or on its way: the board's working list.
bool IsWorkingOrderStatus(const std::string& status, const std::string& orderType);

}  // namespace varnel
