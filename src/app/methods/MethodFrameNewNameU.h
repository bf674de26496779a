#pragma once
#include "methods/MethodFrameU.h"
#include "engine/methods/MethodNewName.h"

#include <memory>

class TInsertTag;
namespace Ui {
class TMethodFrameNewName;
}

// The settings of a New name method: the name template and the part of the name it replaces.
class TMethodFrameNewName : public TMethodFrameOf<TBatchMethodNewName> {
  Q_OBJECT
public:
  explicit TMethodFrameNewName(QWidget* Parent = nullptr);
  ~TMethodFrameNewName() override;

  std::unique_ptr<Ui::TMethodFrameNewName> ui;
  // The tag picker beside the name field; a clicked tag goes into edtNewName.
  TInsertTag* InsertTag = nullptr;

  void ApplyColorMode() override;

protected:
  void LoadControls() override;
  void SaveControls() override;
  void Retranslate() override;

private:
  void btnPatternsClick();
};
