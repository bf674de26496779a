#pragma once
#include "methods/MethodFrameU.h"
#include "engine/methods/MethodListReplace.h"

#include <memory>

class QAction;
class QMenu;
class QTimer;
namespace Ui {
class TMethodFrameListReplace;
}

// The settings of a List replace method: pairs of search text and replacement in a grid,
// whose edits reach the method after a quiet time of 300 ms, and the search options.
class TMethodFrameListReplace : public TMethodFrameOf<TBatchMethodListReplace> {
  Q_OBJECT
public:
  explicit TMethodFrameListReplace(QWidget* Parent = nullptr);
  ~TMethodFrameListReplace() override;

  std::unique_ptr<Ui::TMethodFrameListReplace> ui;
  QTimer* ValuesTimer = nullptr;
  QMenu* pmReplaceValues = nullptr;
  QAction* mniRemoveRow = nullptr;

  void edtReplaceValuesStringsChange();
  void ValuesTimerTimer();
  void btnAddClick();
  void mniRemoveRowClick();

protected:
  void LoadControls() override;
  void SaveControls() override;
  void Retranslate() override;
  // Moving down from the last row adds a row.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void SetTitles();
};
