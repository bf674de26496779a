/*
 * Wraps a folder tree with an "Add" button and a matching popup entry, and both hand the tree's
 * selection on through the AddPaths signal. The constructor wires the tree, the buttons and the
 * popup once, and the other methods read or drive the tree. GetSelectedPaths splits the selected
 * paths into existing folders and existing files, so entries that have vanished since they were
 * selected are dropped. A language change retranslates the form and then reapplies the texts
 * registered in FTexts, such as the popup entry's caption.
 */
#include "main/FolderPanel.h"
#include "ui_FolderPanel.h"

#include "util/PlatformUtils.h"

#include <QEvent>
#include <QFileInfo>
#include <QMenu>

TFolderPanel::TFolderPanel(QWidget* Parent) : QWidget(Parent), ui(std::make_unique<Ui::TFolderPanel>())
{
  ui->setupUi(this);
  TShellTree* tree = ui->treeFolderPanel;
  tree->SetMultiSelect(true);
  // The tree asks this filter before it adds each entry, so paths the platform helper reports as
  // ignored never appear.
  tree->OnAddItem = [](const QString& Path) { return !TPlatformUtils::IsIgnoredPath(Path.toStdString()); };
  FPopup = new QMenu(this);
  FPopup->setObjectName("pmFolderPanel");
  // The entry is the button's caption, also in a language chosen later.
  QAction* add = FTexts.AddAction(FPopup, "mniFolderPanelAdd", [this] { return ui->btnFolderPanelAdd->text(); });
  connect(add, &QAction::triggered, this, &TFolderPanel::btnFolderPanelAddClick);
  connect(tree, &QWidget::customContextMenuRequested, this,
          [this, tree](const QPoint& Pos) { FPopup->popup(tree->viewport()->mapToGlobal(Pos)); });
  connect(ui->btnFolderPanelAdd, &QAbstractButton::clicked, this, &TFolderPanel::btnFolderPanelAddClick);
  // The toggle drives the tree directly, so SetShowFiles only has to check the button to change
  // the tree.
  connect(ui->btnFolderPanelShowFiles, &QAbstractButton::toggled, tree, &TShellTree::SetShowFiles);
  connect(ui->btnFolderPanelRefresh, &QAbstractButton::clicked, tree, &TShellTree::RefreshSelected);
}

TFolderPanel::~TFolderPanel() = default;

void TFolderPanel::changeEvent(QEvent* Event)
{
  if (Event->type() == QEvent::LanguageChange) {
    ui->retranslateUi(this);
    FTexts.Apply();
  }
  QWidget::changeEvent(Event);
}

TShellTree& TFolderPanel::Tree() const { return *ui->treeFolderPanel; }

bool TFolderPanel::ShowFiles() const { return ui->treeFolderPanel->ShowFiles(); }

void TFolderPanel::SetShowFiles(bool Value) { ui->btnFolderPanelShowFiles->setChecked(Value); }

QString TFolderPanel::Path() const { return ui->treeFolderPanel->Path(); }

void TFolderPanel::OpenPath(const QString& Path)
{
  if (!Path.isEmpty() && QFileInfo(Path).isDir()) ui->treeFolderPanel->SelectPath(Path);
}

void TFolderPanel::GetSelectedPaths(QStringList& Files, QStringList& Folders) const
{
  // The lists passed in are appended to, not cleared; the contains checks keep out paths that are
  // already in them.
  for (const QString& path : ui->treeFolderPanel->SelectedPaths()) {
    const QFileInfo info(path);
    if (info.isDir()) {
      if (!Folders.contains(path)) Folders << path;
    } else if (info.isFile()) {
      if (!Files.contains(path)) Files << path;
    }
  }
  Files.sort();
  Folders.sort();
}

void TFolderPanel::btnFolderPanelAddClick()
{
  QStringList files, folders;
  GetSelectedPaths(files, folders);
  // An empty selection, or one holding only missing paths, emits nothing.
  if (!files.isEmpty() || !folders.isEmpty()) emit AddPaths(files, folders);
}
