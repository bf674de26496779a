#pragma once
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QToolButton;

// Up and down arrows beside a line edit: they step the whole number in the box within their
// range, as the arrow keys in the box do. The box still takes any text (tags, search texts);
// a step from a text that is no number starts at the lower end. A step writes the box once,
// so its owner sees one change, and none when the number is already at the end of the range.
class TUpDown : public QWidget {
  Q_OBJECT
public:
  explicit TUpDown(QWidget* Parent = nullptr);

  void SetRange(int Min, int Max);
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  // The box the arrows step; its Up and Down keys step it too.
  void SetBuddy(QLineEdit* Edit);
  QLineEdit* Buddy() const { return FBuddy; }
  void StepBy(int Steps);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QToolButton* FUp;
  QToolButton* FDown;
  QPointer<QLineEdit> FBuddy;
  int FMin = 0;
  int FMax = 100;
};
