#pragma once
// How controls and screens measure, shorten and draw text: stateless helpers
// over Qt's font metrics and painter, with the Windows DrawText flag values
// the screens pass.
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QRect>
#include <QString>

#include "ui/AppColor.h"

class QAbstractItemView;

namespace varnel {

// The toolkit's face: Noto Sans CJK KR carries Korean and Latin alike.
extern const char* const kUiFontFamily;
// A font of the toolkit's face; sizes are points at the given pixels per inch.
QFont MakeUiFont(int pointSize, bool bold, int ppi = 96);
void SetUiFont(QWidget* control, int pointSize, bool bold, int ppi = 96);

// DrawText flag values.
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_NOPREFIX = 0x800;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;

// Width of the text in the font; 0 without a font or text.
int MeasureTextWidth(const QFont* font, const QString& text);
// max(MinWidth, text width + 28), capped at MaxWidth when 0 < MaxWidth < that.
int ButtonWidthForText(const QFont* font, const QString& text, int minWidth, int maxWidth);
// Height of the text word-wrapped at max(Width, 1), never below MinHeight;
// MinHeight for a blank text or a width of 0 or less.
int MeasureWrappedTextHeight(const QFont* font, const QString& text, int width, int minHeight);
// A word-wrapping label: its caption's wrapped height at Width (its own
// width when Width < 0); otherwise its preferred height. Never below
// MinHeight; MinHeight without a label.
int MeasureLabelHeight(const QLabel* label, int minHeight, int width);
void SetLabelBounds(QWidget* control, int left, int top, int width, int height);

// The text itself when it fits; otherwise its first and last characters
// around "…" (U+2026), as many as fit; "…" alone when none do; empty for a
// width of 0 or less. Characters are code points, never halves of one.
QString EllipsizeText(const QFont* font, const QString& text, int maxWidth);

// Windows-style text drawing in the painter's font and pen. With
// DT_CALCRECT it only measures, moving Rect's right and bottom edges.
// DT_NOPREFIX always applies: "&" is drawn as it is.
void CanvasDrawText(QPainter& painter, const QString& text, QRect& rect, unsigned flags);

// A single-line label whose caption does not fit its width ends with "…"
// (its text stays whole). Labels that wrap, or hold several lines, are
// left as they are.
void SetLabelEndEllipsis(QLabel* label);
// A single-line label that shows an amount keeps its start: a caption wider
// than the label is drawn as DrawFittedLine draws it (the label's font made
// smaller, down to minPoints, then ended with "…"); its text stays whole.
void SetLabelFitted(QLabel* label, int minPoints);
// The same for the cells of one column of a list or table whose items the
// view draws itself (the column's delegate draws each cell's text fitted).
void SetItemViewColumnFitted(QAbstractItemView* view, int column, int minPoints);
// What such a label shows: the caption, or its elided (or fitted) form.
QString LabelShownText(const QLabel* label);

// A label's text colour.
void SetLabelColor(QLabel* label, TColor color);
TColor LabelColor(const QLabel* label);
// A label in the toolkit's face, "&" shown as typed.
QLabel* NewScreenLabel(QWidget* parent, int pointSize, bool bold, TColor color, const char* name = nullptr);

// The label shows its caption as plain text, "&" and "<" literally.
void DisableLabelAccelChar(QLabel* label);
// The same for the object, when it is a label, and every label below it.
void DisableAccelCharsRecursive(QObject* root);

}  // namespace varnel
