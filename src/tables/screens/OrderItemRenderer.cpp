/*
 * Builds a column of row panels inside a host widget, one per order item, each with labels for
 * name, quantity, price and options. SetItems matches the number of panels to the items, lets
 * FillRow rebuild their contents and ends in Relayout, which stacks them through PlaceRow.
 * SetInsets goes straight to Relayout and keeps the labels. Row heights follow from wrapped text,
 * and so from the host's width, and FillRow and PlaceRow must compute positions the same way.
 */
#include "tables/screens/OrderItemRenderer.h"

#include <algorithm>

#include <QFontMetrics>

#include "i18n/MoneyFormat.h"
#include "ui/TextHelpers.h"

namespace varnel {
namespace {

constexpr int kNameTop = 10;
constexpr int kLineHeight = 16;
constexpr int kOptionMinHeight = 18;
constexpr int kRowMinHeight = 44;
// Stands in for the width when there is no host, so heights can still be computed.
constexpr int kNoHostWidth = 200;

QString Qs(const std::string& s) { return QString::fromStdString(s); }

// The colour goes through CompatColorToRGB before its channels are split, so RedOf and the others
// work on the converted value.
QColor Qc(TColor c) {
  const TColor rgb = CompatColorToRGB(c);
  return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

void SetTextColour(QLabel* label, TColor colour) {
  // Starts from the label's own palette so that the other roles keep their colours.
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, Qc(colour));
  label->setPalette(pal);
}

int TextHeight(const std::string& text, int width, int points, int minimum, bool bold) {
  const QFont font = MakeUiFont(points, bold);
  // The width is raised to at least 1, because a narrow host can leave a column with none.
  return MeasureWrappedTextHeight(&font, Qs(text), std::max(width, 1), minimum);
}

// The label belongs to the row and is deleted with it. Its object name is how PlaceRow later tells
// the columns apart, so each kind needs its own name.
QLabel* NewLabel(QWidget* row, const char* name, const std::string& text, int points, bool bold, bool strike,
                 TColor colour, Qt::Alignment align, bool wrap) {
  auto* l = new QLabel(row);
  l->setObjectName(name);
  DisableLabelAccelChar(l);
  QFont f = MakeUiFont(points, bold);
  f.setStrikeOut(strike);
  l->setFont(f);
  l->setText(Qs(text));
  l->setAlignment(align);
  l->setWordWrap(wrap);
  l->setAttribute(Qt::WA_TranslucentBackground);
  l->setAutoFillBackground(false);
  SetTextColour(l, colour);
  // Qt keeps a child hidden if it is added to a parent that is already visible, so a refilled row
  // would look empty without this.
  l->show();
  return l;
}

// Stops the host from repainting while rows change; resumed on every path.
class THostUpdatesPaused {
 public:
  // Remembers whether updates were on, so the destructor does not switch them on for a host that
  // somebody else had paused. The host must outlive this object.
  explicit THostUpdatesPaused(QWidget* host) : FHost(host), FWas(host && host->updatesEnabled()) {
    if (FHost) FHost->setUpdatesEnabled(false);
  }
  ~THostUpdatesPaused() {
    if (FHost && FWas) FHost->setUpdatesEnabled(true);
  }

