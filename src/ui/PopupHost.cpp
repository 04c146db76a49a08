/*
 * Runs an existing form as the content of a modal popup with its own frame, title bar, close
 * button and drop shadow. Execute builds the chrome, takes the form in as a child, runs the host's
 * modal loop and hands the form back as a hidden top-level window with the result set on it.
 * During the loop the form's hide, resize and modal result changes all lead to ScheduleWatch, and
 * WatchContent then decides whether the host closes, stays or is laid out again. The shadow
 * follows its target through an event filter. Separate helpers drag a popup by a control and drop
 * queued input.
 */
#include "ui/PopupHost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "i18n/UiText.h"
#include "ui/AppTheme.h"
#include "ui/DisplayMode.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

// Scales a 96 dpi length, rounding to nearest: 4 at 110 dpi is 488 / 96, which gives 5.
int S(int v, int dpi) { return (v * dpi + 48) / 96; }

QRect ScreenRectOf(const QWidget* w) {
  if (w->isWindow()) return w->frameGeometry();
  return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

}  // namespace

// ---- shadow ----

int TAppPopupShadow::BlurRadius(int ppi) { return std::max(1, S(16, std::max(ppi, 96))); }
int TAppPopupShadow::Offset(int ppi) { return S(4, std::max(ppi, 96)); }

// The rectangle has the same size as the BuildShadowImage result, the popup grown by r on each
// side, and lies d lower. At 96 ppi (r 16, d 4) a popup at (100, 100, 300, 200) gives (84, 88,
// 316, 220).
TRect TAppPopupShadow::ShadowRect(const TRect& t, int ppi) {
  const int r = BlurRadius(ppi), d = Offset(ppi);
  return TRect{t.Left - r, t.Top + d - r, t.Right + r, t.Bottom + r + d};
}

QImage TAppPopupShadow::BuildShadowImage(int width, int height, int ppi) {
  const int w = std::max(width, 1), h = std::max(height, 1);
  const int r = BlurRadius(ppi), d = Offset(ppi);
  QImage img(w + 2 * r, h + 2 * r, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  std::vector<int> ramp(static_cast<size_t>(r) + 1);
  for (int i = 0; i <= r; ++i) {
    // The alpha falls with the square of the distance: for r 16 it is 128 at the popup's edge, 32
    // at 8 pixels and 0 at 16.
    const double f = 1.0 - static_cast<double>(i) / r;
    ramp[static_cast<size_t>(i)] = static_cast<int>(std::lround(f * f * 128.0));
  }
  for (int y = 0; y < img.height(); ++y) {
    // The distance in rows from the popup's rectangle within the image: 0 beside it, 1 in the row
    // just above or below, r in the outermost rows, where the alpha is 0.
    const int dy = y < r ? r - y : (y < r + h ? 0 : y - (r + h) + 1);
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int dx = x < r ? r - x : (x < r + w ? 0 : x - (r + w) + 1);
      int alpha;
      if (dx == 0 && dy == 0) {
        // The popup sits d rows higher than the image's inner rectangle, so the last d inner rows
        // show below it and need the full alpha; the rest stays transparent.
        if (y < r + h - d) continue;  // the window covers it
        alpha = ramp[0];
      } else if (dx == 0) {
        alpha = ramp[static_cast<size_t>(std::min(dy, r))];
      } else if (dy == 0) {
        alpha = ramp[static_cast<size_t>(std::min(dx, r))];
      } else {
        // Corners use the straight-line distance so that they come out round: 8 across and 8 down
        // is about 11.3 pixels, which for r 16 gives alpha 11.
        const double t = 1.0 - std::sqrt(static_cast<double>(dx * dx + dy * dy)) / r;
        alpha = t > 0 ? static_cast<int>(std::lround(t * t * 128.0)) : 0;
      }
      // Black with this alpha; the colour channels stay 0, which is a valid premultiplied pixel at
      // any alpha.
      if (alpha > 0) line[x] = static_cast<QRgb>(alpha) << 24;
    }
  }
  return img;
}

