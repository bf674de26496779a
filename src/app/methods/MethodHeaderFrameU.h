#pragma once
#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

class QPainter;
class TBatchMethod;
namespace Ui {
class TMethodHeaderFrame;
}

// The header of one method of the stack: number, name and description, the active switch
// and the delete button. Clicking the title expands or collapses the method's settings.
class TMethodHeaderFrame : public QWidget {
  Q_OBJECT
public:
  explicit TMethodHeaderFrame(QWidget* Parent = nullptr);
  ~TMethodHeaderFrame() override;

  // The method is not owned. Null unbinds a header that is being released.
  void SetMethod(TBatchMethod* Method);
  void SetIndex(int32_t Index);
  void SetExpanded(bool Flag);
  // Re-reads the method: the visible switch image, the title and its hint.
  void UpdateTitle();

  TBatchMethod* GetMethod() const { return FMethod; }
  int32_t GetIndex() const { return FIndex; }
  bool IsExpanded() const { return FExpanded; }
  const QString& Title() const { return FTitle; }

  // The colours the header is painted with in the method's current state.
  struct TStateColors {
    QColor Border, Top, Bottom;
  };
  TStateColors StateColors() const;

  std::unique_ptr<Ui::TMethodHeaderFrame> ui;

public slots:
  void ControlChanged();

signals:
  void OnTitleClick(TMethodHeaderFrame* Sender);
  void OnDelete(TMethodHeaderFrame* Sender);
  void OnChange(TMethodHeaderFrame* Sender);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void changeEvent(QEvent* Event) override;

private:
  void pnlTitleClick();
  void btnDeleteClick();
  void btnCheckedClick();
  void btnUncheckedClick();
  void pnlTitlePaint();
  void pnlButtonsPaint();
  void PaintBackground(QWidget* Panel, QPainter& Canvas) const;

  bool FExpanded = false;
  TBatchMethod* FMethod = nullptr;
  int32_t FIndex = 0;
  QString FTitle;
};
