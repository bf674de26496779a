#pragma once
#include <QDialog>
#include <QStringList>
#include <memory>
#include <string>

namespace Ui {
class TAddDir;
}

// The folder dialog: a tree of folders, and for adding folders to the list a file mask, a
// regular-expression filter and recursion. It remembers its last folder and filter settings.
class TAddDir : public QDialog {
  Q_OBJECT
public:
  explicit TAddDir(QWidget* Owner);
  ~TAddDir() override;

  // The dialog prepared for picking one folder: caption "Select folder", filter options
  // hidden, New folder shown.
  static std::unique_ptr<TAddDir> CreateDialog(QWidget* Owner);
  // The chosen folder, or an empty text after Cancel. A start folder that exists is selected.
  static QString SelectFolder(QWidget* Owner, const QString& StartFolder);
  // As SelectFolder with only the buttons below the tree.
  static QString SelectFolderPlain(QWidget* Owner, const QString& StartFolder);
  // As SelectFolderPlain with the New folder button.
  static QString SelectFolderCompact(QWidget* Owner, const QString& StartFolder);

  void SetRegExOptionsVisible(bool Visible);
  // Hides the subfolder, mask and regular-expression options together.
  void HideFilterOptions();
  void SetMultiSelect(bool Value);
  // Appends the path of every selected folder, in selection order, unless List holds it.
  void GetSelectedFolders(QStringList& List) const;
  QString Path() const;
  bool SelectPath(const QString& Path);

  bool IncludeSubFolders() const;
  std::string Mask() const;
  std::string RegExMatch() const;
  bool NotMatching() const;

public slots:
  void done(int Result) override;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void BShellTree1Click();
  bool treeFoldersAddItem(const QString& Path) const;
  void edtRegExMatchChange();
  void btnNewFolderClick();
  static QString RunForFolder(TAddDir& Dialog, const QString& StartFolder);

  std::unique_ptr<Ui::TAddDir> ui;
  bool FShown = false;
  bool FClosed = false;
};
