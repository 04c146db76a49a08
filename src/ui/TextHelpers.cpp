/*
 * Measures, shortens and draws text for labels, item views and custom painting. Measuring
 * functions fall back to zero or the caller's minimum when there is nothing to measure. A label
 * whose caption may be too wide gets a helper child that takes over its paint event when needed,
 * and a view column gets a delegate that fits the text of its cells. The query for a label's shown
 * text runs the helper's own drawing code, so the answer follows what is painted.
 */
#include "ui/TextHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <climits>
#include <vector>

#include "ui/ControlCompat.h"
#include "ui/PaintingKit.h"
#include "core/PlatformCompat.h"

namespace varnel {

const char* const kUiFontFamily = "Noto Sans CJK KR";

QFont MakeUiFont(int pointSize, bool bold, int ppi) {
  QFont f(QString::fromLatin1(kUiFontFamily));
  f.setStyleHint(QFont::SansSerif);
  // Points become pixels as points * ppi / 72: 12 points are 16 pixels at 96 ppi and 24 at 144. A
  // ppi of zero or less counts as 96.
  f.setPixelSize(std::max(1, CompatMulDiv(pointSize, ppi > 0 ? ppi : 96, 72)));
  f.setBold(bold);
  return f;
}

void SetUiFont(QWidget* control, int pointSize, bool bold, int ppi) {
  if (control) control->setFont(MakeUiFont(pointSize, bold, ppi));
}

int MeasureTextWidth(const QFont* font, const QString& text) {
  if (!font || text.isEmpty()) return 0;
  return QFontMetrics(*font).horizontalAdvance(text);
}

int ButtonWidthForText(const QFont* font, const QString& text, int minWidth, int maxWidth) {
  // With a text 60 wide and a minimum of 75 the width is 88. A maximum of 80 then cuts it to 80;
  // the maximum also wins over a larger minimum, and zero or less means no limit.
  int w = std::max(minWidth, MeasureTextWidth(font, text) + 28);
  if (maxWidth > 0 && maxWidth < w) w = maxWidth;
  return w;
}

int MeasureWrappedTextHeight(const QFont* font, const QString& text, int width, int minHeight) {
  if (text.trimmed().isEmpty() || width <= 0 || !font) return minHeight;
  QRect r(0, 0, std::max(width, 1), 0);
  // Half of INT_MAX leaves the height practically open while additions to it inside Qt cannot
  // overflow easily.
  QRect out = QFontMetrics(*font).boundingRect(QRect(0, 0, r.width(), INT_MAX / 2), Qt::TextWordWrap, text);
  return std::max(minHeight, out.height());
}

int MeasureLabelHeight(const QLabel* label, int minHeight, int width) {
  if (!label) return minHeight;
  if (label->wordWrap()) {
    QFont f = label->font();
    // A negative width means the label's current width, so the label must have been laid out by
    // then.
    return MeasureWrappedTextHeight(&f, label->text(), width < 0 ? label->width() : width, minHeight);
  }
  // Without word wrap the width argument plays no part.
  return std::max(minHeight, label->sizeHint().height());
}

void SetLabelBounds(QWidget* control, int left, int top, int width, int height) {
  SetControlBounds(control, left, top, width, height);
}

QString EllipsizeText(const QFont* font, const QString& text, int maxWidth) {
  if (!font || text.isEmpty()) return text;
  if (maxWidth <= 0) return QString();
  QFontMetrics fm(*font);
  if (fm.horizontalAdvance(text) <= maxWidth) return text;
  // Cutting by code points rather than UTF-16 units keeps surrogate pairs whole.
  const QList<uint> cps = text.toUcs4();
  const int n = static_cast<int>(cps.size());
  const QString ellipsis(QChar(0x2026));
  auto candidate = [&](int k) {
    // Of k kept characters the head gets the odd one: "abcdefgh" with k = 5 keeps 3 and 2, giving
    // "abc…gh".
    int head = (k + 1) / 2;
    int tail = k - head;
    QString s = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), head);
    s += ellipsis;
    s += QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData() + (n - tail)), tail);
    return s;
  };
  // Binary search for the largest k that fits. The full text has already failed, so n - 1 is the
  // upper end. Rounding mid up is what ends the loop: with lo = 3 and hi = 4, a mid of 3 would
  // leave lo unchanged forever.
  int lo = 0, hi = n - 1;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (fm.horizontalAdvance(candidate(mid)) > maxWidth)
      hi = mid - 1;
    else
      lo = mid;
  }
  // k = 0 was never measured; the bare ellipsis is returned even if it is wider than maxWidth.
  return lo == 0 ? ellipsis : candidate(lo);
}

