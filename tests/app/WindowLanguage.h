#pragma once
#include "app/TempSettings.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "Translator.h"

#include <QCoreApplication>
#include <QWidget>
#include <string>

// Windows built in a language: the program's own catalogue, as the build made it, beside the
// test's program, and the language stored, so a main window opens in it.
inline void UseLanguage(const std::string& Bin, const std::string& Code)
{
  if (Code != "en") {
    testenv::WriteFile(Bin + "/Lang/" + Code + ".mo", testenv::ReadFile(testenv::BinDir() + "/Lang/" + Code + ".mo"));
  }
  Config.Language = Code;
  Config.Save();
}

// Back to the built-in English for the tests that follow.
inline void ResetToEnglish()
{
  ApplyLanguage("en");
  ResetLanguageForTesting();
  RefreshMessageStrings();
}

// Lets every pending layout pass run: a size that changes makes its parents lay out again.
inline void Settle()
{
  for (int pass = 0; pass < 30; ++pass) QCoreApplication::processEvents();
}

// Where Widget is cut: narrower than it asks for (so its caption is elided), or not wholly
// inside one of its ancestors up to the window. Empty when it shows whole.
inline QString Clipping(const QWidget& Widget, bool WantsItsWidth)
{
  if (WantsItsWidth && Widget.width() < Widget.sizeHint().width())
    return QString("%1 px wide, needs %2").arg(Widget.width()).arg(Widget.sizeHint().width());
  QRect rect = Widget.rect();
  const QWidget* child = &Widget;
  for (const QWidget* parent = Widget.parentWidget(); parent; parent = parent->parentWidget()) {
    rect.translate(child->pos());
    if (!parent->rect().contains(rect))
      return QString("cut by %1 (%2,%3 %4x%5 outside %6x%7)")
        .arg(parent->objectName())
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .arg(parent->width())
        .arg(parent->height());
    if (parent->isWindow()) break;
    child = parent;
  }
  return {};
}
