// The main window's layout: where the list menu stands and how large it is, the compact bar
// of drop-down menus, the left panel's width and the colours.
#include "main/MainU.h"
#include "ui_MainU.h"

#include "GuiHelper.h"
#include "methods/MethodPanelU.h"
#include "settings/Config.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <cmath>

namespace {

constexpr int LeftPanelMinWidth = 370;

QToolButton* NewBarButton(QWidget* Parent, const char* Name, const QString& Text, const QIcon& Icon)
{
  auto* b = new QToolButton(Parent);
  b->setObjectName(Name);
  b->setText(Text);
  b->setIcon(Icon);
  b->setAutoRaise(true);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setPopupMode(QToolButton::InstantPopup);
  return b;
}

// The buttons of a group in their order: by grid row, then column; panels give their own.
std::vector<QToolButton*> GroupButtons(QWidget* Buttons)
{
  std::vector<QToolButton*> result;
  auto* grid = qobject_cast<QGridLayout*>(Buttons->layout());
  if (!grid) return result;
  for (int col = 0; col < grid->columnCount(); ++col)
    for (int row = 0; row < grid->rowCount(); ++row) {
      QLayoutItem* item = grid->itemAtPosition(row, col);
      if (!item || !item->widget()) continue;
      if (auto* b = qobject_cast<QToolButton*>(item->widget()))
        result.push_back(b);
      else
        for (auto* b : item->widget()->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) result.push_back(b);
    }
  return result;
}

} // namespace

