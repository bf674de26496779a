/*
 * Routes Qt's text lookups to the program's catalogue, swaps in Qt's own qtbase translations at
 * each language change, and keeps the setters for texts that windows set in code. ApplyLanguage
 * sets the catalogue's language first, so the reinstalled translator already answers in it.
 */
#include "Translator.h"

#include "settings/AppPath.h"
#include "strings/Lang.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <algorithm>

QString TLangTranslator::translate(const char* Context, const char* SourceText, const char*, int) const
{
  // A null QString means no translation to Qt, which then shows the source text as it is.
  if (!SourceText || !*SourceText) return {};
  // A null context is looked up as an empty one. A missing entry also gives no translation.
  const std::string* t = TLang::Translate(Context ? Context : "", SourceText);
  return t ? QString::fromStdString(*t) : QString();
}

namespace {

// These pointers become null if their translators are deleted, so a later ApplyLanguage creates
// new translators instead of using deleted ones.
QPointer<TLangTranslator> ProgramTranslator;
QPointer<QTranslator> QtTranslator;

} // namespace

void ApplyLanguage(const std::string& Code)
{
  TLang::SetLanguage(Code);
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object, only the catalogue's language changes.
  if (!app) return;

  // Installing a translator tells every window to translate itself again, so the program's
  // translator is installed anew even when it was there already.
  if (ProgramTranslator) QCoreApplication::removeTranslator(ProgramTranslator);
  else ProgramTranslator = new TLangTranslator(app);
  QCoreApplication::installTranslator(ProgramTranslator);

  // The old Qt translator goes in every case. If neither load below succeeds, Qt's texts stay
  // untranslated.
  if (QtTranslator) {
    QCoreApplication::removeTranslator(QtTranslator);
    delete QtTranslator;
  }
  std::string localeName = Code;
  // For example, "pt-BR" becomes "pt_BR", the form QLocale reads.
  std::replace(localeName.begin(), localeName.end(), '-', '_');
  const QLocale locale(QString::fromStdString(localeName));
  auto* qt = new QTranslator(app);
  const QString own = QString::fromStdString(GetAppPath(apkLangFolder) + "sys");
  // The load tries names such as qtbase_pt_BR.qm and then shorter ones, and the folder beside the
  // program is searched before Qt's installed folder.
  if (qt->load(locale, "qtbase", "_", own) ||
      qt->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt);
    QtTranslator = qt;
  } else {
    delete qt;
  }
}

void TTranslatedTexts::Add(QObject* Target, std::function<void()> SetText)
{
  SetText();
  FSetters.emplace_back(Target, std::move(SetText));
}

QAction* TTranslatedTexts::AddAction(QMenu* Menu, const char* Name, std::function<QString()> Text)
{
  QAction* a = Menu->addAction(QString());
  a->setObjectName(Name);
  // The lambda keeps Text itself, so every Apply calls it again and picks up the current language.
  Add(a, [a, Text = std::move(Text)] { a->setText(Text()); });
  return a;
}

QMenu* TTranslatedTexts::AddSubmenu(QMenu* Menu, const char* Name, std::function<QString()> Text)
{
  QMenu* sub = Menu->addMenu(QString());
  sub->setObjectName(Name);
  // The submenu's caption lives on its menu action, which takes the same name so that the entry
  // can be found like a plain action.
  QAction* a = sub->menuAction();
  a->setObjectName(Name);
  Add(a, [a, Text = std::move(Text)] { a->setText(Text()); });
  return sub;
}

void TTranslatedTexts::Apply() const
{
  for (const auto& [target, setText] : FSetters)
    if (target) setText();
}
