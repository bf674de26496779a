#pragma once
#include "methods/MethodFrameU.h"
#include "engine/methods/MethodReplace.h"

#include <memory>

namespace Ui {
class TMethodFrameReplace;
}

// The settings of a Replace method: search texts, replacement, occurrence and options.
class TMethodFrameReplace : public TMethodFrameOf<TBatchMethodReplace> {
  Q_OBJECT
public:
  explicit TMethodFrameReplace(QWidget* Parent = nullptr);
  ~TMethodFrameReplace() override;

  std::unique_ptr<Ui::TMethodFrameReplace> ui;

protected:
  void LoadControls() override;
  void SaveControls() override;
  void UpdateControls() override;
  void Retranslate() override;
};
