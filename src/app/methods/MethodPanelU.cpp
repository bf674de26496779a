/*
 * Runs the stack of methods in the main window. It finds the scroll area, placeholder label,
 * preset combo and bar buttons by object name, builds the context and add menus, and owns the
 * TMethodList of panels. Changes to the stack go through InsertMethodUI, DeleteMethod or
 * MoveMethod and are followed by LayoutMethodList, which rebuilds the vertical layout in stack
 * order and refreshes which commands are enabled. At most one panel is expanded, and that one is
 * the selection the commands act on. BeginUpdate and EndUpdate nest a counter that holds back
 * layout until the outermost EndUpdate, and user actions end by emitting MethodsChanged.
 */
#include "methods/MethodPanelU.h"
#include "methods/FlowLayout.h"

#include "AppMessages.h"
#include "GuiHelper.h"
#include "methods/MethodFrameU.h"
#include "methods/MethodHeaderFrameU.h"
#include "methods/MethodUI.h"
#include "engine/methods/BatchMethodPersist.h"
#include "engine/batch/NameCollisionRule.h"
#include "settings/Config.h"
#include "strings/Lang.h"

#include <QComboBox>
#include <QEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

TMethodPanel::TMethodPanel(QMainWindow* Window) : QObject(Window), FWindow(Window)
{
  setObjectName("MethodPanel");
  // The widgets are looked up by object name in the window, so these names must match the window's
  // form.
  pnlMethods = Window->findChild<QScrollArea*>("pnlMethods");
  FContents = pnlMethods->widget();
  lblNoMethodsFound = Window->findChild<QLabel*>("lblNoMethodsFound");
  PresetsCombo = Window->findChild<QComboBox*>("PresetsCombo");
  // The stack is laid out here, top to bottom: the placeholder, then header and frame of
  // every method, then the free space.
  FLayout = qobject_cast<QVBoxLayout*>(FContents->layout());
  FLayout->setSpacing(0);
  // Clicks on the placeholder and, below, layout requests of the contents are handled in
  // eventFilter.
  lblNoMethodsFound->installEventFilter(this);
  // The stack never scrolls sideways: its frames wrap or shrink to the panel's width, and
  // the panel is never narrower than the narrowest they can be.
  pnlMethods->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FContents->installEventFilter(this);
  BuildMethodMenus();
  ConnectBar();
  FillPresetsCombo({});
  LayoutMethodList();
}

TMethodPanel::~TMethodPanel() = default;

