#pragma once
#include <QDialog>
#include <QPointer>
#include <memory>

class QCheckBox;
class QLineEdit;
class QTimer;
class TInsertTag;
namespace Ui {
class TInsertTagWnd;
}

// The tag picker window: edits a text field's value as a number or as a pattern with tags,
// optionally a regular expression, and checks the pattern while the user types.
class TInsertTagWnd : public QDialog {
  Q_OBJECT
public:
  explicit TInsertTagWnd(QWidget* Parent = nullptr);
  ~TInsertTagWnd() override;

  // Shows the window modally for Edit (a QLineEdit or a QsciScintilla, or none). With
  // AllowNumber a plain number may be chosen instead of a pattern. RegexBox, when given,
  // is the caller's "regular expressions" box: the window shows its state and sets it on
  // OK. True when the window was closed with OK, which writes the value into Edit.
  bool Execute(QWidget* Edit, bool AllowNumber, QCheckBox* RegexBox);

  // Creates the window owned by Edit's window, runs Execute and frees the window.
  static bool ExecuteFor(QWidget* Edit, bool AllowNumber = false, QCheckBox* RegexBox = nullptr);

  // Set by the opener before the window is shown.
  QPointer<QWidget> TargetEdit;
  bool AllowNumeric = false;
  QPointer<QCheckBox> RegexCheckBox;
  bool ShowRegexOption = false;

  // For openers that read the result themselves.
  QLineEdit* edtPattern() const;
  QCheckBox* chkUseRegularExpressions() const;
  TInsertTag* InsertTag() const;

protected:
  void showEvent(QShowEvent* Event) override;
  void changeEvent(QEvent* Event) override;

public slots:
  void done(int Result) override;

private:
  void FormShow();
  void FormClose();
  void FillRegexHelp();
  void RadioChange();
  void UpdateRegexHelp();
  void RestartValidation();
  void ValidationTimerTimer();
  void btnOKClick();
  void HelpClick();

  std::unique_ptr<Ui::TInsertTagWnd> ui;
  QTimer* ValidationTimer = nullptr;
  bool FShown = false;
  int FShrunkBy = 0; // the height of the hidden numeric choice
};
