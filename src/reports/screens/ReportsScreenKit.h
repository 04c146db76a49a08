#pragma once
// The report screens' shared look: the palette, fonts and labels they build
// with, and the pill buttons that choose a period.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <initializer_list>

#include "backoffice/SalesSyncService.h"
#include "ui/AppCategoryButton.h"
#include "ui/AppColor.h"

namespace varnel::reports_kit {

constexpr TColor kBlue = 0x3B82F6, kBlueHover = 0x2578E9, kBluePressed = 0x1261D2;
constexpr TColor kDark = 0x1F2937, kGrey = 0x6B7280, kBorder = 0xCBD5E1;
constexpr TColor kHover = 0xF3F4F6, kPressed = 0xE5E7EB, kPage = 0xE8EEF5;

QColor Q(TColor c);
QFont Font(int points, bool bold = false);
QLabel* Label(QWidget* parent, const char* name, int points, bool bold, TColor colour);
// The chosen period's pill blue, the others white with a grey border.
void StylePeriodButtons(std::initializer_list<TAppCategoryButton*> buttons, TAppCategoryButton* active, int radius);

constexpr TColor kRefusedText = 0xDC2626;
// The sales upload line of a report screen: grey; red and underlined while
// the back office holds refused sales, and then a tap on it lists them.
void ShowUploadStatus(QLabel* label, const TSalesSyncSummary& summary);
// Whether the line offers the list of refused sales now.
bool UploadStatusListsRefused(const QLabel* label);

}  // namespace varnel::reports_kit
