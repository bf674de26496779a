#pragma once
#include "methods/MethodFrameU.h"
#include "engine/methods/MethodNewCase.h"

#include <memory>

namespace Ui {
class TMethodFrameNewCase;
}

// The settings of a New case method: the case, where it applies and the part of the name.
class TMethodFrameNewCase : public TMethodFrameOf<TBatchMethodNewCase> {
  Q_OBJECT
public:
  explicit TMethodFrameNewCase(QWidget* Parent = nullptr);
  ~TMethodFrameNewCase() override;

  std::unique_ptr<Ui::TMethodFrameNewCase> ui;

protected:
  void LoadControls() override;
  void SaveControls() override;
  void UpdateControls() override;
  void Retranslate() override;
};