void TMethodPanel::BuildMethodMenus()
{
  AddMethodPopup = new QMenu(FWindow);
  AddMethodPopup->setObjectName("AddMethodPopup");

  PopupMethod = new QMenu(FWindow);
  PopupMethod->setObjectName("PopupMethod");
  // FTexts keeps each caption as a callback so Retranslate can apply it again after a language
  // change. Other code finds the entries by these object names.
  FTexts.AddSubmenu(PopupMethod, "mniAddMethod", [] { return tr("Add Method"); });
  FTexts.AddSubmenu(PopupMethod, "mniChangeMethod", [] { return tr("Change Method to"); });
  connect(FTexts.AddAction(PopupMethod, "mniDuplicateMethod", [] { return tr("Duplicate"); }), &QAction::triggered,
          this, &TMethodPanel::DuplicateMethod);
  PopupMethod->addSeparator();
  connect(FTexts.AddAction(PopupMethod, "mniDeleteMethod", [] { return tr("Delete"); }), &QAction::triggered, this,
          &TMethodPanel::DeleteSelected);
  connect(FTexts.AddAction(PopupMethod, "mniClearMethods", [] { return tr("Clear"); }), &QAction::triggered, this,
          &TMethodPanel::ClearWithConfirmation);
  PopupMethod->addSeparator();
  connect(FTexts.AddAction(PopupMethod, "mniMethodTop", [] { return tr("Top"); }), &QAction::triggered, this,
          [this] { MoveSelected(-1, true); });
  connect(FTexts.AddAction(PopupMethod, "mniMethodUp", [] { return tr("Up"); }), &QAction::triggered, this,
          [this] { MoveSelected(-1, false); });
  connect(FTexts.AddAction(PopupMethod, "mniMethodDown", [] { return tr("Down"); }), &QAction::triggered, this,
          [this] { MoveSelected(1, false); });
  connect(FTexts.AddAction(PopupMethod, "mniMethodBottom", [] { return tr("Bottom"); }), &QAction::triggered, this,
          [this] { MoveSelected(1, true); });
  PopupMethod->addSeparator();
  connect(FTexts.AddAction(PopupMethod, "mniChangeDescription", [] { return tr("Change description..."); }),
          &QAction::triggered, this, &TMethodPanel::ChangeDescription);
  connect(FTexts.AddAction(PopupMethod, "mniMethodHelp", [] { return tr("Help..."); }), &QAction::triggered, this,
          &TMethodPanel::ShowSelectedHelp);
  PopupMethod->addSeparator();
  connect(FTexts.AddAction(PopupMethod, "mniCheckAllMethods", [] { return tr("Check all"); }), &QAction::triggered,
          this, [this] { SetAllActive(true); });
  connect(FTexts.AddAction(PopupMethod, "mniUncheckAllMethods", [] { return tr("Uncheck all"); }),
          &QAction::triggered, this, [this] { SetAllActive(false); });
  PopupMethod->addSeparator();
  connect(FTexts.AddAction(PopupMethod, "mniLoadMethodList", [] { return tr("Load Method List"); }),
          &QAction::triggered, this, &TMethodPanel::LoadMethodListClick);
  connect(FTexts.AddAction(PopupMethod, "mniSaveMethodList", [] { return tr("Save Method List"); }),
          &QAction::triggered, this, &TMethodPanel::SaveMethodListClick);
  // The move entries are enabled just before the menu opens, from the selection at that moment.
  connect(PopupMethod, &QMenu::aboutToShow, this, &TMethodPanel::PopupMethodOpen);
}

void TMethodPanel::Retranslate()
{
  FTexts.Apply();
  FillPresetsCombo({});
}

void TMethodPanel::ConnectBar()
{
  auto button = [this](const char* Name) { return FWindow->findChild<QToolButton*>(Name); };
  const struct {
    const char* Name;
    const char* Theme;
    QStyle::StandardPixmap Fallback;
  } icons[] = {{"btnAddMethod", "list-add", QStyle::SP_FileDialogNewFolder},
               {"btnRemoveMethod", "list-remove", QStyle::SP_DialogDiscardButton},
               {"btnClearMethods", "edit-clear", QStyle::SP_DialogResetButton},
               {"btnMethodTop", "go-top", QStyle::SP_ArrowUp},
               {"btnMethodUp", "go-up", QStyle::SP_ArrowUp},
               {"btnMethodDown", "go-down", QStyle::SP_ArrowDown},
               {"btnMethodBottom", "go-bottom", QStyle::SP_ArrowDown},
               {"btnLoadMethods", "document-open", QStyle::SP_DialogOpenButton},
               {"btnSaveMethods", "document-save", QStyle::SP_DialogSaveButton}};
  for (const auto& i : icons) {
    QToolButton* b = button(i.Name);
    // The theme icon is preferred; the style's standard pixmap is used where the theme has none.
    b->setIcon(QIcon::fromTheme(i.Theme, FWindow->style()->standardIcon(i.Fallback)));
    // Every button of the bar shows its caption as its hint.
    FTexts.Add(b, [b] { b->setToolTip(b->text()); });
  }
  connect(button("btnAddMethod"), &QToolButton::clicked, this, [this, button] {
    QToolButton* b = button("btnAddMethod");
    // The add menu opens just below the button's lower left corner.
    AddMethodPopup->popup(b->mapToGlobal(QPoint(0, b->height())));
  });
  connect(button("btnRemoveMethod"), &QToolButton::clicked, this, &TMethodPanel::DeleteSelected);
  connect(button("btnClearMethods"), &QToolButton::clicked, this, &TMethodPanel::ClearWithConfirmation);
  connect(button("btnMethodTop"), &QToolButton::clicked, this, [this] { MoveSelected(-1, true); });
  connect(button("btnMethodUp"), &QToolButton::clicked, this, [this] { MoveSelected(-1, false); });
  connect(button("btnMethodDown"), &QToolButton::clicked, this, [this] { MoveSelected(1, false); });
  connect(button("btnMethodBottom"), &QToolButton::clicked, this, [this] { MoveSelected(1, true); });
  connect(button("btnLoadMethods"), &QToolButton::clicked, this, &TMethodPanel::LoadMethodListClick);
  connect(button("btnSaveMethods"), &QToolButton::clicked, this, &TMethodPanel::SaveMethodListClick);
  connect(PresetsCombo, &QComboBox::activated, this, &TMethodPanel::PresetsComboSelect);
}