// The shadow has no QObject parent, so whoever creates it deletes it. The overlay's paint callback
// reads FImage and FImageAt through this, which is why the destructor drops the overlay before the
// image.
TAppPopupShadow::TAppPopupShadow(QWidget* target, QWidget* parentWindow, const TRect& clipRect, int pixelsPerInch)
    : QObject(nullptr), FTarget(target), FClipRect(clipRect), FPixelsPerInch(std::max(pixelsPerInch, 96)) {
  FOverlay = std::make_unique<TAppOverlay>(
      [this](QPainter& p) {
        if (!FImage.isNull()) p.drawImage(FImageAt, FImage);
      },
      target, parentWindow ? parentWindow->window() : nullptr);
  if (FOverlay && FTarget) {
    FTarget->installEventFilter(this);
    FHooked = true;
    UpdateShadow();
  }
}

TAppPopupShadow::~TAppPopupShadow() {
  if (FHooked && FTarget) FTarget->removeEventFilter(this);
  FOverlay.reset();
  FImage = QImage();
}

bool TAppPopupShadow::IsShown() const { return FOverlay && FOverlay->IsShown(); }

QRect TAppPopupShadow::ShownGeometry() const { return FOverlay ? FOverlay->Rect() : QRect(); }

void TAppPopupShadow::Hide() {
  if (FOverlay) FOverlay->Hide();
}

void TAppPopupShadow::RenderShadow() {
  FImage = QImage();
  FRenderedWidth = FTarget->width();
  FRenderedHeight = FTarget->height();
  FRendering = true;
  FImage = BuildShadowImage(FRenderedWidth, FRenderedHeight, FPixelsPerInch);
  FRendering = false;
  ++FRenderCount;
}

void TAppPopupShadow::UpdateShadow() {
  if (!FOverlay || !FTarget) return;
  const TRect rt = ToTRect(ScreenRectOf(FTarget));
  const TRect& c = FClipRect;
  // A target that covers the whole clip rectangle leaves no room for a shadow.
  if (c.Left >= rt.Left && c.Top >= rt.Top && rt.Right >= c.Right && rt.Bottom >= c.Bottom) {
    Hide();
    return;
  }
  // A move reuses the image; only a new size or a missing image renders again. After a failed
  // render FImage is null and FRendering is false, so the next update tries once more.
  if (FTarget->width() != FRenderedWidth || FTarget->height() != FRenderedHeight || (FImage.isNull() && !FRendering)) {
    try {
      RenderShadow();
    } catch (...) {
      FImage = QImage();
      FRendering = false;
    }
  }
  const TRect rs = ShadowRect(rt, FPixelsPerInch);
  const TRect v = IntersectRects(rs, c);
  if (FImage.isNull() || v.IsEmpty()) {
    Hide();
    return;
  }
  // A hidden target gets no overlay yet; its Show event brings control back here.
  if (!FTarget->isVisible()) return;
  // The image keeps its unclipped corner while the overlay gets the clipped rectangle. If the clip
  // starts at x 0 and the shadow at -11, the overlay starts at 0 and the image's first 11 columns
  // fall outside it.
  FImageAt = QPoint(rs.Left, rs.Top);
  FOverlay->ShowAt(ToQRect(v));
}

bool TAppPopupShadow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FTarget.data()) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
        UpdateShadow();
        break;
      case QEvent::Hide:
        Hide();
        break;
      default:
        break;
    }
  }
  return false;
}

// ---- dragger ----

TAppPopupDragger::TAppPopupDragger(QWidget* target, QObject* owner) : QObject(owner), FTarget(target) {}

void TAppPopupDragger::Attach(QWidget* control) {
  if (control) control->installEventFilter(this);
}

