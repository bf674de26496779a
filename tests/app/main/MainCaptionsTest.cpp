#include "main/MainU.h"
#include "app/TempSettings.h"
#include "app/WindowLanguage.h"
#include "settings/Config.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Every caption of the list menu, the left-panel toggles and the method bar shows whole, in
// English and in German, at the window's designed size and at its minimum size, whatever the
// menu's sizing and position.
class MainCaptionsTest : public TempSettingsTest {
protected:
  void TearDown() override
  {
    ResetToEnglish();
    TempSettingsTest::TearDown();
  }

  // The captions (and images) that a panel of the window cuts, each with where and why.
  static QStringList ClippedCaptions(QWidget& Window, const char* Panel)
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
  static QStringList Overlaps(QWidget& Window, const char* Area)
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
};

TEST_F(MainCaptionsTest, WholeAtTheDesignedAndTheMinimumSize)
{
  for (const char* language : {"en", "de"}) {
    UseLanguage(Bin, language);
    auto w = std::make_unique<TTolvMain>();
    w->show();
    Settle();
    for (const char* sizing : {"normal", "compact", "supercompact"})
      for (const char* position : {"auto", "top", "list"})
        for (const bool minimum : {false, true}) {
          Config.MainMenuSizing = sizing;
          Config.MainMenuPosition = position;
          w->ApplyMenuLayout();
          Settle();
          if (minimum)
            w->resize(1, 1); // the window keeps to its minimum size
          else
            w->resize(1000, 680);
          Settle();
          const std::string where = std::string(language) + ", " + sizing + ", " + position + ", " +
                                    std::to_string(w->width()) + "x" + std::to_string(w->height());
          // The designed size takes every caption in every language.
          if (!minimum && std::string(position) != "list") {
            EXPECT_EQ(w->width(), 1000) << where;
          }
          for (const char* panel : {"pnlListMenu", "pnlLeftButtons", "MethodBar"})
            EXPECT_EQ(ClippedCaptions(*w, panel).join("; ").toStdString(), "") << where << ", " << panel;
          for (const char* area : {"pnlListMenu", "Panel3", "pnlLeft", "pnlMethodsOuter"})
            EXPECT_EQ(Overlaps(*w, area).join("; ").toStdString(), "") << where << ", " << area;
          // Every rule, the longest names too, shows whole in the menu's box.
          auto* rules = w->findChild<QComboBox*>("mnNameCollisionRule");
          for (int rule = rules->count() - 1; rule >= 0; --rule) {
            rules->setCurrentIndex(rule);
            Settle();
            EXPECT_EQ(ClippedCaptions(*w, "pnlListMenu").join("; ").toStdString(), "") << where << ", rule " << rule;
          }
        }
    w.reset();
    ResetToEnglish();
  }
}

} // namespace