 private:
  QWidget* FHost;
  bool FWas;
};

}  // namespace

TOrderItemTheme ScoreboardOrderItemTheme() {
  // The values are matched by position, so their order has to follow the members of
  // TOrderItemTheme.
  return {0x363CB0, 0xFFFFFF, 0xD4D6F6, 0xFFFFFF, 0xD4D6F6, 0x464CC4, 0xFFB4AB};
}

TOrderItemTheme StorybookOrderItemTheme() {
  return {0xEDE6D8, 0x1C1714, 0x5E554D, 0x1C1714, 0x5E554D, 0x97897B, 0xD43C36};
}

TOrderItemViewRenderer::TOrderItemViewRenderer(QWidget* host) : FHost(host) {}

TOrderItemViewRenderer::~TOrderItemViewRenderer() {
  // A host destroyed first took its child rows with it.
  if (!FHost) return;
  // The rows are children of the host; deleting them here removes them from a host that lives on.
  for (TAppPanel* row : FRows) delete row;
}

int TOrderItemViewRenderer::HostWidth() const { return FHost ? std::max(1, FHost->width()) : kNoHostWidth; }

// The name column ends 4 pixels before the quantity column, and the floor of 1 covers a host too
// narrow for both.
int TOrderItemViewRenderer::NameWidth() const { return std::max(1, QuantityLeft() - FLeftInset - 4); }

int TOrderItemViewRenderer::OptionWidth() const { return std::max(1, HostWidth() - OptionLeft() - FRightInset); }

// The surcharge covers the whole quantity: a price of 500 with quantity 2 shows 1000. An option
// priced at zero shows its name alone.
std::string TOrderItemViewRenderer::OptionText(const TOrderItemOptionData& option, int32_t quantity) {
  std::string text = "+ " + option.Name;
  if (option.Price != 0) text += " (" + FormatMoney(option.Price * quantity) + ")";
  return text;
}

int TOrderItemViewRenderer::NameHeight(const std::string& name) const {
  const int h = TextHeight(name, NameWidth(), 10, kLineHeight, true);
  // One line counts as 16 whatever the face's line height (the design's
  // face gives 18, ours a little more); only wrapped names grow the row.
  const QFont font = MakeUiFont(10, true);
  return h <= std::max(18, QFontMetrics(font).height()) ? kLineHeight : h;
}

int TOrderItemViewRenderer::OptionHeight(const std::string& text) const {
  return TextHeight(text, OptionWidth(), 8, kOptionMinHeight, false);
}

// The 24 is 10 above the name, 4 between name and options and 10 at the bottom. A one-line name
// gives 16 + 24 = 40, raised to 44; with one option of 18 it is 58.
int TOrderItemViewRenderer::RowHeight(const TOrderItemData& item) const {
  int h = NameHeight(item.Name) + 24;
  for (const TOrderItemOptionData& o : item.Options) h += OptionHeight(OptionText(o, item.Quantity));
  return std::max(kRowMinHeight, h);
}

void TOrderItemViewRenderer::SetItems(const std::vector<TOrderItemData>& items) {
  FItems = items;
  // Freezes the cancelled state for these rows, so a later Relayout treats them the way they were
  // filled, even if FCancelled has changed since.
  FShownCancelled = FCancelled;
  // The items are kept even without a host; there is just nothing to show them in.
  if (!FHost) return;
  {
    THostUpdatesPaused paused(FHost);
    // Surplus rows go from the end and the others are reused, so a shorter list does not rebuild
    // the panels it keeps.
    while (FRows.size() > FItems.size()) {
      delete FRows.back();
      FRows.pop_back();
    }
    while (FRows.size() < FItems.size()) {
      auto* row = new TAppPanel(FHost);
      row->setObjectName("zvItemRow");
      auto* separator = new TAppPanel(row);
      separator->setObjectName(kSeparator);
      separator->SetColor(FTheme.Separator);
      FRows.push_back(row);
    }
    for (size_t i = 0; i < FItems.size(); ++i) FillRow(FRows[i], FItems[i]);
  }
  Relayout();
}

// Everything but the separator is thrown away and made anew, strike lines included, so a row that
// was cancelled before carries no trace of it. The delete is immediate, so PlaceStrikes cannot
// find an old line by name.
void TOrderItemViewRenderer::FillRow(TAppPanel* row, const TOrderItemData& item) {
  const QObjectList children = row->children();  // a copy: deleting changes the list
  for (QObject* child : children) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w && w->objectName() != kSeparator) delete w;
  }
  row->SetColor(FTheme.Background);
  const int nameHeight = NameHeight(item.Name);
  // Keeps the row's old top; Relayout assigns the real one once all rows are filled.
  row->setGeometry(0, row->y(), HostWidth(), RowHeight(item));
  row->show();
  const bool cancelled = FShownCancelled;
  const TColor nameColour = cancelled ? FTheme.CancelledTextColour : FTheme.NameTextColour;
  const TColor priceColour = cancelled ? FTheme.CancelledTextColour : FTheme.PriceTextColour;
  NewLabel(row, kNameLabel, item.Name, 10, true, cancelled, nameColour, Qt::AlignLeft | Qt::AlignVCenter, true)
      ->setGeometry(FLeftInset, kNameTop, NameWidth(), nameHeight);
  // Centres the 16-pixel value line on the name: a name 16 high gives 10, a wrapped one 40 high
  // gives 10 + 12 = 22.
  const int valueTop = kNameTop + std::max(0, (nameHeight - kLineHeight) / 2);
  // A quantity below 1 leaves the label empty instead of printing it.
  QLabel* quantity = NewLabel(row, kQuantityLabel, item.Quantity >= 1 ? "x" + std::to_string(item.Quantity) : "",
                              10, false, false, FTheme.QuantityTextColour, Qt::AlignCenter, false);
  quantity->setGeometry(QuantityLeft(), valueTop, kQuantityWidth, kLineHeight);
  quantity->raise();
  QLabel* price = NewLabel(row, kPriceLabel, FormatMoney(item.Price), 10, false, cancelled, priceColour,
                           Qt::AlignRight | Qt::AlignVCenter, false);
  SetLabelFitted(price, 6);
  price->setGeometry(PriceLeft(), valueTop, kPriceWidth, kLineHeight);
  price->raise();
  if (cancelled) PlaceStrikes(row, nameHeight);
  // Ten above the name and 4 below it; RowHeight counts on the same sum.
  int top = nameHeight + 14;
  for (const TOrderItemOptionData& o : item.Options) {
    const std::string text = OptionText(o, item.Quantity);
    const int h = OptionHeight(text);
    NewLabel(row, kOptionLabel, text, 8, false, false, FTheme.OptionTextColour, Qt::AlignLeft | Qt::AlignVCenter,
             true)
        ->setGeometry(OptionLeft(), top, OptionWidth(), h);
    top += h;
  }
}

