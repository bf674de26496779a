/*
 * Shows a dialog for choosing the name-collision rule, where the separator and pattern boxes
 * appear only for the rules that use them. The caller fills the combo with captions in the
 * manager's order and sets the texts, then reads RuleIndex, Separator and Pattern after OK. Each
 * change of index maps the position to a rule id, using a rule object that the owned manager
 * creates, and shows or hides the boxes. On first show the visibility is set before the layout is
 * activated, so the dialog is centred at its final size.
 */
#include "batch/NameCollisionRuleU.h"
#include "ui_NameCollisionRuleU.h"

#include "GuiHelper.h"
#include "WindowOwner.h"
#include "engine/batch/NameCollisionRule.h"

namespace {

// The identifier of the rule kind at Position, told by a rule object of that kind.
std::string RuleId(const TNameCollisionRuleManager& Manager, int Position)
{
  // An out-of-range position, such as -1 while the combo is empty, gives "fail", so both boxes are
  // hidden for it.
  if (Position < 0 || Position >= Manager.Count()) return "fail";
  const std::unique_ptr<TNameCollisionRule> rule = Manager.CreateRule(Manager.GetRuleInfo(Position));
  return Manager.SelectByRule(rule.get()).Id;
}

} // namespace

bool TfrmNameCollisionRule::UsesSeparator(const TNameCollisionRuleManager& Manager, int Position)
{
  const std::string id = RuleId(Manager, Position);
  // For example, "ignore" shows no separator box, while "append_pattern" shows both boxes.
  return id != "fail" && id != "ignore" && id != "newname";
}

bool TfrmNameCollisionRule::UsesPattern(const TNameCollisionRuleManager& Manager, int Position)
{
  const std::string id = RuleId(Manager, Position);
  return id == "append_pattern" || id == "newname";
}

TfrmNameCollisionRule::TfrmNameCollisionRule(QWidget* Owner)
  : QDialog(Owner), ui(std::make_unique<Ui::TfrmNameCollisionRule>())
{
  ui->setupUi(this);
  // FormCreate: the manager only tells which rule a position stands for.
  FManager = std::make_unique<TNameCollisionRuleManager>();
  // SetRules clears the combo, which sets its index to -1 and fires this handler; RuleId covers
  // that case and the boxes are hidden until the new index is set.
  connect(ui->mnNameCollisionRule, &QComboBox::currentIndexChanged, this,
          &TfrmNameCollisionRule::mnNameCollisionRuleChange);
  connect(ui->btnOK, &QAbstractButton::clicked, this, &QDialog::accept);
  connect(ui->btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

TfrmNameCollisionRule::~TfrmNameCollisionRule() = default;

void TfrmNameCollisionRule::SetRules(const QStringList& Captions, int Index)
{
  ui->mnNameCollisionRule->clear();
  ui->mnNameCollisionRule->addItems(Captions);
  ui->mnNameCollisionRule->setCurrentIndex(Index);
}

void TfrmNameCollisionRule::SetSeparator(const QString& Text) { ui->mnuNameCollisionRuleSeparator->setText(Text); }
void TfrmNameCollisionRule::SetPattern(const QString& Text) { ui->mnuNameCollisionRulePattern->setText(Text); }
int TfrmNameCollisionRule::RuleIndex() const { return ui->mnNameCollisionRule->currentIndex(); }
QString TfrmNameCollisionRule::Separator() const { return ui->mnuNameCollisionRuleSeparator->text(); }
QString TfrmNameCollisionRule::Pattern() const { return ui->mnuNameCollisionRulePattern->text(); }

void TfrmNameCollisionRule::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  // The buttons are arranged and the window is centred only once, so showing the dialog again
  // keeps the user's position.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TfrmNameCollisionRule::FormShow()
{
  TAppGuiHelper::ArrangeDialogButtons(ui->btnOK, ui->btnCancel);
  // The boxes must be shown or hidden before the layout is activated, otherwise the size used for
  // centring would include hidden boxes.
  mnNameCollisionRuleChange();
  // Centred with the size the boxes of the chosen rule give it.
  layout()->activate();
  CenterOverOwner(this);
}

void TfrmNameCollisionRule::mnNameCollisionRuleChange()
{
  const int position = ui->mnNameCollisionRule->currentIndex();
  const bool separator = UsesSeparator(*FManager, position);
  const bool pattern = UsesPattern(*FManager, position);
  ui->lblNameCollisionRuleSeparator->setVisible(separator);
  ui->mnuNameCollisionRuleSeparator->setVisible(separator);
  ui->lblNameCollisionRulePattern->setVisible(pattern);
  ui->mnuNameCollisionRulePattern->setVisible(pattern);
}