bool TAppPopupDragger::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton || !FTarget) return false;
      FDragging = true;
      FStartCursor = e->globalPosition().toPoint();
      FStartPos = FTarget->pos();
      return true;
    }
    case QEvent::MouseMove: {
      if (!FDragging) return false;
      auto* e = static_cast<QMouseEvent*>(event);
      // The button was let go without a release arriving here, so the drag ends instead of the
      // popup following a free cursor.
      if (!(e->buttons() & Qt::LeftButton)) {
        FDragging = false;
        return true;
      }
      // Measured from the press in global coordinates, because the control moves along with the
      // window. Start position (200, 100) and cursor (250, 110): a cursor at (260, 130) puts the
      // window at (210, 120).
      if (FTarget) FTarget->move(FStartPos + (e->globalPosition().toPoint() - FStartCursor));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) return false;
      const bool was = FDragging;
      FDragging = false;
      return was;
    }
    default:
      return false;
  }
}

void AttachPopupDragger(QWidget* form, QWidget* control) {
  if (!form || !control) return;
  TAppPopupDragger* dragger = nullptr;
  for (QObject* o : form->children())
    if ((dragger = dynamic_cast<TAppPopupDragger*>(o))) break;
  // One dragger serves all controls of a form; as the form's child it is destroyed with it.
  if (!dragger) dragger = new TAppPopupDragger(form, form);
  dragger->Attach(control);
}

// ---- host ----

namespace {

struct TChrome {
  TColor TitleBar, TitleText, Separator;
};

const TChrome& ChromeByTheme() {
  static const TChrome classic{0xFFFFFF, 0x1F2937, 0xCBD5E1};
  static const TChrome scoreboard{0x363CB0, 0xFFFFFF, 0x5A60CA};
  static const TChrome storybook{0xEDE6D8, 0x1C1714, 0x97897B};
  return ByTheme(classic, scoreboard, storybook);
}

}  // namespace

TAppPopupHostForm::TAppPopupHostForm() : TAppForm(nullptr) {}

TAppPopupHostForm::~TAppPopupHostForm() {
  delete FShadow;
  FShadow = nullptr;
}

const TPopupSheet& PopupSheet() {
  static const TPopupSheet classic{0xCBD5E1, 1};
  static const TPopupSheet scoreboard{0x5A60CA, 1};
  static const TPopupSheet storybook{0x2E2620, 2};
  return ByTheme(classic, scoreboard, storybook);
}

// The caller owns the result, and null means that the popup goes without a shadow. The clip
// rectangle is taken once, here: the work area of the main form's monitor while that form is
// visible, otherwise of the primary one.
TAppPopupShadow* NewPopupShadow(QWidget* popup, int pixelsPerInch) {
  QWidget* main = ApplicationMainForm();
  QWidget* parentWindow = nullptr;
  TRect clip;
  TMonitorInfo m;
  if (main && main->isVisible()) {
    parentWindow = main;
    clip = MonitorOf(main, m) ? m.WorkArea : MonitorWorkArea(nullptr);
  } else {
    clip = GetPrimaryMonitor(m) ? m.WorkArea : MonitorWorkArea(nullptr);
  }
  try {
    return new TAppPopupShadow(popup, parentWindow, clip, pixelsPerInch);
  } catch (...) {
    return nullptr;
  }
}

