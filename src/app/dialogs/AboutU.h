#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class TAbout;
}

// The program's name and version with links to the maker's site and forum. It frees itself
// when it closes.
class TAbout : public QDialog {
  Q_OBJECT
public:
  explicit TAbout(QWidget* Parent = nullptr);
  ~TAbout() override;

  // "Tolvane 4.03.00", with "p" for a portable installation.
  static QString ProgramNameText(bool Portable);

protected:
  void showEvent(QShowEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

private:
  void FormCreate();
  void FormShow();
  void FormDestroy();
  void lblWebsiteLinkClick();
  void lblForumLinkClick();

  std::unique_ptr<Ui::TAbout> ui;
  bool FShown = false;
};
