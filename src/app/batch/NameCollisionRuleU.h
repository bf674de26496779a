#pragma once
#include <QDialog>
#include <QStringList>
#include <memory>

class TNameCollisionRuleManager;
namespace Ui {
class TfrmNameCollisionRule;
}

// Chooses the name-collision rule with its separator and pattern. The caller fills it from
// its own rule controls and reads the choice back after OK.
class TfrmNameCollisionRule : public QDialog {
  Q_OBJECT
public:
  explicit TfrmNameCollisionRule(QWidget* Owner);
  ~TfrmNameCollisionRule() override;

  void SetRules(const QStringList& Captions, int Index);
  void SetSeparator(const QString& Text);
  void SetPattern(const QString& Text);
  int RuleIndex() const;
  QString Separator() const;
  QString Pattern() const;

  // Which boxes a rule uses: the separator for every rule but fail, ignore and new name; the
  // pattern for append pattern and new name. Position is the rule's place in the manager.
  static bool UsesSeparator(const TNameCollisionRuleManager& Manager, int Position);
  static bool UsesPattern(const TNameCollisionRuleManager& Manager, int Position);

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FormShow();
  void mnNameCollisionRuleChange();

  std::unique_ptr<Ui::TfrmNameCollisionRule> ui;
  std::unique_ptr<TNameCollisionRuleManager> FManager;
  bool FShown = false;
};
