#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class TSelectLanguage;
}

// Chooses the user interface language from the installed catalogues. OK switches to the
// chosen language and stores it; Cancel changes nothing.
class TSelectLanguage : public QDialog {
  Q_OBJECT
public:
  explicit TSelectLanguage(QWidget* Parent = nullptr);
  ~TSelectLanguage() override;
  // True once OK switched to a language.
  bool LanguageChosen() const { return FChosen; }

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FormCreate();
  void FormShow();
  void btnOKClick();

  std::unique_ptr<Ui::TSelectLanguage> ui;
  bool FShown = false;
  bool FChosen = false;
};
