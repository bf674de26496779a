/*
 * A lazily loaded folder tree: each node keeps its absolute path under PathRole and a loaded flag,
 * and its children are read from disk only when it is expanded or when a path search passes
 * through it. The tree starts with a home root, unless home is "/", and a "/" root. FindNode walks
 * down from the matching root one path part at a time, populating each node on the way, and
 * SelectPath expands and selects what it finds. Switching file display reloads every root, then
 * restores the open branches and the selection. OnAddItem can reject entries before they become
 * nodes.
 */
#include "main/ShellTree.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidgetItemIterator>

namespace {

// Set once a node's children have been read, or at once for a file, so Populate reads a folder at
// most once until Reload clears it.
constexpr int LoadedRole = Qt::UserRole + 2;

QIcon NodeIcon(bool Folder)
{
  // Built on the first call and shared by every node afterwards.
  static const QIcon folder = QFileIconProvider().icon(QFileIconProvider::Folder);
  static const QIcon file = QFileIconProvider().icon(QFileIconProvider::File);
  return Folder ? folder : file;
}

// "/" stays as it is; any other folder path loses its trailing delimiter.
QString CleanFolder(const QString& Path)
{
  // A relative path is resolved against the process's current folder before it is cleaned.
  return QDir::cleanPath(QDir::isAbsolutePath(Path) ? Path : QDir::current().absoluteFilePath(Path));
}

} // namespace