int TMethodPanel::AddMethod(TBatchMethodClass MethodClass, bool Expand, const nlohmann::ordered_json* Settings)
{
  std::unique_ptr<TBatchMethod> method = MethodClass();
  // Settings come from the caller, otherwise from the stored defaults of the kind. With neither,
  // the method keeps its own initial values.
  if (!Settings) Settings = Config.GetMethodDefaults(method->GetMethodName());
  if (Settings) method->LoadFromJSON(*Settings);
  return InsertMethodUI(std::move(method), Expand);
}

int TMethodPanel::InsertMethodUI(std::unique_ptr<TBatchMethod> Method, bool Expand)
{
  const int selected = FMethods.SelectedIndex();
  // A new method goes right after the selected one, or to the end when none is expanded. For
  // example, with panel 1 of 4 selected it lands at 2.
  const int index = selected >= 0 ? selected + 1 : FMethods.Count();
  TMethodUI* panel = FMethods.InsertMethod(index, std::move(Method), FContents);
  TMethodHeaderFrame* header = panel->Header;
  connect(header, &TMethodHeaderFrame::OnTitleClick, this, &TMethodPanel::FocusMethod);
  connect(header, &TMethodHeaderFrame::OnDelete, this, &TMethodPanel::DeleteMethodUI);
  connect(header, &TMethodHeaderFrame::OnChange, this, &TMethodPanel::MethodChange);
  // Header and frame changes both end in MethodChange, which emits MethodsChanged.
  connect(panel->Frame, &TMethodFrame::OnChange, this, &TMethodPanel::MethodChange);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QWidget::customContextMenuRequested, this,
          [this, header](const QPoint& Pos) { PopupMethod->popup(header->mapToGlobal(Pos)); });
  if (Expand) {
    // Collapsing every other panel keeps at most one expanded, so SelectedIndex names the new one.
    for (int i = 0; i < FMethods.Count(); ++i)
      if (FMethods[i] != panel && FMethods[i]->Expanded) FMethods[i]->SetExpanded(false);
    panel->Expand();
  }
  LayoutMethodList();
  // A whole preset is laid out once at its end; each method's layout pass would make loading
  // a long stack take quadratic time.
  if (FUpdateCount == 0) ScrollIntoView(index);
  return index;
}

void TMethodPanel::DeleteMethod(int Index)
{
  if (Index < 0 || Index >= FMethods.Count()) return;
  // The removed method's settings become the defaults of its kind and are saved before the panel
  // is freed.
  StoreMethodDefaults(*FMethods[Index]->Method);
  Config.Save();
  FMethods.Delete(Index);
  LayoutMethodList();
  // The view moves to the method above the removed one; removing the first scrolls nowhere.
  if (Index >= 1) ScrollIntoView(Index - 1);
  if (FMethods.IsEmpty()) PresetsCombo->setCurrentIndex(-1);
}

void TMethodPanel::DeleteMethodUI(TMethodHeaderFrame* Header)
{
  DeleteMethod(FMethods.IndexOf(Header));
  emit MethodsChanged();
}

void TMethodPanel::FocusMethod(TMethodHeaderFrame* Header)
{
  const int index = FMethods.IndexOf(Header);
  if (index < 0) return;
  TMethodUI* panel = FMethods[index];
  // Clicking the title of the expanded panel collapses it and leaves no selection. Any other title
  // collapses the rest and expands its own panel.
  if (panel->Expanded) {
    panel->SetExpanded(false);
  } else {
    for (int i = 0; i < FMethods.Count(); ++i)
      if (FMethods[i]->Expanded) FMethods[i]->SetExpanded(false);
    panel->Expand();
  }
  LayoutMethodList();
  ScrollIntoView(index);
}

