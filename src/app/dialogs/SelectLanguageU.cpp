/*
 * Fills the language combo box from the "code=name" lines, showing each name and keeping its code
 * as item data. The configured language is preselected, with English as the fallback. OK applies
 * the chosen code, stores it in Config, saves, and marks the choice.
 */
#include "dialogs/SelectLanguageU.h"
#include "ui_SelectLanguageU.h"

#include "GuiHelper.h"
#include "Translator.h"
#include "WindowOwner.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/Utf8Case.h"

namespace {

// "code=name" lines of the language list.
std::string CodeOf(const std::string& Line) { return Line.substr(0, Line.find('=')); }
// "de=Deutsch" gives the name "Deutsch"; a line without "=" is used whole, and CodeOf also returns
// the whole line then.
std::string NameOf(const std::string& Line)
{
  const size_t eq = Line.find('=');
  return eq == std::string::npos ? Line : Line.substr(eq + 1);
}

} // namespace

TSelectLanguage::TSelectLanguage(QWidget* Parent) : QDialog(Parent), ui(std::make_unique<Ui::TSelectLanguage>())
{
  ui->setupUi(this);
  FormCreate();
}

TSelectLanguage::~TSelectLanguage() = default;

void TSelectLanguage::FormCreate()
{
  const std::vector<std::string>& languages = GetLanguageList();
  int selected = -1, english = -1;
  for (const std::string& line : languages) {
    const std::string code = CodeOf(line);
    ui->cbLanguage->addItem(QString::fromStdString(NameOf(line)), QString::fromStdString(code));
    const int index = ui->cbLanguage->count() - 1;
    // Only the first match counts, and the compare ignores case, so a stored "EN" still selects
    // "en".
    if (selected < 0 && SameTextIgnoringCase(code, Config.Language)) selected = index;
    if (english < 0 && code == "en") english = index;
  }
  // When neither the stored language nor "en" is in the list, index -1 leaves nothing selected.
  ui->cbLanguage->setCurrentIndex(selected >= 0 ? selected : english);
  connect(ui->btnOK, &QAbstractButton::clicked, this, &TSelectLanguage::btnOKClick);
  connect(ui->btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

void TSelectLanguage::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  // The setup in FormShow runs only on the first show, not each time the dialog is shown again.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TSelectLanguage::FormShow()
{
  TAppGuiHelper::AdjustButtons(this);
  TAppGuiHelper::ArrangeDialogButtons(ui->btnOK, ui->btnCancel);
  if (parentWidget()) {
    SetWindowOwner(this, parentWidget());
    CenterOverOwner(this);
  }
}

void TSelectLanguage::btnOKClick()
{
  // With nothing selected the code is empty; OK then only closes the dialog and LanguageChosen
  // stays false.
  const std::string code = ui->cbLanguage->currentIndex() >= 0 ? ui->cbLanguage->currentData().toString().toStdString()
                                                               : std::string();
  if (!code.empty()) {
    ApplyLanguage(code);
    Config.Language = code;
    Config.Save();
    FChosen = true;
  }
  accept();
}
