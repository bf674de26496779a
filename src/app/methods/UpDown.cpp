#include "methods/UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

TUpDown::TUpDown(QWidget* Parent) : QWidget(Parent), FUp(new QToolButton(this)), FDown(new QToolButton(this))
{
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const struct {
    QToolButton* Button;
    Qt::ArrowType Arrow;
    const char* Name;
    int Steps;
  } arrows[] = {{FUp, Qt::UpArrow, "btnUp", 1}, {FDown, Qt::DownArrow, "btnDown", -1}};
  for (const auto& a : arrows) {
    a.Button->setObjectName(a.Name);
    a.Button->setArrowType(a.Arrow);
    a.Button->setAutoRaise(true);
    a.Button->setAutoRepeat(true);
    a.Button->setFocusPolicy(Qt::NoFocus);
    a.Button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    a.Button->setFixedWidth(16);
    layout->addWidget(a.Button);
    connect(a.Button, &QToolButton::clicked, this, [this, steps = a.Steps] { StepBy(steps); });
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void TUpDown::SetRange(int Min, int Max)
{
  FMin = Min;
  FMax = std::max(Min, Max);
}

void TUpDown::SetBuddy(QLineEdit* Edit)
{
  if (FBuddy) FBuddy->removeEventFilter(this);
  FBuddy = Edit;
  if (FBuddy) FBuddy->installEventFilter(this);
}

void TUpDown::StepBy(int Steps)
{
  if (!FBuddy) return;
  bool ok = false;
  const qlonglong current = FBuddy->text().trimmed().toLongLong(&ok, 10);
  // 64 bits, so a number far out of the range cannot overflow on its way back into it.
  const qlonglong next = ok ? std::clamp<qlonglong>(current + Steps, FMin, FMax) : FMin;
  const QString text = QString::number(next);
  if (text != FBuddy->text()) FBuddy->setText(text);
}

bool TUpDown::eventFilter(QObject* Watched, QEvent* Event)
{
  // The type first: the box sends events while it is being destroyed, when comparing it as a
  // line edit is no longer defined.
  if (Event->type() == QEvent::KeyPress && Watched == FBuddy && isEnabled()) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      StepBy(key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}