void TMethodPanel::MoveMethod(int From, int To)
{
  FMethods.Move(From, To);
  LayoutMethodList();
  ScrollIntoView(From);
}

void TMethodPanel::LayoutMethodList()
{
  // Between BeginUpdate and EndUpdate nothing is laid out; EndUpdate calls this again when the
  // count reaches zero.
  if (FUpdateCount > 0) return;
  lblNoMethodsFound->setVisible(FMethods.IsEmpty());
  pnlMethods->verticalScrollBar()->setValue(0);
  // The placeholder stays first; every other item is laid anew in stack order.
  while (FLayout->count() > 1) delete FLayout->takeAt(1);
  // Deleting the taken layout items above leaves their widgets alive, so each header and frame is
  // only added back here.
  for (int i = 0; i < FMethods.Count(); ++i) {
    TMethodUI* panel = FMethods[i];
    // Renumbering here keeps each header's number equal to its position after inserts, moves and
    // deletes.
    panel->SetIndex(i);
    FLayout->addWidget(panel->Header);
    FLayout->addSpacing(1);
    FLayout->addWidget(panel->Frame);
    panel->Header->show();
    // Collapsed panels keep their frame in the layout, but hidden.
    panel->Frame->setVisible(panel->Expanded);
  }
  // The stretch at the end keeps the stack at the top of the scroll area.
  FLayout->addStretch(1);
  UpdateCommandStates();
}

void TMethodPanel::UpdateCommandStates()
{
  const int selected = FMethods.SelectedIndex();
  const bool any = !FMethods.IsEmpty();
  const bool up = selected > 0;
  // For 3 methods with index 2 selected, up is true and down is false. With none selected, both
  // are false.
  const bool down = selected >= 0 && selected < FMethods.Count() - 1;
  const struct {
    const char* Name;
    bool Enabled;
  } states[] = {{"btnRemoveMethod", selected >= 0}, {"btnClearMethods", any}, {"btnSaveMethods", any},
                {"btnMethodUp", up},                {"btnMethodTop", up},    {"btnMethodDown", down},
                {"btnMethodBottom", down}};
  // A bar button that is not found is skipped.
  for (const auto& s : states)
    if (auto* b = FWindow->findChild<QToolButton*>(s.Name)) b->setEnabled(s.Enabled);
  PopupMethod->findChild<QAction*>("mniDeleteMethod")->setEnabled(selected >= 0);
  PopupMethod->findChild<QAction*>("mniClearMethods")->setEnabled(any);
  PopupMethod->findChild<QAction*>("mniSaveMethodList")->setEnabled(any);
}

void TMethodPanel::PopupMethodOpen()
{
  const int selected = FMethods.SelectedIndex();
  const bool up = selected > 0;
  const bool down = selected < FMethods.Count() - 1;
  for (const char* name : {"mniMethodTop", "mniMethodUp"}) PopupMethod->findChild<QAction*>(name)->setEnabled(up);
  for (const char* name : {"mniMethodDown", "mniMethodBottom"})
    PopupMethod->findChild<QAction*>(name)->setEnabled(down);
}

void TMethodPanel::ClearMethods()
{
  FMethods.StoreDefaultsAndFree();
  LayoutMethodList();
  PresetsCombo->setCurrentIndex(-1);
}

void TMethodPanel::BeginUpdate()
{
  ++FUpdateCount;
}

void TMethodPanel::EndUpdate()
{
  // An EndUpdate without a matching BeginUpdate throws. Nested pairs lay out only when the count
  // returns to zero.
  if (FUpdateCount <= 0) throw std::logic_error("Update count cannot be decremented.");
  if (--FUpdateCount == 0) LayoutMethodList();
}

void TMethodPanel::StoreDefaults() const
{
  // Writes the defaults without saving the configuration.
  for (TBatchMethod* method : FMethods.Methods()) StoreMethodDefaults(*method);
}

