/*
 * Implements the base settings frame and the registry that maps method classes to frame factories.
 * CreateMethodFrame looks up the method's class, builds the frame hidden and binds it through
 * SetMethod, which fills the controls under the loading flag and then runs UpdateControls.
 * BindControls wires every editing control to ControlChanged, which saves, updates and emits
 * OnChange unless the frame is loading or unbound. A language change retranslates under the same
 * flag and lines up the label and button columns of the frame's grids.
 */
#include "methods/MethodFrameU.h"

#include "methods/BatchMethodConditionU.h"
#include "tags/InsertTagWndU.h"
#include "AppMessages.h"
#include "GuiHelper.h"
#include "engine/methods/BatchMethod.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <algorithm>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace {

// A function-local static exists before its first use, so registrations from other files' static
// objects work whatever order they run in.
std::unordered_map<std::type_index, TMethodFrameCreator>& FrameClasses()
{
  static std::unordered_map<std::type_index, TMethodFrameCreator> classes;
  return classes;
}

std::string ClassName(const std::type_info& Type)
{
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, freed here with std::free; if demangling fails, the
  // mangled name is used.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(Type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(Type.name());
}

} // namespace

TMethodFrame::TMethodFrame(QWidget* Parent) : QWidget(Parent) {}

namespace {

// Sets the loading flag for its own lifetime, also when filling fails.
struct TLoading {
  bool& Flag;
  explicit TLoading(bool& F) : Flag(F) { Flag = true; }
  ~TLoading() { Flag = false; }
};

} // namespace

// FMethod is set before the null check, so a null method unbinds the frame. The loading flag
// covers filling, the condition button and UpdateControls, so none of their signals reach the
// method.
void TMethodFrame::SetMethod(TBatchMethod* Method)
{
  FMethod = Method;
  if (!Method) return;
  TAppGuiHelper::SetHelpKeyword(this, QString::fromStdString("method_" + Method->GetMethodName()));
  TLoading loading(FLoading);
  LoadControls();
  if (auto* button = findChild<QAbstractButton*>("btnCondition")) UpdateConditionButton(button, *Method);
  UpdateControls();
}

void TMethodFrame::changeEvent(QEvent* Event)
{
  // Refilling combos during retranslation fires their change signals, which the flag blocks. Label
  // widths change with the language, so the columns are aligned again.
  if (Event->type() == QEvent::LanguageChange) {
    TLoading loading(FLoading);
    Retranslate();
    AlignGridColumns();
  }
  QWidget::changeEvent(Event);
}

void TMethodFrame::ControlChanged()
{
  if (FLoading || !FMethod) return;
  SaveControls();
  UpdateControls();
  emit OnChange(this);
}

void TMethodFrame::btnConditionClick()
{
  if (!FMethod) return;
  auto* button = findChild<QAbstractButton*>("btnCondition");
  // The button is looked up before the dialog opens, and OnChange is raised only when the
  // condition was changed.
  if (EditMethodCondition(*FMethod)) emit OnChange(this);
  // The dialog may have been closed with the method released underneath it.
  if (FMethod && button) UpdateConditionButton(button, *FMethod);
}

// Searches all descendants. Calling it twice would connect each control twice, so ControlChanged
// would run twice per edit.
void TMethodFrame::BindControls()
{
  for (auto* edit : findChildren<QLineEdit*>()) {
    // A combo box's own line edit reports through the combo box.
    if (qobject_cast<QComboBox*>(edit->parentWidget())) continue;
    connect(edit, &QLineEdit::textChanged, this, &TMethodFrame::ControlChanged);
  }
  for (auto* edit : findChildren<QPlainTextEdit*>())
    connect(edit, &QPlainTextEdit::textChanged, this, &TMethodFrame::ControlChanged);
  for (auto* combo : findChildren<QComboBox*>())
    connect(combo, &QComboBox::currentIndexChanged, this, &TMethodFrame::ControlChanged);
  for (auto* check : findChildren<QCheckBox*>())
    connect(check, &QCheckBox::toggled, this, &TMethodFrame::ControlChanged);
  // A radio group reports once, for the button that became checked.
  for (auto* radio : findChildren<QRadioButton*>())
    connect(radio, &QRadioButton::toggled, this, [this](bool On) {
      if (On) ControlChanged();
    });
  for (auto* spin : findChildren<QSpinBox*>())
    connect(spin, &QSpinBox::valueChanged, this, &TMethodFrame::ControlChanged);
  if (auto* button = findChild<QAbstractButton*>("btnCondition"))
    connect(button, &QAbstractButton::clicked, this, &TMethodFrame::btnConditionClick);
  AlignGridColumns();
}

