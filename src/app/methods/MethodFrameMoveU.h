#pragma once
#include "methods/MethodFrameU.h"
#include "engine/methods/MethodMove.h"

#include <memory>

namespace Ui {
class TMethodFrameMove;
}

// The settings of a Move method: the run to move, its target and the part of the name.
class TMethodFrameMove : public TMethodFrameOf<TBatchMethodMove> {
  Q_OBJECT
public:
  explicit TMethodFrameMove(QWidget* Parent = nullptr);
  ~TMethodFrameMove() override;

  std::unique_ptr<Ui::TMethodFrameMove> ui;

protected:
  void LoadControls() override;
  void SaveControls() override;
  void UpdateControls() override;
  void Retranslate() override;
};
