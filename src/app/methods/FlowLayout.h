#pragma once
#include <QLayout>
#include <QList>

// Lays its widgets out left to right and starts a new row where the width ends, so a row of
// buttons in a narrow panel wraps instead of squeezing its captions. Items added with
// Qt::AlignRight stand at the right edge of their row; the items of a row share its middle.
class TFlowLayout : public QLayout {
public:
  explicit TFlowLayout(QWidget* Parent = nullptr, int Spacing = 2);
  ~TFlowLayout() override;

  // Makes the row of widgets in Row's box layout wrap: they move, in order and with the row's
  // spacing and margins, into a flow layout; those after a stretch stand at the right edge.
  static TFlowLayout* WrapRow(QWidget* Row);

  void addItem(QLayoutItem* Item) override;
  int count() const override { return static_cast<int>(FItems.size()); }
  QLayoutItem* itemAt(int Index) const override;
  QLayoutItem* takeAt(int Index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int Width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& Rect) override;

private:
  // Places the items in Rect (only measures unless Apply) and returns the height used.
  int DoLayout(const QRect& Rect, bool Apply) const;

  QList<QLayoutItem*> FItems;
  int FSpacing;
};
