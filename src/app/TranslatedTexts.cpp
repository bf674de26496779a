/*
 * Each setter runs once when added and again at every Apply, while its target lives.
 */
#include "TranslatedTexts.h"

void TTranslatedTexts::Add(QObject* Target, std::function<void()> SetText)
{
  SetText();
  FSetters.emplace_back(Target, std::move(SetText));
}

void TTranslatedTexts::Apply() const
{
  for (const auto& [target, setText] : FSetters)
    if (target) setText();
}
