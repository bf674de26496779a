#pragma once
#include "methods/MethodFrameU.h"
#include "engine/methods/MethodRenumber.h"

#include <memory>

namespace Ui {
class TMethodFrameRenumber;
}

// The settings of a Renumber method: which number, its new value, its padding and the part of the name.
class TMethodFrameRenumber : public TMethodFrameOf<TBatchMethodRenumber> {
  Q_OBJECT
public:
  explicit TMethodFrameRenumber(QWidget* Parent = nullptr);
  ~TMethodFrameRenumber() override;

  std::unique_ptr<Ui::TMethodFrameRenumber> ui;

protected:
  void LoadControls() override;
  void SaveControls() override;
  void UpdateControls() override;
  void Retranslate() override;
};
