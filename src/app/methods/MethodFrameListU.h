#pragma once
#include "methods/MethodFrameU.h"
#include "engine/methods/MethodList.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TMethodFrameList;
}

// The settings of a List method: the new names, one per line, in a code editor that can load
// and save them as a text file or take the names of the items in the list.
class TMethodFrameList : public TMethodFrameOf<TBatchMethodList> {
  Q_OBJECT
public:
  explicit TMethodFrameList(QWidget* Parent = nullptr);
  ~TMethodFrameList() override;

  std::unique_ptr<Ui::TMethodFrameList> ui;

  void btnLoadClick();
  void btnSaveClick();
  void btnPopulateClick();
  void ApplyColorMode() override;

  // The editor's lines; an empty editor has none, a final line break ends in an empty line.
  std::vector<std::string> EditorLines() const;
  void SetEditorLines(const std::vector<std::string>& Lines);

protected:
  void LoadControls() override;
  void SaveControls() override;
  void Retranslate() override;

private:
  bool FSettingLines = false;
};

// The names of a list file: UTF-8 text (a byte-order mark is skipped), one name per line, each
// line cut to what follows its last "/". False for bytes that are not UTF-8 or hold a NUL,
// which would give names the program cannot show or that end at the NUL when renamed.
bool ReadNameList(std::string_view Bytes, std::vector<std::string>& Lines);
