/*
 * Builds the result panel that sits below the grid after a real batch and sends its clicks back to
 * the main window through two callbacks. The constructor copies the batch's four path lists and
 * its error rows, fills the counts and tooltips from them, and wires each link to a handler. The
 * links pass one list and the batch's own file mode to OnAddPaths. "Show errors" rebuilds a table
 * from the kept rows in a modal window, the undo link opens the undo window, and Close only calls
 * OnClose.
 */
#include "batch/BatchResultFrameU.h"
#include "ui_BatchResultFrameU.h"

#include "AppMessages.h"
#include "GuiHelper.h"
#include "batch/UndoBatchU.h"
#include "methods/FlowLayout.h"

#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TBatchResultFrame::TBatchResultFrame(QWidget* Owner, const std::vector<std::string>& Successful,
                                     const std::vector<std::string>& Errors, const std::vector<std::string>& All,
                                     const std::vector<std::string>& Unchanged, bool FileMode,
                                     std::vector<TBatchErrorRow> ErrorRows)
    : QFrame(Owner), ui(std::make_unique<Ui::TBatchResultFrame>()), FSuccessful(Successful), FErrors(Errors), FAll(All),
      FUnchanged(Unchanged), FFileMode(FileMode), FErrorRows(std::move(ErrorRows))
{
  // The designed widgets must exist before any of them is wrapped, coloured or connected below.
  ui->setupUi(this);
  // Each group keeps the designed order and wraps where the panel ends.
  TFlowLayout::WrapRow(ui->pnlSummary);
  TFlowLayout::WrapRow(ui->pnlLinks);
  QFont bold = ui->lblLastResult->font();
  bold.setBold(true);
  ui->lblLastResult->setFont(bold);
  // Only the first three links are switched to white here; the unchanged link keeps the colour
  // TLinkLabel gave it.
  if (TAppGuiHelper::IsDarkMode)
    for (QWidget* link : {ui->linkAddSuccessfulItems, ui->linkAddErrors, ui->linkAddAll})
      SetTextColor(link, QColor(Qt::white));
  ui->lblTotalNumber->setText(QString::number(FAll.size()));
  ui->lblNumberErrors->setText(QString::number(FErrors.size()));
  // The error count decides both the red colouring and whether "Show errors" is offered at all: a
  // batch with no errors has nothing for it to open.
  const bool errors = !FErrors.empty();
  if (errors) {
    SetTextColor(ui->lblErrorsFound, TAppGuiHelper::ErrorColor);
    SetTextColor(ui->lblNumberErrors, TAppGuiHelper::ErrorColor);
  }
  ui->btnShowErrors->setVisible(errors);
  // Each tooltip is the list's size followed by the translated word, so 3 successful items give
  // "3" plus " " plus that word.
  const QString items = " " + LangQ("lang.txtitems");
  ui->linkAddSuccessfulItems->setToolTip(QString::number(FSuccessful.size()) + items);
  ui->linkAddErrors->setToolTip(QString::number(FErrors.size()) + items);
  ui->linkAddAll->setToolTip(QString::number(FAll.size()) + items);
  ui->linkAddUnchangedItems->setToolTip(QString::number(FUnchanged.size()) + items);

  connect(ui->linkAddSuccessfulItems, &TLinkLabel::clicked, this, &TBatchResultFrame::linkAddSuccessfulItemsClick);
  connect(ui->linkAddErrors, &TLinkLabel::clicked, this, &TBatchResultFrame::linkAddErrorsClick);
  connect(ui->linkAddAll, &TLinkLabel::clicked, this, &TBatchResultFrame::linkAddAllClick);
  connect(ui->linkAddUnchangedItems, &TLinkLabel::clicked, this, &TBatchResultFrame::linkAddUnchangedItemsClick);
  connect(ui->btnShowErrors, &TLinkLabel::clicked, this, &TBatchResultFrame::btnShowErrorsClick);
  connect(ui->btnUndoBatch, &TLinkLabel::clicked, this, &TBatchResultFrame::btnUndoBatchClick);
  connect(ui->btnClose, &QAbstractButton::clicked, this, &TBatchResultFrame::btnCloseClick);
}

TBatchResultFrame::~TBatchResultFrame() = default;

void TBatchResultFrame::AddPaths(const std::vector<std::string>& Paths)
{
  // The handler may replace this frame; a copy keeps the paths alive meanwhile.
  const std::vector<std::string> paths = Paths;
  // An empty list or an unset handler does nothing, so a link over zero items adds nothing to the
  // main window's list.
  if (OnAddPaths && !paths.empty()) OnAddPaths(paths, FFileMode);
}

void TBatchResultFrame::linkAddSuccessfulItemsClick() { AddPaths(FSuccessful); }
void TBatchResultFrame::linkAddErrorsClick() { AddPaths(FErrors); }
void TBatchResultFrame::linkAddAllClick() { AddPaths(FAll); }
void TBatchResultFrame::linkAddUnchangedItemsClick() { AddPaths(FUnchanged); }

void TBatchResultFrame::btnShowErrorsClick()
{
  // The button is hidden when the batch had no errors, and this check also covers rows that are
  // missing.
  if (FErrorRows.empty()) return;
  // The dialog lives on the stack and owns every widget and layout created below, so they are all
  // freed when exec returns and this method ends.
  QDialog dialog(window());
  dialog.setObjectName("BatchResultErrors");
  dialog.setWindowTitle(LangQ("lang.txterrors"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QTreeWidget(&dialog);
  list->setObjectName("ListView1");
  list->setRootIsDecorated(false);
  list->setHeaderLabels({tr("Filename"), tr("ErrorCode"), tr("Error Desc")});
  // One row per kept error in the order the progress window recorded them: path, numeric code
  // (right aligned in column 1) and the error text.
  for (const TBatchErrorRow& error : FErrorRows) {
    auto* row = new QTreeWidgetItem(
        list, {QString::fromStdString(error.Path), QString::number(error.Code), QString::fromStdString(error.Text)});
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
  list->header()->resizeSection(0, 340);
  list->header()->resizeSection(1, 70);
  layout->addWidget(list);
  auto* ok = new QPushButton(tr("OK"), &dialog);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  connect(ok, &QAbstractButton::clicked, &dialog, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  dialog.resize(600, 400);
  dialog.exec();
}

void TBatchResultFrame::btnUndoBatchClick()
{
  // Modal, with this panel as parent; nothing here reads the outcome afterwards.
  TUndoBatchForm form(this);
  form.exec();
}

void TBatchResultFrame::btnCloseClick()
{
  if (OnClose) OnClose();
}
