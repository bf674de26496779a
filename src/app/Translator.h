#pragma once
#include <QObject>
#include <QPointer>
#include <QTranslator>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QMenu;

// Window texts through the program's catalogue: the text under its window's context
// first, then the text alone.
class TLangTranslator : public QTranslator {
  Q_OBJECT
public:
  using QTranslator::QTranslator;
  QString translate(const char* Context, const char* SourceText, const char* Disambiguation = nullptr,
                    int N = -1) const override;
  bool isEmpty() const override { return false; }
};

// Switches the whole user interface to a language: the program's texts and status texts,
// the texts of every open window, and Qt's own texts (standard buttons and dialogs) from
// its "qtbase" catalogue, looked for in Lang/sys beside the program, then among Qt's
// installed translations.
void ApplyLanguage(const std::string& Code);

// The texts a window sets itself, beyond those of its stored definition. Each is set when it
// is added and again at every change of language, so that a window built before the language
// was chosen reads as one built after it.
class TTranslatedTexts {
public:
  // Sets the text of Target now and at every Apply, while Target exists.
  void Add(QObject* Target, std::function<void()> SetText);
  // A menu entry whose caption is Text() in every language, named Name; and a submenu the
  // same way, whose entry in Menu is named Name too.
  QAction* AddAction(QMenu* Menu, const char* Name, std::function<QString()> Text);
  QMenu* AddSubmenu(QMenu* Menu, const char* Name, std::function<QString()> Text);
  // Sets every text again, in the current language.
  void Apply() const;

private:
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> FSetters;
};
