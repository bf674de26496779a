/*
 * Draws and drives the header strip of one method in the stack: a title panel and a button panel
 * painted by hand through event filters, plus image buttons that switch the method on or off or
 * ask for its removal. SetMethod, SetIndex and SetExpanded store state and then call UpdateTitle
 * or repaint. UpdateTitle rebuilds the cached title text and the switch image from the bound
 * method. Beyond the active flag, clicks are not acted on here: they leave as OnTitleClick,
 * OnDelete and OnChange signals that carry this header. StateColors picks the palette from the
 * active flag, the expanded flag and dark mode, and both paint routines share PaintBackground.
 */
#include "methods/MethodHeaderFrameU.h"
#include "ui_MethodHeaderFrameU.h"

#include "GuiHelper.h"
#include "engine/methods/BatchMethod.h"

#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The switch and delete images: a checked box, an empty box and a cross.
enum class TGlyph { Checked, Unchecked, Cross };

// Paints one 32 by 32 glyph on a transparent pixmap. The cross is two round-capped diagonals. The
// boxes are a rounded square with a white fill, and Checked adds an unfilled tick path over it.
QIcon GlyphIcon(TGlyph Glyph)
{
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  if (Glyph == TGlyph::Cross) {
    p.setPen(QPen(QColor(0xB0, 0x20, 0x20), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(8, 8, 24, 24);
    p.drawLine(24, 8, 8, 24);
  } else {
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5, 5, 22, 22), 3, 3);
    if (Glyph == TGlyph::Checked) {
      p.setPen(QPen(QColor(0x20, 0x70, 0x20), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPainterPath tick;
      tick.moveTo(10, 16);
      tick.lineTo(14, 21);
      tick.lineTo(22, 10);
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
    }
  }
  return QIcon(pixmap);
}

} // namespace

TMethodHeaderFrame::TMethodHeaderFrame(QWidget* Parent)
  : QWidget(Parent), ui(std::make_unique<Ui::TMethodHeaderFrame>())
{
  ui->setupUi(this);
  // Drawn once for every header: a stack of many methods would draw them hundreds of times.
  // Never freed, so no image outlives the application object at exit.
  static const QIcon* const glyphs =
    new QIcon[3]{GlyphIcon(TGlyph::Checked), GlyphIcon(TGlyph::Unchecked), GlyphIcon(TGlyph::Cross)};
  // The icons are indexed in the order they were built: checked, unchecked, cross.
  ui->btnChecked->setIcon(glyphs[0]);
  ui->btnUnchecked->setIcon(glyphs[1]);
  ui->btnDelete->setIcon(glyphs[2]);
  // Paint and mouse events of these two panels are routed to eventFilter below.
  ui->pnlTitle->installEventFilter(this);
  ui->pnlButtons->installEventFilter(this);
  connect(ui->btnChecked, &QToolButton::clicked, this, &TMethodHeaderFrame::btnCheckedClick);
  connect(ui->btnUnchecked, &QToolButton::clicked, this, &TMethodHeaderFrame::btnUncheckedClick);
  connect(ui->btnDelete, &QToolButton::clicked, this, &TMethodHeaderFrame::btnDeleteClick);
}

TMethodHeaderFrame::~TMethodHeaderFrame() = default;

void TMethodHeaderFrame::SetMethod(TBatchMethod* Method)
{
  FMethod = Method;
  UpdateTitle();
}

void TMethodHeaderFrame::SetIndex(int32_t Index)
{
  FIndex = Index;
  UpdateTitle();
}

void TMethodHeaderFrame::SetExpanded(bool Flag)
{
  FExpanded = Flag;
  ui->pnlTitle->update();
}

void TMethodHeaderFrame::UpdateTitle()
{
  // With no method bound nothing is read, so the previous title and switch image stay as they
  // were.
  if (!FMethod) return;
  // Both switch images sit on the same spot and only one is shown, so the button itself shows the
  // method's active state.
  ui->btnUnchecked->move(ui->btnChecked->pos());
  ui->btnChecked->setVisible(FMethod->Active);
  ui->btnUnchecked->setVisible(!FMethod->Active);
  // FIndex is zero-based. For example, index 2 of a method with no description gives "3: "
  // followed by the display name, and a description adds a second ": " part.
  FTitle = QString::number(FIndex + 1) + ": " + QString::fromStdString(FMethod->GetDisplayName());
  const QString description = QString::fromStdString(FMethod->Description);
  if (!description.isEmpty()) FTitle += ": " + description;
  ui->pnlTitle->setToolTip(description);
  ui->pnlTitle->update();
  ui->pnlButtons->update();
}

void TMethodHeaderFrame::ControlChanged()
{
  UpdateTitle();
  emit OnChange(this);
}

void TMethodHeaderFrame::pnlTitleClick()
{
  emit OnTitleClick(this);
}

void TMethodHeaderFrame::btnDeleteClick()
{
  emit OnDelete(this);
}

void TMethodHeaderFrame::btnCheckedClick()
{
  if (!FMethod) return;
  // The visible checked image stands for an active method, so clicking it deactivates the method.
  // The client panel is repainted because its colours depend on the flag, and ControlChanged swaps
  // the image and reports the change.
  FMethod->Active = false;
  ui->pnlClient->update();
  ControlChanged();
}

void TMethodHeaderFrame::btnUncheckedClick()
{
  if (!FMethod) return;
  FMethod->Active = true;
  ui->pnlClient->update();
  ControlChanged();
}

TMethodHeaderFrame::TStateColors TMethodHeaderFrame::StateColors() const
{
  // Dark mode takes darker shades of the same three states, under light text.
  if (TAppGuiHelper::IsDarkMode) {
    // Inactive wins over the expanded state, and collapsed over expanded. Each triple is border,
    // top and bottom of the gradient.
    if (FMethod && !FMethod->Active) return {QColor(0x6E, 0x6E, 0x6E), QColor(0x4A, 0x3C, 0x3C), QColor(0x3A, 0x2E, 0x2E)};
    if (!FExpanded) return {QColor(0x6A, 0x65, 0x90), QColor(0x40, 0x3C, 0x54), QColor(0x32, 0x2F, 0x44)};
    return {QColor(0x4A, 0x86, 0xD8), QColor(0x2A, 0x52, 0x80), QColor(0x1E, 0x3C, 0x62)};
  }
  if (FMethod && !FMethod->Active) return {QColor(0xAD, 0xAD, 0xAD), QColor(0xF2, 0xE2, 0xE2), QColor(0xEF, 0xC3, 0xC3)};
  if (!FExpanded) return {QColor(0xA1, 0x9C, 0xC4), QColor(0xF2, 0xEC, 0xF4), QColor(0xCB, 0xC8, 0xE7)};
  return {QColor(0x3C, 0x78, 0xCA), QColor(0xCB, 0xEC, 0xFF), QColor(0x8B, 0xB1, 0xE4)};
}

void TMethodHeaderFrame::PaintBackground(QWidget* Panel, QPainter& Canvas) const
{
  const TStateColors colors = StateColors();
  Canvas.setPen(Qt::NoPen);
  // The panel's window colour fills first. The gradient then covers only the client panel's size,
  // measured from the panel's origin, and the pen is left at the border colour for the caller.
  Canvas.fillRect(Panel->rect(), Panel->palette().brush(QPalette::Window));
  const QSize client = ui->pnlClient->size();
  QLinearGradient gradient(0, 0, 0, client.height());
  gradient.setColorAt(0, colors.Top);
  gradient.setColorAt(1, colors.Bottom);
  Canvas.fillRect(QRect(QPoint(0, 0), client), gradient);
  Canvas.setPen(colors.Border);
}

void TMethodHeaderFrame::pnlTitlePaint()
{
  QPainter canvas(ui->pnlTitle);
  PaintBackground(ui->pnlTitle, canvas);
  // The border pen left by PaintBackground is kept because the text needs its own pen, and it is
  // restored for the edge lines.
  const QPen border = canvas.pen();
  QFont font = canvas.font();
  font.setItalic(FMethod && FMethod->Condition.GetActive());
  canvas.setFont(font);
  canvas.setPen(TAppGuiHelper::IsDarkMode ? QColor(0xEE, 0xEE, 0xEE) : QColor(Qt::black));
  const QFontMetrics metrics(font);
  // Centres the text line vertically: for a 24 pixel panel and a 16 pixel line with ascent 12, y
  // is 4 and the baseline is 16.
  const int y = (ui->pnlTitle->height() - metrics.height()) / 2;
  const int baseline = y + metrics.ascent();
  canvas.drawText(18, baseline, FTitle);
  if (FExpanded) canvas.drawText(7, baseline, "-");
  else canvas.drawText(6, baseline, "+");
  canvas.setPen(border);
  const QSize client = ui->pnlClient->size();
  // Only the left and top edges are drawn here; the button panel draws the top and right ones.
  canvas.drawLine(0, 0, 0, client.height());
  canvas.drawLine(0, 0, client.width(), 0);
}

void TMethodHeaderFrame::pnlButtonsPaint()
{
  QPainter canvas(ui->pnlButtons);
  PaintBackground(ui->pnlButtons, canvas);
  const QSize client = ui->pnlClient->size();
  canvas.drawLine(0, 0, client.width(), 0);
  const int w = ui->pnlButtons->width() - 1;
  canvas.drawLine(w, 0, w, client.height());
}

void TMethodHeaderFrame::changeEvent(QEvent* Event)
{
  // The kind's name is translated.
  if (Event->type() == QEvent::LanguageChange) UpdateTitle();
  QWidget::changeEvent(Event);
}

bool TMethodHeaderFrame::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == ui->pnlTitle) {
    if (Event->type() == QEvent::Paint) {
      pnlTitlePaint();
      // Returning true stops the panel's own painting, so only this drawing is seen.
      return true;
    }
    if (Event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(Event);
      // A release counts as a click only with the left button and inside the panel, so a press
      // dragged off the title does nothing.
      if (mouse->button() == Qt::LeftButton && ui->pnlTitle->rect().contains(mouse->position().toPoint())) {
        pnlTitleClick();
        return true;
      }
    }
  } else if (Watched == ui->pnlButtons && Event->type() == QEvent::Paint) {
    pnlButtonsPaint();
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}