// First collects the widgets that stand in column 1 or higher of any grid, and drops every grid
// nested inside one of them. Column 0 of each remaining grid with two or more columns then gets
// the widest single-span label, so labels of 80 and 120 pixels in two grids give both a 120-pixel
// column. Column 2 is widened the same way.
void TMethodFrame::AlignGridColumns()
{
  // A grid that stands in a field column of another (the Timestamp frame's date and time
  // parts) has labels of its own; only grids that start at the frame's label column line up.
  QList<QGridLayout*> grids = findChildren<QGridLayout*>();
  QSet<QWidget*> inFields;
  for (QGridLayout* grid : grids)
    for (int i = 0; i < grid->count(); ++i) {
      int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
      grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
      if (column > 0 && grid->itemAt(i)->widget()) inFields.insert(grid->itemAt(i)->widget());
    }
  grids.removeIf([&](QGridLayout* Grid) {
    for (QWidget* w = Grid->parentWidget(); w && w != this; w = w->parentWidget())
      if (inFields.contains(w)) return true;
    return false;
  });
  int widths[3] = {0, 0, 0};
  QSet<QGridLayout*> withButtons;
  for (QGridLayout* grid : grids) {
    for (int i = 0; i < grid->count(); ++i) {
      int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
      grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
      QWidget* widget = grid->itemAt(i)->widget();
      // Marks a grid with any item that covers column 2, even one spanning into it from column 0
      // or 1.
      if (column <= 2 && column + columnSpan > 2) withButtons.insert(grid);
      if ((column == 0 || column == 2) && columnSpan == 1 && widget)
        widths[column] = std::max(widths[column], widget->sizeHint().width());
    }
  }
  for (QGridLayout* grid : grids) {
    if (grid->columnCount() < 2) continue;
    grid->setColumnMinimumWidth(0, widths[0]);
    // An empty button column gets no spacing before it, so it takes that spacing itself.
    if (widths[2] > 0)
      grid->setColumnMinimumWidth(2, widths[2] + (withButtons.contains(grid) ? 0 : grid->horizontalSpacing()));
  }
}

void TMethodFrame::TextToInt(const QString& Text, int32_t& Value)
{
  bool ok = false;
  // Surrounding spaces are ignored: " 12 " gives 12. An empty text, "-" or a number outside the
  // int range fails and keeps Value.
  const int32_t v = Text.trimmed().toInt(&ok, 10);
  if (ok) Value = v;
}

void TMethodFrame::BindTagButton(QAbstractButton* Button, QWidget* Edit, bool AllowNumber)
{
  // Falls back from the "tag" theme icon to "insert-text".
  Button->setIcon(QIcon::fromTheme("tag", QIcon::fromTheme("insert-text")));
  // Without an icon theme the flat button would not show at all.
  if (Button->icon().isNull()) Button->setText("<>");
  connect(Button, &QAbstractButton::clicked, this, [this, Edit, AllowNumber] {
    TInsertTagWnd::ExecuteFor(Edit, AllowNumber, findChild<QCheckBox*>("chkRegularExpressions"));
  });
}

// The index is saved before clearing, and -1 becomes 0. With WithAll, index 0 is "All" and index 1
// is the 1st.
void TMethodFrame::FillOrdinalCombo(QComboBox* Combo, bool WithAll)
{
  const int selected = Combo->currentIndex();
  Combo->clear();
  if (WithAll) Combo->addItem(LangQ("lang.txtall"));
  for (int n = 1; n <= 9; ++n) Combo->addItem(LangQ(("lang.nth" + std::to_string(n)).c_str()));
  Combo->setCurrentIndex(std::max(0, selected));
}

void TMethodFrame::RefillApplyToCombo(QComboBox* Combo)
{
  const int selected = Combo->currentIndex();
  Combo->clear();
  TAppGuiHelper::FillApplyToCombo(Combo);
  // The old index is restored as it was, including -1.
  Combo->setCurrentIndex(selected);
}

void RegisterMethodFrame(std::type_index MethodClass, TMethodFrameCreator Creator)
{
  // Registering the same method class again replaces the earlier creator.
  FrameClasses()[MethodClass] = Creator;
}

bool HasMethodFrame(const TBatchMethod& Method)
{
  return FrameClasses().count(typeid(Method)) > 0;
}

TMethodFrame* CreateMethodFrame(TBatchMethod& Method, QWidget* Parent)
{
  // The key is the typeid of the method object, so only the class registered for it matches.
  const auto found = FrameClasses().find(typeid(Method));
  if (found == FrameClasses().end())
    throw std::runtime_error("Unknown batch method: " + ClassName(typeid(Method)));
  TMethodFrame* frame = found->second(Parent);
  // The frame starts hidden; the caller shows it once it is placed.
  frame->hide();
  frame->SetMethod(&Method);
  return frame;
}