void TAppPopupHostForm::BuildChrome() {
  const TChrome& chrome = ChromeByTheme();
  FBorderWidth = PopupSheet().Border;
  SetColor(PopupSheet().Frame);

  FHeader = new TAppPanel(this);
  FHeader->SetColor(chrome.TitleBar);
  FHeader->SetParentBackground(false);
  auto* separator = new TAppPanel(FHeader);
  separator->SetColor(chrome.Separator);
  separator->resize(10, 1);
  SetAlign(separator, TAlign::Bottom);

  FTitle = new QLabel(FHeader);
  DisableLabelAccelChar(FTitle);
  SetLabelEndEllipsis(FTitle);
  FTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FTitle->setFont(MakeUiFont(13, true));
  QPalette pal = FTitle->palette();
  pal.setColor(QPalette::WindowText, ToQColor(chrome.TitleText));
  FTitle->setPalette(pal);
  FTitle->setAutoFillBackground(false);

  FCloseButton = new TAppTileButton(FHeader);
  FCloseButton->SetCaption(QString());
  FCloseButton->SetHint(ToQ(UiText("닫기", "Close")));
  FCloseButton->SetImages(UiAssets().DarkIcons);
  FCloseButton->SetImageIndex(kIconClose);
  FCloseButton->SetIconSpacing(0);
  FCloseButton->SetCornerRadius(16);
  FCloseButton->setCursor(Qt::PointingHandCursor);
  ApplyThemedStyle(FCloseButton, ApplyScoreboardPrimaryStyle, ApplyStorybookNormalStyle, kClassicNormalButton);
  FCloseButton->OnClick = [this](TAppBaseButton*) { CloseContent(); };

  FDragger = new TAppPopupDragger(this, this);
  FDragger->Attach(FHeader);
  // The title label covers part of the header and receives the presses there, so it needs the
  // dragger too.
  FDragger->Attach(FTitle);
}

// Takes the content's size and fits the host around it, so FBorderWidth has to be set before.
// Content of 400 x 300 with a border of 2 gives a host of 404 x 352 and puts the content at (2,
// 50). The size is remembered so that WatchContent can tell a resize by the form from the one made
// here.
void TAppPopupHostForm::LayoutChrome(int w, int h) {
  const int b = FBorderWidth;
  FContentWidth = w;
  FContentHeight = h;
  resize(w + 2 * b, h + 2 * b + 48);
  if (FHeader) SetControlBounds(FHeader, b, b, w, 48);
  if (FTitle) SetControlBounds(FTitle, 20, 0, std::max(0, w - 72), 47);
  if (FCloseButton) SetControlBounds(FCloseButton, w - 44, 7, 32, 32);
  if (FContent && FContent->parentWidget() == this) FContent->setGeometry(b, b + 48, w, h);
}

// Only buttons whose base colour is one of the two tested are changed; others keep their own
// colours. In the storybook theme the new base colours match neither test, so a second call
// changes nothing.
void RestyleForPopupTheme(TAppBaseButton* b) {
  if (!b || !IsStyledTheme()) return;
  const TColor base = b->BaseColor();
  if (base != 0x3B82F6 && base != 0xFFFFFF) return;
  if (IsStorybookTheme()) {
    if (base == 0x3B82F6) {
      b->SetBaseColor(0x7FCC8B);
      b->SetHoverColor(0x6DBE7A);
      b->SetPressedColor(0x5BAE69);
    } else {
      b->SetBaseColor(0xFFFDF8);
      b->SetHoverColor(0xE2D9C8);
      b->SetPressedColor(0xEDE6D8);
    }
    b->SetBorderColor(0x2E2620);
    b->SetTextColor(0x1C1714);
    b->SetStrokeWidth(2);
  } else if (base == 0x3B82F6) {
    b->SetBaseColor(0xFFFFFF);
    b->SetHoverColor(0xE6E8FA);
    b->SetPressedColor(0xCDD0F2);
    b->SetBorderColor(0xFFFFFF);
    b->SetTextColor(0x23287F);
  }
  b->update();
}

void TAppPopupHostForm::RestyleHostedButtons() {
  if (!IsStyledTheme() || !FContent) return;
  for (TAppBaseButton* b : FContent->findChildren<TAppBaseButton*>()) RestyleForPopupTheme(b);
}

// A form that refuses to close stays visible, and the host stays open with it. FContent is tested
// again after close in case closing destroyed the form.
void TAppPopupHostForm::CloseContent() {
  if (!FContent) return;
  FContent->close();
  if (FContent && FContent->isHidden() && ModalResult() == mrNone) SetModalResult(mrCancel);
}

