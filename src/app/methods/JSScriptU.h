#pragma once
#include <QDialog>
#include <memory>

class QsciLexerJavaScript;

namespace Ui {
class TfrmJSScript;
}

// The large editor of a script: the Script frame opens it for the per-item script or for the
// script run once before the items. "Close and apply script" ends it with OK, the close box
// with Cancel.
class TfrmJSScript : public QDialog {
  Q_OBJECT
public:
  explicit TfrmJSScript(QWidget* Parent = nullptr);
  ~TfrmJSScript() override;

  std::unique_ptr<Ui::TfrmJSScript> ui;
  QsciLexerJavaScript* SynJScriptSyn1 = nullptr;

  void btnCloseClick();

protected:
  void showEvent(QShowEvent* Event) override;
  void changeEvent(QEvent* Event) override;

public slots:
  void done(int Result) override;

private:
  void FormShow();
  bool FShown = false;
};
