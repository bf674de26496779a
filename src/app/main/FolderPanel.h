#pragma once
#include "Translator.h"

#include <QStringList>
#include <QWidget>
#include <memory>

class QMenu;
class TShellTree;
namespace Ui {
class TFolderPanel;
}

// The folder panel of the main window's left side: a tree of folders (and files while
// "Show files" is down) from which the selected entries are added to the list.
class TFolderPanel : public QWidget {
  Q_OBJECT
public:
  explicit TFolderPanel(QWidget* Parent = nullptr);
  ~TFolderPanel() override;

  TShellTree& Tree() const;
  bool ShowFiles() const;
  void SetShowFiles(bool Value);
  QString Path() const;
  // Opens the tree at an existing folder; anything else is ignored.
  void OpenPath(const QString& Path);
  // The selected entries: existing folders and files, each list sorted, duplicates dropped.
  void GetSelectedPaths(QStringList& Files, QStringList& Folders) const;

signals:
  // "Add selected" with at least one existing entry.
  void AddPaths(const QStringList& Files, const QStringList& Folders);

protected:
  void changeEvent(QEvent* Event) override;

private:
  void btnFolderPanelAddClick();

  std::unique_ptr<Ui::TFolderPanel> ui;
  QMenu* FPopup = nullptr;
  TTranslatedTexts FTexts;
};
