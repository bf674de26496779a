#pragma once
#include "methods/MethodFrameU.h"
#include "engine/methods/MethodTrim.h"

#include <memory>

namespace Ui {
class TMethodFrameTrim;
}

// The settings of a Trim method: the characters, where they go and the part of the name.
class TMethodFrameTrim : public TMethodFrameOf<TBatchMethodTrim> {
  Q_OBJECT
public:
  explicit TMethodFrameTrim(QWidget* Parent = nullptr);
  ~TMethodFrameTrim() override;

  std::unique_ptr<Ui::TMethodFrameTrim> ui;

protected:
  void LoadControls() override;
  void SaveControls() override;
  void Retranslate() override;
};
