#pragma once
#include "methods/MethodFrameU.h"
#include "engine/methods/MethodTimestamp.h"

#include <memory>

namespace Ui {
class TMethodFrameTimestamp;
}

// The settings of a Timestamp method: which times change and where the new ones come from.
class TMethodFrameTimestamp : public TMethodFrameOf<TBatchMethodTimestamp> {
  Q_OBJECT
public:
  explicit TMethodFrameTimestamp(QWidget* Parent = nullptr);
  ~TMethodFrameTimestamp() override;

  std::unique_ptr<Ui::TMethodFrameTimestamp> ui;

protected:
  void LoadControls() override;
  void SaveControls() override;
  void UpdateControls() override;
  void Retranslate() override;

private:
  void SetCreatedHint();
};
