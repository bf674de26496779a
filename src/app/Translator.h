#pragma once
#include <QTranslator>
#include <string>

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