// The zero timer lets the handler that caused the change finish first, and several changes before
// it fires lead to one check. The flag is cleared before WatchContent runs, so changes made there
// can schedule another pass.
void TAppPopupHostForm::ScheduleWatch() {
  if (FWatchPending) return;
  FWatchPending = true;
  QTimer::singleShot(0, this, [this] {
    FWatchPending = false;
    WatchContent();
  });
}

void TAppPopupHostForm::WatchContent() {
  if (ModalResult() != mrNone || !FContent || !InModalLoop()) return;
  const int m = FContent->ModalResult();
  if (m != mrNone) {
    try {
      if (FContent->CloseQuery()) {
        FContent->DoClose();
        SetModalResult(m);
      } else {
        // The form refused to close: its result is cleared so that the popup goes on and a later
        // choice is noticed again.
        FContent->SetModalResult(mrNone);
      }
    } catch (const std::exception& e) {
      HandleApplicationException(e, "PopupHost.Close " + (FContent ? FContent->objectName().toStdString() : std::string()));
      if (FContent) FContent->SetModalResult(mrNone);
    }
    return;
  }
  if (!FContent->isHidden()) {
    if (FContent->width() != FContentWidth || FContent->height() != FContentHeight)
      LayoutChrome(FContent->width(), FContent->height());
    return;
  }
  // The form was hidden without giving a result, which counts as cancel.
  SetModalResult(mrCancel);
}

bool TAppPopupHostForm::eventFilter(QObject* watched, QEvent* event) {
  if (FContent && watched == FContent.data()) {
    switch (event->type()) {
      case QEvent::Hide:
      case QEvent::Resize:
        ScheduleWatch();
        break;
      default:
        break;
    }
    return false;
  }
  return TAppForm::eventFilter(watched, event);
}

void TAppPopupHostForm::CreateShadow() {
  if (!FShadow) FShadow = NewPopupShadow(this, PixelsPerInch());
}

int TAppPopupHostForm::Execute(TAppForm* content) {
  if (!content) return mrCancel;
  FContent = content;
  SetBorderless(true);
  SetPosition(TFormPosition::MainFormCenter);
  SetCaption(content->Caption());
  BuildChrome();
  FTitle->setText(content->Caption());

  // A result left from an earlier run would make the first WatchContent close the popup.
  content->SetModalResult(mrNone);
  // The flags are read before setParent replaces them, because they are needed to make the form a
  // top-level window again.
  FContentFlags = content->windowFlags();
  const QSize size = content->size();
  content->setParent(this, Qt::Widget);
  SetAlign(content, TAlign::None);
  LayoutChrome(size.width(), size.height());
  RestyleHostedButtons();

  SetDefaultControl(content->DefaultControl());
  SetCancelControl(content->CancelControl());
  SetKeyPreview(content->KeyPreview());
  SetPreviewExclusion(content);
  // The hosted form's key handlers, as they stand when a key comes.
  QPointer<TAppForm> inner(content);
  // The host is the window that gets the keys, so it passes them on. Only a handler already set at
  // this point is hooked up; one added to an empty slot later is not forwarded.
  if (content->OnKeyDown)
    OnKeyDown = [inner](TAppForm*, int& key, Qt::KeyboardModifiers mods) {
      if (inner && inner->OnKeyDown) inner->OnKeyDown(inner, key, mods);
    };
  if (content->OnKeyPress)
    OnKeyPress = [inner](TAppForm*, QChar& key) {
      if (inner && inner->OnKeyPress) inner->OnKeyPress(inner, key);
    };
  if (content->OnKeyUp)
    OnKeyUp = [inner](TAppForm*, int& key, Qt::KeyboardModifiers mods) {
      if (inner && inner->OnKeyUp) inner->OnKeyUp(inner, key, mods);
    };

  // Changing the parent hides a widget, so the form has to be shown explicitly.
  content->show();
  if (QWidget* active = content->ActiveControl()) SetActiveControl(active);
  content->installEventFilter(this);
  QMetaObject::Connection watch =
      connect(content, &TAppForm::ModalResultChanged, this, [this](int) { ScheduleWatch(); });
  OnShow = [this](TAppForm*) { CreateShadow(); };

  int hostResult = mrNone;
  try {
    hostResult = ShowModal();
  } catch (...) {
    // The same steps as after a normal end, so that the caller gets the form back detached even
    // when the loop throws.
    delete FShadow;
    FShadow = nullptr;
    disconnect(watch);
    if (FContent) {
      FContent->removeEventFilter(this);
      FContent->hide();
      FContent->setParent(nullptr, FContentFlags);
    }
    throw;
  }
  delete FShadow;
  FShadow = nullptr;
  disconnect(watch);
  // The form was destroyed during the loop, so only the host's own result is left.
  if (!FContent) return hostResult == mrNone ? mrCancel : hostResult;
  // The filter goes first, or the hide below would schedule another watch.
  FContent->removeEventFilter(this);
  FContent->hide();
  // Without this the form would still be the host's child and be deleted along with it when
  // ShowInPopupHost returns.
  FContent->setParent(nullptr, FContentFlags);

  int result = ModalResult();
  if (result == mrNone) result = FContent->ModalResult();
  // A cancel from the close button or from hiding gives way to a result the form set itself while
  // closing.
  if (result == mrCancel && FContent->ModalResult() != mrNone) result = FContent->ModalResult();
  if (result == mrNone) result = mrCancel;
  FContent->SetModalResult(result);
  return result;
}