void CanvasDrawText(QPainter& painter, const QString& text, QRect& rect, unsigned flags) {
  flags |= DT_NOPREFIX;
  QFontMetrics fm(painter.font());
  // In this mode only rect changes and nothing is drawn.
  if (flags & DT_CALCRECT) {
    if (flags & DT_WORDBREAK) {
      QRect out = fm.boundingRect(QRect(rect.left(), rect.top(), std::max(rect.width(), 1), INT_MAX / 2),
                                  Qt::TextWordWrap, text);
      // QRect's right edge is inclusive, hence the -1: left 10 and width 50 give right 59.
      rect.setRight(rect.left() + out.width() - 1);
      // Empty text still takes one line's height.
      rect.setBottom(rect.top() + (text.isEmpty() ? fm.height() : out.height()) - 1);
    } else {
      QRect out = fm.boundingRect(QRect(rect.left(), rect.top(), INT_MAX / 2, INT_MAX / 2), 0, text);
      rect.setRight(rect.left() + fm.horizontalAdvance(text) - 1);
      rect.setBottom(rect.top() + (text.isEmpty() ? fm.height() : out.height()) - 1);
    }
    return;
  }
  int align = 0;
  if (flags & DT_CENTER)
    align |= Qt::AlignHCenter;
  else if (flags & DT_RIGHT)
    align |= Qt::AlignRight;
  else
    align |= Qt::AlignLeft;
  align |= (flags & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
  QString shown = text;
  if (flags & DT_SINGLELINE) {
    // The pair goes first, so that a CR LF becomes one space and not two.
    shown.replace(QLatin1String("\r\n"), QLatin1String(" "));
    shown.replace(QChar('\n'), QChar(' '));
    shown.replace(QChar('\r'), QChar(' '));
    align |= Qt::TextSingleLine;
    if (flags & DT_END_ELLIPSIS) shown = fm.elidedText(shown, Qt::ElideRight, rect.width());
  } else if (flags & DT_WORDBREAK) {
    align |= Qt::TextWordWrap;
  }
  painter.drawText(rect, align, shown);
}

namespace {

QRect LabelTextRect(const QLabel* label) {
  const int m = label->margin();
  QRect r = label->contentsRect().adjusted(m, m, -m, -m);
  // A negative indent is QLabel's automatic setting and counts as none here.
  const int indent = std::max(0, label->indent());
  const Qt::Alignment a = label->alignment();
  if (a & Qt::AlignLeft) r.setLeft(r.left() + indent);
  if (a & Qt::AlignRight) r.setRight(r.right() - indent);
  return r;
}

bool LabelElides(const QLabel* label) {
  // Wrapped, framed and multi-line labels are left to QLabel's own painting.
  if (label->wordWrap() || label->frameShape() != QFrame::NoFrame) return false;
  const QString text = label->text();
  if (text.isEmpty() || text.contains(QChar('\n')) || text.contains(QChar('\r'))) return false;
  return label->fontMetrics().horizontalAdvance(text) > LabelTextRect(label).width();
}

// Paints a caption too wide for its label in place of the label's own
// painting: ended with "…", or, for an amount (minPoints above 0), fitted.
class TLabelShortener : public QObject {
 public:
  // The label is the parent, so the helper is deleted along with it.
  TLabelShortener(QLabel* label, int minPoints) : QObject(label), FMinPoints(minPoints) {
    label->installEventFilter(this);
  }
  // Draws the caption on the painter as the label shows it; the shown text.
  QString Draw(const QLabel* label, QPainter& p) const {
    // Turns left and right around for right-to-left layouts.
    const auto align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    if (FMinPoints <= 0) {
      const QString shown =
          label->fontMetrics().elidedText(label->text(), Qt::ElideRight, LabelTextRect(label).width());
      label->style()->drawItemText(&p, LabelTextRect(label), align, label->palette(), label->isEnabled(), shown,
                                   label->foregroundRole());
      return shown;
    }
    const QPalette::ColorGroup group = label->isEnabled() ? QPalette::Active : QPalette::Disabled;
    p.setPen(label->palette().color(group, label->foregroundRole()));
    return DrawFittedLine(p, LabelTextRect(label), label->text(), int(align), label->font(), FMinPoints).Shown;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* label = static_cast<QLabel*>(watched);
    // Decided at each paint, so a new text, font or size needs no notification. False lets the
    // label paint itself.
    if (!LabelElides(label)) return false;
    QPainter p(label);
    Draw(label, p);
    // Swallows the event; otherwise the label would paint its full caption over this one.
    return true;
  }

 private:
  // Zero selects the ellipsis; a value above zero is handed to DrawFittedLine as its lower limit.
  int FMinPoints;
};

// The label's shortener (helpers carry no meta object of their own, so a
// child is told apart by its C++ class).
TLabelShortener* ShortenerOf(const QLabel* label) {
  for (QObject* child : label->children())
    if (auto* helper = dynamic_cast<TLabelShortener*>(child)) return helper;
  return nullptr;
}

}  // namespace

namespace {

// Draws a cell as the style does, its text fitted.
class TFittedCellDelegate : public QStyledItemDelegate {
 public:
  TFittedCellDelegate(QObject* parent, int minPoints) : QStyledItemDelegate(parent), FMinPoints(minPoints) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // With the text removed, the style draws the rest of the cell, such as background and
    // selection, and the fitted text goes on top.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, p, widget);
    if (text.isEmpty()) return;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
    const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    // The view uses the same painter for other cells, so the pen and font must not leak out.
    p->save();
    p->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    DrawFittedLine(*p, r, text, int(opt.displayAlignment), opt.font, FMinPoints);
    p->restore();
  }

 private:
  int FMinPoints;
};

}  // namespace

