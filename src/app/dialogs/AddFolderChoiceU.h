#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class TfrmAddFolderChoice;
}

// Asks whether the files inside dropped or handed-over folders, or the folders themselves,
// become items, and with which options. It remembers its choices in the settings.
class TfrmAddFolderChoice : public QDialog {
  Q_OBJECT
public:
  explicit TfrmAddFolderChoice(QWidget* Owner);
  ~TfrmAddFolderChoice() override;

  // What the caller reads after OK.
  bool AddFiles() const;
  bool IncludeSubfolders() const;
  std::string Mask() const;
  std::string RegEx() const;
  bool NotMatching() const;
  bool AddRootFolders() const;
  bool AddSubfolders() const;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FormCreate();
  void FormShow();
  void FormDestroy();
  void AddRadioOptionClick();
  void edtRegExChange();
  void btnOKClick();

  std::unique_ptr<Ui::TfrmAddFolderChoice> ui;
  bool FShown = false;
};
