#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>
#include <vector>

// The texts a window sets itself, beyond those of its stored definition. Each is set when it
// is added and again at every change of language, so that a window built before the language
// was chosen reads as one built after it.
class TTranslatedTexts {
public:
  // Sets the text of Target now and at every Apply, while Target exists.
  void Add(QObject* Target, std::function<void()> SetText);
  // Sets every text again, in the current language.
  void Apply() const;

private:
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> FSetters;
};
