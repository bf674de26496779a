#pragma once
#include "methods/MethodFrameU.h"
#include "engine/methods/MethodRemove.h"

#include <memory>

namespace Ui {
class TMethodFrameRemove;
}

// The settings of a Remove method: where the run starts, its length and the part of the name.
class TMethodFrameRemove : public TMethodFrameOf<TBatchMethodRemove> {
  Q_OBJECT
public:
  explicit TMethodFrameRemove(QWidget* Parent = nullptr);
  ~TMethodFrameRemove() override;

  std::unique_ptr<Ui::TMethodFrameRemove> ui;

protected:
  void LoadControls() override;
  void SaveControls() override;
  void UpdateControls() override;
  void Retranslate() override;
};
