#pragma once
#include <QStringList>
#include <QTreeWidget>
#include <functional>

class QFileInfo;

// A lazily filled tree of the file system with two roots, the home folder and "/". Hidden
// entries (names beginning with ".") never appear; files appear only while ShowFiles is on.
// Every node keeps its full path.
class TShellTree : public QTreeWidget {
  Q_OBJECT
public:
  explicit TShellTree(QWidget* Parent = nullptr);

  // Offered the full path of every entry before it is shown; false leaves it out.
  std::function<bool(const QString& Path)> OnAddItem;

  bool ShowFiles() const { return FShowFiles; }
  void SetShowFiles(bool Value);
  void SetMultiSelect(bool Value);

  // The full path of the current node; empty without one.
  QString Path() const;
  // Opens the tree down to Path and makes it the only selected node. False, with the
  // selection unchanged, when the tree has no node for it.
  bool SelectPath(const QString& Path);
  // The paths of the selected nodes, in the order they were selected.
  QStringList SelectedPaths() const;
  // Reads the children of the current node again.
  void RefreshSelected();

  static constexpr int PathRole = Qt::UserRole + 1;

signals:
  void PathChanged();

private:
  void AddRoot(const QString& Path, const QString& Caption);
  void Populate(QTreeWidgetItem* Node);
  void Reload(QTreeWidgetItem* Node);
  QTreeWidgetItem* AddNode(QTreeWidgetItem* Parent, const QFileInfo& Info);
  // The node of Path, reading the branches on the way; none when the tree has none.
  QTreeWidgetItem* FindNode(const QString& Path);
  QTreeWidgetItem* FindChild(QTreeWidgetItem* Node, const QString& Name);
  static bool IsLoaded(const QTreeWidgetItem* Node);

  bool FShowFiles = false;
};
