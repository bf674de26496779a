#pragma once
#include "Translator.h"

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QTimer;
class TMetaData;
class TRenInfo;
namespace Ui {
class TfrmItemDetails;
}

// The item-details panel: one item of the grid with its name, folder, type, dates and size,
// and the metadata read for it by group, with a filter and the tag that reaches each value.
// The item is borrowed: the main window hands in none whenever its list changes.
class TfrmItemDetails : public QWidget {
  Q_OBJECT
public:
  explicit TfrmItemDetails(QWidget* Parent = nullptr);
  ~TfrmItemDetails() override;

  // Shows Item, or "no item" for null; the item already shown is not shown again.
  void SetItem(TRenInfo* Item);
  TRenInfo* Item() const { return FItem; }
  // The "Name=Value" lines of the selected group.
  const std::vector<std::string>& Lines() const { return FLines; }
  // The name under which the panel lists a child block, as the tag groups spell it: EXIF,
  // XMP, XMPEXTENDED, IPTC, JFIF, ID3; "" for another kind.
  static std::string ChildGroupName(const TMetaData& Child);
  // The tag that reaches a value of that name: none for a name the tag syntax cannot hold
  // (":" separates parameters and ">" ends the tag).
  static QString TagForName(const QString& Name, bool ExifTool);

  void cbGroupSelect();
  void edtFilterKeyUp();
  void FilterTimerTimer();
  void lstMetadataSelectCell();
  void btnCopyTagClick();
  void mniCopyClick();
  void FileInfoDirectoryClick();
  void lblExifToolWebsiteClick();

protected:
  void changeEvent(QEvent* Event) override;

private:
  void ShowItem();
  void FillGroups();
  void ApplyFilter();
  bool IsExifToolGroup() const;

  std::unique_ptr<Ui::TfrmItemDetails> ui;
  TRenInfo* FItem = nullptr;
  std::vector<std::string> FLines;
  // Where each group entry's lines come from: a child's index in the reader, or one of these.
  enum { GroupMerged = -1, GroupReader = -2, GroupExifTool = -3 };
  std::vector<int> FGroupObjects;
  QTimer* FilterTimer = nullptr;
  QMenu* PopupList = nullptr;
  TTranslatedTexts FTexts;
};
