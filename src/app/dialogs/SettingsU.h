#pragma once
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TConfig;

namespace Ui {
class TSettings;
}

// The settings window: five tabs bound to the settings, the data-folder location, the
// file-manager entries, the preset-file association, clearing every setting and the defaults.
class TSettings : public QDialog {
  Q_OBJECT
public:
  explicit TSettings(QWidget* Owner);
  ~TSettings() override;

  // Fills every control from S (the live settings, or a fresh object for "Default").
  void LoadFromConfig(TConfig& S);

  // What starts the program that clears the settings, and what opens a folder in the file
  // manager; tests replace them.
  static std::function<bool(const QString& Program, const QStringList& Arguments)> StartDetached;
  static std::function<void(const QString& Folder)> OpenFolder;

public slots:
  void done(int Result) override;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void btnOKClick();
  void btnSetDefaultClick();
  void btnOpenSettingsFolderClick();
  void btnClearSettingsClick();
  void cbMenuSizingChange();
  void ChangeLocation(int Location);
  void ApplyDesktopEntries();

  std::unique_ptr<Ui::TSettings> ui;
  std::vector<std::string> FLanguageCodes; // beside the entries of cbLanguage
  bool FCanChangeLocation = false;
  bool FContextMenuRegistered = false;
  bool FFileAssociated = false;
  bool FShown = false;
  bool FClosed = false;
};