// Finds each line by name and creates it only if missing, so the call from PlaceRow moves the
// lines that FillRow made.
void TOrderItemViewRenderer::PlaceStrikes(TAppPanel* row, int nameHeight) {
  auto strike = [&](const char* name) {
    auto* line = row->findChild<TAppPanel*>(name, Qt::FindDirectChildrenOnly);
    if (!line) {
      line = new TAppPanel(row);
      line->setObjectName(name);
      line->SetColor(FTheme.CancelledTextColour);
      line->show();
    }
    return line;
  };
  const int valueTop = kNameTop + std::max(0, (nameHeight - kLineHeight) / 2);
  TAppPanel* nameStrike = strike(kStrikeName);
  // Runs through the first 16 pixels of the name, at y 18, even when the name wraps.
  nameStrike->setGeometry(FLeftInset, kNameTop + std::min(nameHeight, kLineHeight) / 2, NameWidth(), 1);
  nameStrike->raise();
  TAppPanel* priceStrike = strike(kStrikePrice);
  priceStrike->setGeometry(PriceLeft(), valueTop + 8, kPriceWidth, 1);
  priceStrike->raise();
}

// Repeats FillRow's layout for existing labels, now with the final top, so a width change needs no
// new widgets.
void TOrderItemViewRenderer::PlaceRow(TAppPanel* row, const TOrderItemData& item, int top) {
  const int w = HostWidth();
  const int height = RowHeight(item);
  row->setGeometry(0, top, w, height);
  const int nameHeight = NameHeight(item.Name);
  const int valueTop = kNameTop + std::max(0, (nameHeight - kLineHeight) / 2);
  int optionTop = nameHeight + 14;
  for (QObject* child : row->children()) {
    auto* l = qobject_cast<QLabel*>(child);
    if (!l) continue;
    const QString kind = l->objectName();
    if (kind == kNameLabel) {
      l->setGeometry(FLeftInset, kNameTop, NameWidth(), nameHeight);
    } else if (kind == kQuantityLabel) {
      l->setGeometry(QuantityLeft(), valueTop, kQuantityWidth, kLineHeight);
    } else if (kind == kPriceLabel) {
      l->setGeometry(PriceLeft(), valueTop, kPriceWidth, kLineHeight);
    } else if (kind == kOptionLabel) {
      // Measured from the label's own text, the same string FillRow used. Option labels are never
      // raised, so they keep the order of the item's options.
      const int h = OptionHeight(l->text().toStdString());
      l->setGeometry(OptionLeft(), optionTop, OptionWidth(), h);
      optionTop += h;
    }
  }
  if (auto* separator = row->findChild<TAppPanel*>(kSeparator, Qt::FindDirectChildrenOnly))
    separator->setGeometry(0, height - 1, w, 1);
  // Has to come after the loop, since creating and raising panels changes the child list being
  // walked.
  if (FShownCancelled) PlaceStrikes(row, nameHeight);
}

// Reads the host's width afresh, so it also suits a host that has been resized.
void TOrderItemViewRenderer::Relayout() {
  if (!FHost) return;
  THostUpdatesPaused paused(FHost);
  int top = 0;
  for (size_t i = 0; i < FRows.size() && i < FItems.size(); ++i) {
    PlaceRow(FRows[i], FItems[i], top);
    // Each row starts where the last one ends: heights of 44 and 58 put the third row at 102.
    top += FRows[i]->height();
  }
}

// Negative values count as zero. New insets change the wrapping widths and therefore the row
// heights, so all rows are placed again.
void TOrderItemViewRenderer::SetInsets(int leftInset, int rightInset, int optionIndent) {
  FLeftInset = std::max(0, leftInset);
  FRightInset = std::max(0, rightInset);
  FOptionIndent = std::max(0, optionIndent);
  Relayout();
}

}  // namespace varnel