void TTolvMain::CreateLayoutControls()
{
  // The list menu stands above the grid or across the top of the whole window.
  QWidget* main = takeCentralWidget();
  auto* central = new QWidget(this);
  central->setObjectName("pnlCentral");
  auto* box = new QVBoxLayout(central);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  pnlTopMenu = new QWidget(central);
  pnlTopMenu->setObjectName("pnlTopMenu");
  auto* top = new QVBoxLayout(pnlTopMenu);
  top->setContentsMargins(0, 0, 0, 0);
  box->addWidget(pnlTopMenu);
  box->addWidget(main, 1);
  setCentralWidget(central);
  pnlTopMenu->hide();
  ui->Panel3->installEventFilter(this);

  // The heights the menu was designed with; every sizing scales these, never the current ones.
  for (QWidget* w : ui->pnlListMenuGroups->findChildren<QWidget*>())
    if (qobject_cast<QToolButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w))
      FDesignedHeights.emplace_back(w, w->sizeHint().height());

  auto* collapse = new QToolButton(ui->pnlMenuHelp);
  collapse->setObjectName("btnMenuCollapse");
  collapse->setIcon(QIcon::fromTheme("go-up", style()->standardIcon(QStyle::SP_TitleBarShadeButton)));
  FTexts.Add(collapse, [collapse] { collapse->setToolTip(tr("Compact menu")); });
  collapse->setAutoRaise(true);
  static_cast<QBoxLayout*>(ui->pnlMenuHelp->layout())->addWidget(collapse, 0, Qt::AlignLeft);
  connect(collapse, &QAbstractButton::clicked, this, [this] {
    Config.SetMenuSizing("supercompact");
    ApplyMenuLayout();
  });
  // The left panel is never narrower than its minimum, nor than its toggles, its method bar
  // and its method frames need in the current language: a strut of the minimum width joins
  // their needs in the panel's own layout.
  ui->pnlLeft->layout()->addItem(
    new QSpacerItem(TAppGuiHelper::ScaleToMonitor(LeftPanelMinWidth), 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
  ui->pnlListMenuGroups->installEventFilter(this);
  ui->splMain->installEventFilter(this);
  // Should the menu ever scroll sideways, its scroll bar goes below the group captions
  // instead of over them.
  connect(ui->pnlListMenuScrollBox->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
          &TTolvMain::FitListMenuBox);
  FitListMenuBox();
}

void TTolvMain::BuildSmallMenuToolbar()
{
  // The entries copy the buttons' captions, so a change of language builds the bar anew.
  qDeleteAll(ui->pnlSmallMenu->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly));
  for (QMenu* menu : findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
    if (menu->objectName().startsWith("mnuSmall")) delete menu;
  auto* bar = static_cast<QBoxLayout*>(ui->pnlSmallMenu->layout());
  int at = 0;
  auto addButton = [&](const char* Name, const QString& Text, const QIcon& Icon, QMenu* Menu) {
    QToolButton* b = NewBarButton(ui->pnlSmallMenu, Name, Text, Icon);
    b->setMenu(Menu);
    bar->insertWidget(at++, b);
    return b;
  };
  // One entry per button with a caption; entries follow their buttons' visibility and state.
  auto addEntries = [this](QMenu* Menu, QWidget* Buttons, const std::vector<QToolButton*>& Skip) {
    for (QToolButton* b : GroupButtons(Buttons)) {
      if (b->text().isEmpty() || std::find(Skip.begin(), Skip.end(), b) != Skip.end()) continue;
      QAction* a = Menu->addAction(b->icon(), b->text());
      a->setObjectName("mnuSmall_" + b->objectName());
      connect(a, &QAction::triggered, b, &QAbstractButton::click);
      connect(Menu, &QMenu::aboutToShow, a, [a, b, Buttons] {
        a->setVisible(b->isVisibleTo(Buttons->parentWidget()));
        a->setEnabled(b->isEnabled());
      });
    }
  };

  auto* add = new QMenu(this);
  add->setObjectName("mnuSmallAdd");
  addEntries(add, ui->pnlMenuAddButtons, {ui->btnImport});
  add->addAction(ui->btnImport->icon(), ui->btnImport->text())->setMenu(PopupImport);
  addButton("btnSmallAdd", ui->lblMenuAdd->text(), ui->btnAddFiles->icon(), add);

  auto* list = new QMenu(this);
  list->setObjectName("mnuSmallList");
  const std::vector<QToolButton*> moves = {ui->btnMoveTop, ui->btnMoveUp, ui->btnMoveDown, ui->btnMoveBottom};
  addEntries(list, ui->pnlMenuListButtons, moves);
  list->addSeparator();
  const QString moveCaptions[] = {tr("Top"), tr("Up"), tr("Down"), tr("Bottom")};
  for (size_t i = 0; i < moves.size(); ++i) {
    QToolButton* b = moves[i];
    QAction* a = list->addAction(b->icon(), moveCaptions[i]);
    a->setObjectName("mnuSmall_" + b->objectName());
    connect(a, &QAction::triggered, b, &QAbstractButton::click);
    connect(list, &QMenu::aboutToShow, a, [a, b] { a->setEnabled(b->isEnabled()); });
  }
  addButton("btnSmallList", ui->lblMenuList->text(), ui->btnLoadList->icon(), list);

  auto* options = new QMenu(this);
  options->setObjectName("mnuSmallOptions");
  // On and off entries for the two switches; exactly one of each pair is checked.
  auto addSwitch = [&](QToolButton* Button, const char* Name) {
    auto* group = new QActionGroup(options);
    QAction* on = options->addAction(Button->icon(), Button->text() + " " + tr("on"));
    QAction* off = options->addAction(Button->icon(), Button->text() + " " + tr("off"));
    on->setObjectName(QString("mnuSmall_%1On").arg(Name));
    off->setObjectName(QString("mnuSmall_%1Off").arg(Name));
    for (QAction* a : {on, off}) {
      a->setCheckable(true);
      group->addAction(a);
    }
    auto follow = [on, off, Button] {
      on->setChecked(Button->isChecked());
      off->setChecked(!Button->isChecked());
    };
    follow();
    connect(Button, &QAbstractButton::toggled, options, follow);
    connect(on, &QAction::triggered, Button, [Button, follow] {
      if (!Button->isChecked()) Button->click();
      follow();
    });
    connect(off, &QAction::triggered, Button, [Button, follow] {
      if (Button->isChecked()) Button->click();
      follow();
    });
  };
  addSwitch(ui->btnPairRename, "PairRename");
  addSwitch(ui->AutoRefresh, "AutoTest");
  options->addSeparator();
  addEntries(options, ui->pnlMenuOptionsButtons, {ui->btnPairRename, ui->AutoRefresh});
  addButton("btnSmallOptions", ui->lblMenuOptions->text(), ui->btnSettings->icon(), options);

  // The rule group has no captioned buttons; its button opens the dialog that sets the rule
  // with its separator and pattern, which the compact bar has no room for.
  QToolButton* rule = addButton("btnSmallNameCollisionRule", ui->lblMenuNameCollisionRule->text(), QIcon(), nullptr);
  rule->setPopupMode(QToolButton::DelayedPopup);
  connect(rule, &QAbstractButton::clicked, this, &TTolvMain::ChooseCollisionRule);

  auto* tools = new QMenu(this);
  tools->setObjectName("mnuSmallTools");
  addEntries(tools, ui->pnlMenuToolsButtons, {});
  QToolButton* toolsButton = addButton("btnSmallTools", ui->lblMenuTools->text(), ui->btnUndoBatch->icon(), tools);
  toolsButton->setVisible(!ui->pnlMenuTools->isHidden());

  addButton("btnSmallImport", ui->btnImport->text(), ui->btnImport->icon(), PopupImport);
  addButton("btnSmallHelp", ui->btnHelp->text(), ui->btnHelp->icon(), PopupHelp);

  auto* expand = new QToolButton(ui->pnlSmallMenu);
  expand->setObjectName("btnSmallExpand");
  expand->setIcon(QIcon::fromTheme("go-down", style()->standardIcon(QStyle::SP_TitleBarUnshadeButton)));
  expand->setToolTip(tr("Full menu"));
  expand->setAutoRaise(true);
  bar->insertWidget(at, expand);
  connect(expand, &QAbstractButton::clicked, this, [this] {
    if (!Config.MainMenuSizing2.empty()) Config.MainMenuSizing = Config.MainMenuSizing2;
    ApplyMenuLayout();
  });
}

void TTolvMain::ApplyMenuLayout()
{
  const bool small = Config.MainMenuSizing == "supercompact";
  ui->pnlSmallMenu->setVisible(small);
  ui->pnlListMenuScrollBox->setVisible(!small);
  if (auto* tools = findChild<QWidget*>("btnSmallTools")) tools->setVisible(!ui->pnlMenuTools->isHidden());
  if (small) {
    ui->pnlListMenu->setFixedHeight(ui->pnlSmallMenu->sizeHint().height() + ui->pnlBatchMode->sizeHint().height());
  } else {
    const bool compact = Config.MainMenuSizing != "normal";
    MenuScale = compact ? 0.9 : 1.111;
    for (const auto& [w, height] : FDesignedHeights)
      if (w) w->setFixedHeight(compact ? static_cast<int>(std::lround(height * 0.9)) : height);
    ui->pnlAutoTest->setFixedHeight(ui->btnSettings->maximumHeight());
    const bool names = Config.MainMenuGroupNames;
    for (QLabel* l : {ui->lblMenuAdd, ui->lblMenuList, ui->lblMenuOptions, ui->lblMenuNameCollisionRule, ui->lblMenuTools})
      l->setVisible(names);
    const int labelHeight = ui->lblMenuAdd->sizeHint().height();
    ui->pnlListMenu->setFixedHeight((names ? 0 : 4 - labelHeight) + 5 * ui->btnAddFiles->maximumHeight() +
                                    ui->pnlBatchMode->sizeHint().height() + 10);
  }
  ApplyMenuPosition();
  // Not on every move of the menu, which leaves what the box is fitted to as it was; callers
  // see the fitted box at once, before the groups' layout request comes.
  FitListMenuBox();
}

int TTolvMain::MenuWidthNeeded() const
{
  if (Config.MainMenuSizing == "supercompact")
    return static_cast<int>(std::lround(1.3 * ui->pnlSmallMenu->sizeHint().width()));
  // The right edge of the Tools group, the Help button and a margin.
  return ui->pnlListMenuGroups->sizeHint().width() - ui->pnlMenuHelp->sizeHint().width() +
         ui->btnHelp->sizeHint().width() + 15;
}

void TTolvMain::ApplyMenuPosition()
{
  const std::string& position = Config.MainMenuPosition;
  const bool automatic = position != "top" && position != "list";
  bool top = position == "top";
  if (automatic) top = ui->Panel3->width() < MenuWidthNeeded();
  QWidget* parent = top ? pnlTopMenu : ui->Panel3;
  if (ui->pnlListMenu->parentWidget() != parent) {
    // Always the first thing in its new parent.
    static_cast<QBoxLayout*>(parent->layout())->insertWidget(0, ui->pnlListMenu);
    ui->pnlListMenu->show();
  }
  pnlTopMenu->setVisible(top);
  // Where the menu stays, the window is never narrower than its captions need. Above the grid
  // in the automatic position it claims nothing: a narrower list area sends it to the top.
  ui->pnlListMenu->setMinimumWidth(automatic && !top ? 1 : 0);
}

void TTolvMain::FitListMenuBox()
{
  // The scroll box would let its groups be squeezed; it asks for their whole width instead,
  // and is as high as they are, whatever the sizing made of their buttons.
  QScrollArea* box = ui->pnlListMenuScrollBox;
  const int frame = 2 * box->frameWidth();
  const int width = ui->pnlListMenuGroups->minimumSizeHint().width() + frame;
  if (box->minimumWidth() != width) box->setMinimumWidth(width);
  QScrollBar* bar = box->horizontalScrollBar();
  const int height =
    ui->pnlListMenuGroups->sizeHint().height() + frame + (bar->maximum() > 0 ? bar->sizeHint().height() : 0);
  if (box->maximumHeight() != height || box->minimumHeight() != height) box->setFixedHeight(height);
}

bool TTolvMain::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == ui->Panel3 && Event->type() == QEvent::Resize && pnlTopMenu) {
    const std::string& position = Config.MainMenuPosition;
    if (position != "top" && position != "list") ApplyMenuPosition();
  }
  // A caption, a sizing or a button's visibility changed what the menu's groups need.
  if (Watched == ui->pnlListMenuGroups && Event->type() == QEvent::LayoutRequest) FitListMenuBox();
  // The splitter takes in what its sides need now but tells no one: the window's minimum
  // size has to follow.
  if (Watched == ui->splMain && Event->type() == QEvent::LayoutRequest) ui->splMain->updateGeometry();
  return QMainWindow::eventFilter(Watched, Event);
}