int ShowInPopupHost(TAppForm* form) {
  TAppPopupHostForm host;
  return host.Execute(form);
}

// ---- input flush ----

namespace {

// Bit 1 of the mask drops mouse, wheel, touch and tablet events, bit 2 drops keys. FPressed
// remembers which presses were dropped, so that a release goes through when its press reached a
// control, which would otherwise stay pressed.
class TInputFlushFilter : public QObject {
 public:
  explicit TInputFlushFilter(unsigned mask) : FMask(mask) {}
  int Dropped = 0;

  bool eventFilter(QObject*, QEvent* e) override {
    const bool mouse = (FMask & 1u) != 0, keys = (FMask & 2u) != 0;
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        if (!mouse) return false;
        FPressed.insert(static_cast<QMouseEvent*>(e)->button());
        return Drop();
      case QEvent::MouseButtonRelease: {
        if (!mouse) return false;
        auto button = static_cast<QMouseEvent*>(e)->button();
        if (FPressed.count(button) == 0) return false;  // its press came before: let the control see it
        return Drop();
      }
      case QEvent::TouchBegin:
        if (!mouse) return false;
        // Touches have no mouse button, so this value marks a dropped touch start in the same set.
        FPressed.insert(Qt::ExtraButton24);
        return Drop();
      case QEvent::TouchEnd:
        if (!mouse) return false;
        if (FPressed.count(Qt::ExtraButton24) == 0) return false;
        return Drop();
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::TouchUpdate:
      case QEvent::TouchCancel:
      case QEvent::TabletPress:
      case QEvent::TabletMove:
      case QEvent::TabletRelease:
        return mouse ? Drop() : false;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return keys ? Drop() : false;
      default:
        return false;
    }
  }

 private:
  bool Drop() {
    ++Dropped;
    return true;
  }
  unsigned FMask;
  std::set<Qt::MouseButton> FPressed;
};

}  // namespace

// Returns how many events were dropped; a mask with neither bit returns 0 without running any
// events. Other queued events, such as timers and paints, are handled inside this call, so their
// handlers run before it returns. Excluding user input from processEvents would only leave it
// queued for later.
int FlushPendingInput(unsigned mask) {
  if ((mask & 3u) == 0 || !qApp) return 0;
  TInputFlushFilter filter(mask);
  qApp->installEventFilter(&filter);
  // Deliver what is queued now; the filter drops the input among it.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents();
  qApp->removeEventFilter(&filter);
  return filter.Dropped;
}

}  // namespace varnel
