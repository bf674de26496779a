#pragma once
#include "methods/MethodFrameU.h"
#include "engine/methods/MethodAdd.h"

#include <memory>

namespace Ui {
class TMethodFrameAdd;
}

// The settings of an Add method: the text, where it goes and the part of the name.
class TMethodFrameAdd : public TMethodFrameOf<TBatchMethodAdd> {
  Q_OBJECT
public:
  explicit TMethodFrameAdd(QWidget* Parent = nullptr);
  ~TMethodFrameAdd() override;

  std::unique_ptr<Ui::TMethodFrameAdd> ui;

protected:
  void LoadControls() override;
  void SaveControls() override;
  void UpdateControls() override;
  void Retranslate() override;
};
