#pragma once
// One order of the orders board painted as a card in an owner-drawn list
// item: a rounded card with an accent bar, the status and channel chips,
// the short order number, the time, the total and a one-line summary,
// struck through when the order is cancelled. Card shapes are antialiased
// and costly, so each size and colour combination is drawn once into an
// image kept in a small process-wide cache; texts and chips are painted on
// every draw. UI thread only: neither the theme nor the cache is locked.
#include <QPainter>
#include <QRect>

#include <cstdint>
#include <string>

#include "ui/AppColor.h"

namespace varnel {

// The raw fields of one board row.
struct TOrderListRowSource {
  std::string DisplayId;
  std::string OrderTime;
  int64_t TotalAmount = 0;  // minor units
  std::string ItemSummary;
  std::string OrderStatus;
  std::string OrderType;
  std::string SalesChannel;
};

// What a row shows.
struct TOrderListRowView {
  std::string StatusText;
  TColor StatusColour = 0;
  std::string ChannelText;
  TColor ChannelColour = 0;
  std::string OrderNoText;
  std::string TimeText;
  std::string AmountText;
  std::string SummaryText;
  bool Cancelled = false;
};

// The row colours; clNone leaves a selected text colour as it is.
struct TOrderListRowTheme {
  TColor ListBackground = 0xE8EEF5;
  TColor CardFill = 0xFFFFFF;
  TColor SelectedCardFill = 0xC1E2F9;
  TColor CardBorder = 0xBAC0C9;
  TColor SelectedCardBorder = 0x3B82F6;
  TColor SelectedAccent = 0x3B82F6;
  TColor PrimaryTextColour = 0x1F2937;
  TColor SecondaryTextColour = 0x6B7280;
  TColor SummaryTextColour = 0x48505C;
  TColor CancelledTextColour = 0xDD7777;
  bool MapStatusColours = false;
  bool ShowAccentBar = true;
  TColor SelectedPrimaryTextColour = clNone;
  TColor SelectedSecondaryTextColour = clNone;
  bool OutlineChannelChip = false;
  int BorderWidth = 0;  // 0: the default of the state
};

// The looks the board installs in the styled themes.
TOrderListRowTheme ScoreboardOrderListRowTheme();
TOrderListRowTheme StorybookOrderListRowTheme();

constexpr int kOrderListRowSummaryChars = 52;
constexpr int kOrderListRowCacheLimit = 32;

TOrderListRowView BuildOrderListRowView(const TOrderListRowSource& source);
void DrawOrderListRow(QPainter& canvas, const QRect& itemRect, bool selected, const TOrderListRowView& view);
TOrderListRowTheme GetOrderListRowTheme();
// Installs the theme and empties the card cache.
void SetOrderListRowTheme(const TOrderListRowTheme& theme);
// Back to the defaults, as at start (tests).
void ResetOrderListRowTheme();
// Chip colours of the styled looks; Border is clNone for a filled chip.
void MapChipColours(TColor colour, bool enabled, TColor& fill, TColor& textColour, TColor& border);
// At most MaxChars code points, the last one "…" when cut (MaxChars > 3).
std::string TruncateText(const std::string& text, int maxChars);

// The card cache: how many images it holds, emptying it, and drawing every
// card afresh without it (benchmarks compare the two).
int OrderListRowCacheCount();
void ClearOrderListRowCache();
void SetOrderListRowCacheBypassed(bool bypassed);

}  // namespace varnel
