/*
 * Lets the user replace the place names that the items carry. FillList gathers the distinct
 * non-empty city, country and state names of Items into a two-column table. The first column is
 * read-only, and the second starts with the same text for editing. btnOKClick turns every changed
 * row into an override and applies it to each item field that held that name. Bounds are restored
 * on creation and saved once on the first done.
 */
#include "dialogs/GPSValuesU.h"
#include "ui_GPSValuesU.h"

#include "GuiHelper.h"

#include <QTableWidgetItem>
#include <map>
#include <set>
#include <string>

TGPSValuesForm::TGPSValuesForm(QWidget* Owner)
  : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                     Qt::WindowCloseButtonHint),
    ui(std::make_unique<Ui::TGPSValuesForm>())
{
  ui->setupUi(this);
  FormCreate();
}

TGPSValuesForm::~TGPSValuesForm() = default;

void TGPSValuesForm::FormCreate()
{
  TAppGuiHelper::RestoreFormBounds(this);
  ui->ValueListEditor1->setColumnWidth(0, 340);
  connect(ui->btnOK, &QAbstractButton::clicked, this, &TGPSValuesForm::btnOKClick);
  connect(ui->btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

void TGPSValuesForm::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TGPSValuesForm::FormShow()
{
  TAppGuiHelper::AdjustButtons(this);
  TAppGuiHelper::ArrangeDialogButtons(ui->btnOK, ui->btnCancel);
  FillList();
}

void TGPSValuesForm::FillList()
{
  // Outside a run the items have no location handler, so this reads only what a run fetched.
  std::set<std::string> names;
  // The set sorts the names and removes duplicates, so a name used as both city and state gets one
  // row, and its replacement reaches both fields.
  for (TRenInfo* item : Items)
    for (const std::string* name : {&item->GpsCity(), &item->GpsCountry(), &item->GpsState()})
      if (!name->empty()) names.insert(*name);
  QTableWidget& list = *ui->ValueListEditor1;
  list.setRowCount(0);
  for (const std::string& name : names) {
    const int row = list.rowCount();
    list.insertRow(row);
    auto* original = new QTableWidgetItem(QString::fromStdString(name));
    // The first column stays read-only because btnOKClick uses its text as the lookup key.
    original->setFlags(original->flags() & ~Qt::ItemIsEditable);
    list.setItem(row, 0, original);
    list.setItem(row, 1, new QTableWidgetItem(QString::fromStdString(name)));
  }
}

void TGPSValuesForm::btnOKClick()
{
  const QTableWidget& list = *ui->ValueListEditor1;
  std::map<std::string, std::string> overrides;
  for (int row = 0; row < list.rowCount(); ++row) {
    const std::string name = list.item(row, 0)->text().toStdString();
    // A missing second cell counts as empty. Clearing a cell therefore maps the name to an empty
    // string, while an untouched row adds no override.
    const std::string value = list.item(row, 1) ? list.item(row, 1)->text().toStdString() : std::string();
    if (!name.empty() && value != name) overrides.emplace(name, value);
  }
  // Each name is looked up as it was, so Wien to Vienna and Vienna to Wien swap them rather
  // than ending both at one.
  auto apply = [&overrides](const std::string& Name, auto Set) {
    const auto found = overrides.find(Name);
    if (found != overrides.end()) Set(found->second);
  };
  for (TRenInfo* item : Items) {
    // All three names are read before any setter runs, so each lookup uses the item's names as
    // they were on entry.
    const std::string city = item->GpsCity(), country = item->GpsCountry(), state = item->GpsState();
    apply(city, [item](const std::string& V) { item->SetGpsCity(V); });
    apply(country, [item](const std::string& V) { item->SetGpsCountry(V); });
    apply(state, [item](const std::string& V) { item->SetGpsState(V); });
  }
  accept();
}

void TGPSValuesForm::done(int Result)
{
  FormClose();
  QDialog::done(Result);
}

void TGPSValuesForm::FormClose()
{
  if (FClosed) return;
  FClosed = true;
  TAppGuiHelper::SaveFormBounds(this);
}