void TTolvMain::FitRuleComboToEntry()
{
  // The rule box shows its current rule whole: the menu makes room for the longer rule names
  // only while one of them is chosen.
  QComboBox* box = ui->mnNameCollisionRule;
  QStyleOptionComboBox option;
  option.initFrom(box);
  option.currentText = box->currentText();
  const QSize text(box->fontMetrics().horizontalAdvance(option.currentText), box->fontMetrics().height());
  box->setMinimumWidth(box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, box).width());
}

void TTolvMain::ApplyColorMode()
{
  TAppGuiHelper::InitThemeColors();
  // The two title bars take the theme's panel colour.
  for (QLabel* title : {ui->lblRenamingMethods, ui->lblItemDetails}) {
    title->setAutoFillBackground(true);
    QPalette p = title->palette();
    p.setColor(QPalette::Window, TAppGuiHelper::PanelColor);
    // The text stays readable on whatever shade the theme gives.
    p.setColor(QPalette::WindowText, TAppGuiHelper::PanelColor.lightness() > 128 ? Qt::black : Qt::white);
    title->setPalette(p);
  }
  if (lblUpgradeNow) {
    QPalette p = lblUpgradeNow->palette();
    p.setColor(QPalette::Link, TAppGuiHelper::IsDarkMode ? QColor(Qt::white) : QColor(Qt::blue));
    lblUpgradeNow->setPalette(p);
  }
  FMethodPanel->Methods().UpdateFrames();
}