void TMethodPanel::MethodChange()
{
  emit MethodsChanged();
}

void TMethodPanel::MoveSelected(int Delta, bool ToEnd)
{
  const int selected = FMethods.SelectedIndex();
  if (selected < 0) return;
  const int last = FMethods.Count() - 1;
  // For 5 methods with index 2 selected, Top aims at 0, Up at 1, Down at 3 and Bottom at 4. A
  // target off the stack, or equal to the selection, changes nothing.
  int target = ToEnd ? (Delta < 0 ? 0 : last) : selected + Delta;
  if (target < 0 || target > last || target == selected) return;
  MoveMethod(selected, target);
  emit MethodsChanged();
}

void TMethodPanel::ScrollIntoView(int Index)
{
  if (Index < 0 || Index >= FMethods.Count()) return;
  // The layout is activated first so the header's geometry is current before the scroll area
  // measures it.
  FLayout->activate();
  pnlMethods->ensureWidgetVisible(FMethods[Index]->Header, 0, 0);
}

void TMethodPanel::DuplicateMethod()
{
  const int selected = FMethods.SelectedIndex();
  if (selected < 0) return;
  TBatchMethod& original = *FMethods[selected]->Method;
  // The copy is built from the original's current settings rather than from the stored defaults of
  // its kind.
  const nlohmann::ordered_json settings = original.SaveToJSON();
  const int index = AddMethod(ClassOf(original), true, &settings);
  // InsertMethodUI places the copy right after the expanded original, so in that case index is
  // selected + 1 and no move happens.
  if (index != selected + 1 && index != FMethods.Count() - 1) MoveMethod(index, selected + 1);
  LayoutMethodList();
  emit MethodsChanged();
}

TBatchMethodClass TMethodPanel::ClassOf(const TBatchMethod& Method) const
{
  // Each entry's class is instantiated once to compare its dynamic type with the given method; a
  // method of no listed kind throws.
  for (const TMethodIndexEntry& entry : MethodIndex().Entries)
    if (entry.MethodClass && typeid(*entry.MethodClass()) == typeid(Method)) return entry.MethodClass;
  throw std::runtime_error("Unknown method (" + Method.GetMethodName() + ")");
}

void TMethodPanel::BuildAddMethodMenus()
{
  QWidget* bar = FWindow->findChild<QWidget*>("mnuAddBatchMethod");
  // The quick-add buttons wrap into rows: the panel is narrower than all of them together.
  delete bar->layout();
  // The old layout is deleted first because a widget holds only one layout.
  auto* barLayout = new TFlowLayout(bar);
  QMenu* addSub = PopupMethod->findChild<QMenu*>("mniAddMethod");
  QMenu* changeSub = PopupMethod->findChild<QMenu*>("mniChangeMethod");
  for (const TMethodIndexEntry& entry : MethodIndex().Entries) {
    if (!entry.MethodClass || entry.Name.empty()) continue;
    const std::unique_ptr<TBatchMethod> sample = entry.MethodClass();
    // Kinds without a settings frame get no button and no menu entries.
    if (!HasMethodFrame(*sample)) continue;
    const QString caption = QString::fromStdString(entry.Name);
    const QString id = QString::fromStdString(sample->GetMethodName());

    auto* button = new TBatchMethodToolButton(entry.MethodClass, bar);
    button->setObjectName("btnQuickAdd_" + id);
    button->setText(QString::fromStdString(sample->GetDisplayName()));
    button->setToolTip(caption);
    barLayout->addWidget(button);
    // Each button and menu entry carries its method class, which is read back when it fires.
    connect(button, &QToolButton::clicked, this, [this, button] { AddMethodClick(button->MethodClass); });

    // The same kind is offered in the bar's add menu and in the context menu's add submenu.
    for (QMenu* menu : {AddMethodPopup, addSub}) {
      auto* item = new TBatchMethodMenuItem(entry.MethodClass, caption, menu);
      item->setObjectName("mniAdd_" + id);
      menu->addAction(item);
      connect(item, &QAction::triggered, this, [this, item] { AddMethodClick(item->MethodClass); });
    }
    auto* change = new TBatchMethodMenuItem(entry.MethodClass, caption, changeSub);
    change->setObjectName("mniChangeTo_" + id);
    changeSub->addAction(change);
    connect(change, &QAction::triggered, this, [this, change] { ChangeMethodClick(change->MethodClass); });
  }
}

