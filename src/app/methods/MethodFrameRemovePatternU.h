#pragma once
#include "methods/MethodFrameU.h"
#include "engine/methods/MethodRemovePattern.h"

#include <memory>

namespace Ui {
class TMethodFrameRemovePattern;
}

// The settings of a Remove pattern method: the patterns and their options.
class TMethodFrameRemovePattern : public TMethodFrameOf<TBatchMethodRemovePattern> {
  Q_OBJECT
public:
  explicit TMethodFrameRemovePattern(QWidget* Parent = nullptr);
  ~TMethodFrameRemovePattern() override;

  std::unique_ptr<Ui::TMethodFrameRemovePattern> ui;

protected:
  void LoadControls() override;
  void SaveControls() override;
  void UpdateControls() override;
  void Retranslate() override;
};