TShellTree::TShellTree(QWidget* Parent) : QTreeWidget(Parent)
{
  setColumnCount(1);
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setUniformRowHeights(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  header()->setStretchLastSection(true);
  connect(this, &QTreeWidget::itemExpanded, this, &TShellTree::Populate);
  connect(this, &QTreeWidget::currentItemChanged, this, [this] { emit PathChanged(); });
  // Skipped when home is "/", so the same folder does not appear as two roots.
  if (CleanFolder(QDir::homePath()) != "/") AddRoot(QDir::homePath(), QDir::homePath());
  AddRoot("/", "/");
}

void TShellTree::AddRoot(const QString& Path, const QString& Caption)
{
  auto* node = new QTreeWidgetItem(this, {Caption});
  node->setData(0, PathRole, CleanFolder(Path));
  node->setIcon(0, NodeIcon(true));
  // The expand arrow shows before the children are known, so the user can expand the root and
  // trigger Populate.
  node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

bool TShellTree::IsLoaded(const QTreeWidgetItem* Node) { return Node->data(0, LoadedRole).toBool(); }

void TShellTree::Populate(QTreeWidgetItem* Node)
{
  if (!Node || IsLoaded(Node)) return;
  // Set before reading, so a node that is not a folder is not read again on each expansion.
  Node->setData(0, LoadedRole, true);
  const QString path = Node->data(0, PathRole).toString();
  if (!QFileInfo(path).isDir()) return; // a file node has no children
  QDir::Filters filters = QDir::AllDirs | QDir::NoDotAndDotDot;
  if (FShowFiles) filters |= QDir::Files;
  // Folders come first, then each group sorted by name regardless of case.
  const QFileInfoList entries = QDir(path).entryInfoList(filters, QDir::Name | QDir::DirsFirst | QDir::IgnoreCase);
  for (const QFileInfo& info : entries) {
    if (OnAddItem && !OnAddItem(info.absoluteFilePath())) continue;
    AddNode(Node, info);
  }
  // Once loaded, a folder with nothing added loses its expand arrow.
  Node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QTreeWidgetItem* TShellTree::AddNode(QTreeWidgetItem* Parent, const QFileInfo& Info)
{
  auto* node = new QTreeWidgetItem(Parent, {Info.fileName()});
  node->setData(0, PathRole, Info.absoluteFilePath());
  node->setToolTip(0, Info.absoluteFilePath());
  const bool folder = Info.isDir();
  node->setIcon(0, NodeIcon(folder));
  node->setChildIndicatorPolicy(folder ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
  // A file node counts as loaded, so Populate never lists it.
  if (!folder) node->setData(0, LoadedRole, true);
  return node;
}

void TShellTree::Reload(QTreeWidgetItem* Node)
{
  const bool expanded = Node->isExpanded();
  // takeChildren detaches the child items and qDeleteAll frees them.
  qDeleteAll(Node->takeChildren());
  Node->setData(0, LoadedRole, false);
  Node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  // A collapsed node stays unloaded and is read on its next expansion.
  if (expanded) Populate(Node);
}

void TShellTree::SetShowFiles(bool Value)
{
  if (FShowFiles == Value) return;
  FShowFiles = Value;
  // Every branch is read again; what was open stays open.
  const QString current = Path();
  // Paths are collected before reloading because Reload deletes the items they belong to.
  QStringList expanded;
  for (QTreeWidgetItemIterator it(this); *it; ++it)
    if ((*it)->isExpanded()) expanded << (*it)->data(0, PathRole).toString();
  for (int i = 0; i < topLevelItemCount(); ++i) Reload(topLevelItem(i));
  for (const QString& path : expanded)
    if (QTreeWidgetItem* node = FindNode(path)) node->setExpanded(true);
  if (!current.isEmpty()) SelectPath(current);
}

void TShellTree::SetMultiSelect(bool Value)
{
  setSelectionMode(Value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

QString TShellTree::Path() const
{
  const QTreeWidgetItem* node = currentItem();
  return node ? node->data(0, PathRole).toString() : QString();
}

QTreeWidgetItem* TShellTree::FindChild(QTreeWidgetItem* Node, const QString& Name)
{
  Populate(Node);
  for (int i = 0; i < Node->childCount(); ++i)
    if (Node->child(i)->text(0) == Name) return Node->child(i);
  return nullptr;
}

QTreeWidgetItem* TShellTree::FindNode(const QString& Path)
{
  if (Path.isEmpty()) return nullptr;
  const QString target = CleanFolder(Path);
  // The home root when the path lies below it, else "/".
  QTreeWidgetItem* node = nullptr;
  for (int i = 0; i < topLevelItemCount() && !node; ++i) {
    QTreeWidgetItem* root = topLevelItem(i);
    const QString rootPath = root->data(0, PathRole).toString();
    // Requiring the "/" after the root keeps root "/home/al" from taking the target "/home/alex".
    if (rootPath != "/" && (target == rootPath || target.startsWith(rootPath + "/"))) node = root;
  }
  for (int i = 0; i < topLevelItemCount() && !node; ++i)
    if (topLevelItem(i)->data(0, PathRole).toString() == "/") node = topLevelItem(i);
  if (!node) return nullptr;
  const QString rootPath = node->data(0, PathRole).toString();
  // For root "/home/al" and target "/home/al/doc/x" the parts are "doc" and "x"; under "/",
  // "/usr/lib" gives "usr" and "lib".
  const QStringList parts = target.mid(rootPath.size()).split('/', Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    node = FindChild(node, part);
    if (!node) return nullptr;
  }
  return node;
}

bool TShellTree::SelectPath(const QString& Path)
{
  QTreeWidgetItem* node = FindNode(Path);
  if (!node) return false;
  // Each ancestor is opened so the found node is visible when it becomes current.
  for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) p->setExpanded(true);
  setCurrentItem(node, 0, QItemSelectionModel::ClearAndSelect);
  scrollToItem(node);
  return true;
}

QStringList TShellTree::SelectedPaths() const
{
  QStringList paths;
  for (const QModelIndex& index : selectionModel()->selectedIndexes())
    if (index.column() == 0) paths << index.data(PathRole).toString();
  return paths;
}

void TShellTree::RefreshSelected()
{
  QTreeWidgetItem* node = currentItem();
  // Does nothing when there is no current item or it is not a folder.
  if (!node || !QFileInfo(node->data(0, PathRole).toString()).isDir()) return;
  Reload(node);
}
