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
  // The tag picker beside the name field, built when the frame first shows; a clicked tag
  // goes into edtNewName.
  TInsertTag* InsertTag = nullptr;

  void ApplyColorMode() override;

protected:
  void LoadControls() override;
  void SaveControls() override;
  void Retranslate() override;
  void showEvent(QShowEvent* Event) override;

private:
  void btnPatternsClick();
  // Shows the picker's page Page when the picker exists and has it.
  void ShowTagPage(int Page);
};
