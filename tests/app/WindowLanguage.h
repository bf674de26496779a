#pragma once
#include "app/TempSettings.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "Translator.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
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

// The captions (and images) that a panel of the window cuts, each with where and why.
inline QStringList ClippedCaptions(QWidget& Window, const char* Panel)
{
  QStringList found;
  for (QWidget* w : Window.findChild<QWidget*>(Panel)->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    QString text;
    bool wantsItsWidth = true;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
      text = b->text();
    else if (auto* l = qobject_cast<QLabel*>(w))
      text = l->text(), wantsItsWidth = !l->wordWrap();
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
      // A box may be narrower than its longest entry, but shows the chosen one whole.
      text = c->currentText(), wantsItsWidth = false;
      QStyleOptionComboBox option;
      option.initFrom(c);
      option.currentText = text;
      const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c);
      if (c->fontMetrics().horizontalAdvance(text) > field.width())
        found << c->objectName() + " \"" + text + "\": entry wider than its field";
    } else {
      continue;
    }
    const QString why = Clipping(*w, wantsItsWidth);
    if (!why.isEmpty()) found << w->objectName() + " \"" + text + "\": " + why;
  }
  return found;
}

// The panels of an area that overlap one another.
inline QStringList Overlaps(QWidget& Window, const char* Area)
{
  QStringList found;
  QList<QWidget*> shown;
  for (QWidget* w : Window.findChild<QWidget*>(Area)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->isVisible()) shown << w;
  for (int i = 0; i < shown.size(); ++i)
    for (int j = i + 1; j < shown.size(); ++j)
      if (shown[i]->geometry().intersects(shown[j]->geometry()))
        found << shown[i]->objectName() + " and " + shown[j]->objectName();
  return found;
}