void SetItemViewColumnFitted(QAbstractItemView* view, int column, int minPoints) {
  if (!view || column < 0) return;
  // A view does not own its delegates; making it the parent frees this one with the view.
  view->setItemDelegateForColumn(column, new TFittedCellDelegate(view, minPoints));
}

void SetLabelFitted(QLabel* label, int minPoints) {
  // The first helper stays: a later call, for either mode, changes nothing.
  if (!label || ShortenerOf(label)) return;
  // At least 1, because 0 would switch the helper to ellipsis mode.
  new TLabelShortener(label, std::max(1, minPoints));
}

void SetLabelEndEllipsis(QLabel* label) {
  if (!label || ShortenerOf(label)) return;
  new TLabelShortener(label, 0);
}

QString LabelShownText(const QLabel* label) {
  if (!label) return QString();
  if (!LabelElides(label)) return label->text();
  if (const TLabelShortener* shortener = ShortenerOf(label)) {
    // Draw needs a painter to work on; the single pixel is thrown away and only the returned text
    // counts.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    return shortener->Draw(label, p);
  }
  return label->fontMetrics().elidedText(label->text(), Qt::ElideRight, LabelTextRect(label).width());
}

void DisableLabelAccelChar(QLabel* label) {
  if (!label) return;
  // Plain text shows markup literally, and without a buddy QLabel draws "&" as an ordinary
  // character.
  label->setTextFormat(Qt::PlainText);
  label->setBuddy(nullptr);
}

void DisableAccelCharsRecursive(QObject* root) {
  if (!root) return;
  // findChildren does not include the root itself, so a root that is a label is handled
  // separately.
  if (auto* l = qobject_cast<QLabel*>(root)) DisableLabelAccelChar(l);
  for (QLabel* l : root->findChildren<QLabel*>()) DisableLabelAccelChar(l);
}

void SetLabelColor(QLabel* label, TColor color) {
  QPalette p = label->palette();
  // LabelColor reads this same palette role back; the two must stay in step.
  p.setColor(QPalette::WindowText, ToQColor(color));
  label->setPalette(p);
}

TColor LabelColor(const QLabel* label) { return FromQColor(label->palette().color(QPalette::WindowText)); }

// The parent, if given, owns the label; a null name leaves the object name empty.
QLabel* NewScreenLabel(QWidget* parent, int pointSize, bool bold, TColor color, const char* name) {
  auto* l = new QLabel(parent);
  if (name) l->setObjectName(name);
  l->setFont(MakeUiFont(pointSize, bold));
  SetLabelColor(l, color);
  DisableLabelAccelChar(l);
  return l;
}

}  // namespace varnel