void TMethodPanel::AddMethodClick(TBatchMethodClass MethodClass)
{
  const int selected = FMethods.SelectedIndex();
  if (selected >= 0) {
    // The selected method's settings become defaults before the new method is added after it and
    // expanded.
    StoreMethodDefaults(*FMethods[selected]->Method);
    Config.Save();
  }
  AddMethod(MethodClass, true, nullptr);
  emit MethodsChanged();
}

void TMethodPanel::ChangeMethodClick(TBatchMethodClass MethodClass)
{
  const int selected = FMethods.SelectedIndex();
  if (selected < 0) return;
  // The replaced method's settings do not become defaults.
  FMethods.Delete(selected);
  // With the selected panel gone, no panel is expanded, so the replacement is appended and then
  // moved back. In a stack of 4 with index 1 selected, it is added at 3 and moved to 1.
  const int index = AddMethod(MethodClass, true, nullptr);
  MoveMethod(index, selected);
  LayoutMethodList();
  emit MethodsChanged();
}

void TMethodPanel::DeleteSelected()
{
  const int selected = FMethods.SelectedIndex();
  if (selected >= 0) DeleteMethod(selected);
  emit MethodsChanged();
}

void TMethodPanel::ClearWithConfirmation()
{
  if (!FMethods.IsEmpty() && AskYesNo(FWindow, LangQ("lang.msg_confirm_clearmethodlist"))) ClearMethods();
  emit MethodsChanged();
}

void TMethodPanel::ChangeDescription()
{
  const int selected = FMethods.SelectedIndex();
  if (selected < 0) return;
  TMethodUI* panel = FMethods[selected];
  bool ok = false;
  const QString text = QInputDialog::getText(
    FWindow, QString::fromStdString(LangText("lang.txtdescription")),
    QString::fromStdString(LangText("lang.inputmessagedescription")), QLineEdit::Normal,
    QString::fromStdString(panel->Method->Description), &ok);
  // Cancelling the dialog leaves the description unchanged.
  if (ok) {
    panel->Method->Description = text.toStdString();
    panel->Header->UpdateTitle();
  }
  emit MethodsChanged();
}

void TMethodPanel::ShowSelectedHelp()
{
  const int selected = FMethods.SelectedIndex();
  // The user guide opens at the keyword of the selected method's frame.
  if (selected >= 0) TAppGuiHelper::OpenUserGuide(TAppGuiHelper::HelpKeyword(FMethods[selected]->Frame));
  emit MethodsChanged();
}

void TMethodPanel::SetAllActive(bool Active)
{
  for (int i = 0; i < FMethods.Count(); ++i) {
    FMethods[i]->Method->Active = Active;
    // Each header is refreshed so its switch image follows the new flag.
    FMethods[i]->Header->UpdateTitle();
  }
}

void TMethodPanel::UpdateMinimumWidth()
{
  // The panel must fit the widest minimum of its contents plus the vertical scroll bar and the
  // frame on both sides. For example, 300 plus 16 plus 2 gives 318.
  const int need = FContents->minimumSizeHint().width() + pnlMethods->verticalScrollBar()->sizeHint().width() +
                   2 * pnlMethods->frameWidth();
  // The width is set only when it differs, so a repeated layout request with the same hint changes
  // nothing.
  if (pnlMethods->minimumWidth() != need) pnlMethods->setMinimumWidth(need);
}

bool TMethodPanel::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == FContents && Event->type() == QEvent::LayoutRequest) UpdateMinimumWidth();
  // A click on the placeholder shown for an empty stack only emits MethodsChanged.
  if (Watched == lblNoMethodsFound && Event->type() == QEvent::MouseButtonRelease) emit MethodsChanged();
  // The base call lets every event through, so the watched widgets still handle them.
  return QObject::eventFilter(Watched, Event);
}
