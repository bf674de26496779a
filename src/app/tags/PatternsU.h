#pragma once
#include <QDialog>
#include <QPointer>
#include <memory>

class QLineEdit;
namespace Ui {
class TfrmPattern;
}

// The saved patterns: frequently used name templates, kept in the settings, added, edited
// and deleted here, and handed to the field the window was opened for.
class TfrmPattern : public QDialog {
  Q_OBJECT
public:
  explicit TfrmPattern(QWidget* Parent = nullptr);
  ~TfrmPattern() override;

  // Creates the window owned by Target's window with Target's text as the selected pattern,
  // shows it modally and frees it. True when closed with OK, which writes the selected
  // pattern into Target.
  static bool ExecuteFor(QLineEdit* Target);

  // The field that receives the chosen pattern; set by the opener before showing.
  QPointer<QLineEdit> TargetEdit;

protected:
  void showEvent(QShowEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

public slots:
  void done(int Result) override;

private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void lstPatternsClick();
  void lstPatternsDblClick();
  void lstPatternsKeyDown(QKeyEvent* Event);
  void btnNewClick();
  void btnAddClick();
  void Delete1Click();
  void btnOKClick();
  void edtSelectedPatternEnter();
  void edtSelectedPatternExit();
  void imgHelpClick();
  void SetEditing(bool Editing);

  std::unique_ptr<Ui::TfrmPattern> ui;
  bool FShown = false;
  bool FEditing = false; // the add button edits the selected entry
};
