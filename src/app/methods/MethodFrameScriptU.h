#pragma once
#include "methods/MethodFrameU.h"
#include "engine/methods/MethodScript.h"

#include <QStringList>
#include <memory>

class QsciLexerJavaScript;

namespace Ui {
class TMethodFrameScript;
}

// The settings of a Script method: the body of the per-item function in a code editor with
// completion, the script run once before the items, and a larger editing window. The editor's
// text reaches the method only through "Apply script", never by typing.
class TMethodFrameScript : public TMethodFrameOf<TBatchMethodScript> {
  Q_OBJECT
public:
  explicit TMethodFrameScript(QWidget* Parent = nullptr);
  ~TMethodFrameScript() override;

  std::unique_ptr<Ui::TMethodFrameScript> ui;
  QsciLexerJavaScript* JSHighlighter = nullptr;

  void EditorChange();
  void btnApplyClick();
  void btnPreScriptClick();
  void btnWindowClick();
  void ApplyColorMode() override;

  // Opens the completion for Word, the identifier before the caret; a chosen entry replaces
  // the text from From (a position in the editor) to the caret.
  void SynCompletion1Execute(const QString& Word, int From);
  // The entries for the current word, compared exactly.
  static QStringList FillScriptCompletion(const QString& Word);
  // What a chosen entry inserts: its name, with "()" for a function.
  static QString SynCompletion1CodeCompletion(const QString& Entry);

protected:
  void LoadControls() override;
  void SaveControls() override;
  void Retranslate() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // The identifier that ends at the caret, and where it starts.
  QString WordAtCaret(int& Start) const;
  void TakeCompletion(const QString& Entry);
  int FCompletionFrom = 0;
};
