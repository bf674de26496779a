#pragma once
#include "methods/MethodFrameU.h"
#include "engine/methods/MethodSwap.h"

#include <memory>

namespace Ui {
class TMethodFrameSwap;
}

// The settings of a Swap method: the separator and which of its occurrences is the pivot.
class TMethodFrameSwap : public TMethodFrameOf<TBatchMethodSwap> {
  Q_OBJECT
public:
  explicit TMethodFrameSwap(QWidget* Parent = nullptr);
  ~TMethodFrameSwap() override;

  std::unique_ptr<Ui::TMethodFrameSwap> ui;

protected:
  void LoadControls() override;
  void SaveControls() override;
  void Retranslate() override;
};
