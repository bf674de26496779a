#pragma once
#include "Translator.h"
#include "methods/MethodList.h"
#include "engine/methods/BatchMethod.h"
#include "engine/batch/NameCollisionRule.h"
#include "util/BatchMode.h"

#include <QAction>
#include <QObject>
#include <QString>
#include <QToolButton>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

class QComboBox;
class QLabel;
class QMainWindow;
class QMenu;
class QScrollArea;
class QVBoxLayout;
class TMethodFrame;
class TMethodHeaderFrame;

// What a preset holds besides its methods. The window keeps it: it hands it over for a
// save (the rule not owned) and takes it from a loaded preset (the rule owned).
struct TPresetState {
  const TNameCollisionRule* Rule = nullptr;
  std::unique_ptr<TNameCollisionRule> LoadedRule;
  TBatchMode BatchMode = bmRename;
  std::string OutputFolder;
  bool PairRename = true;
};

// A quick-add button and an add-menu entry: each carries the method kind it adds.
class TBatchMethodToolButton : public QToolButton {
public:
  TBatchMethodToolButton(TBatchMethodClass AMethodClass, QWidget* Parent)
    : QToolButton(Parent), MethodClass(AMethodClass) {}
  TBatchMethodClass MethodClass;
};
class TBatchMethodMenuItem : public QAction {
public:
  TBatchMethodMenuItem(TBatchMethodClass AMethodClass, const QString& Caption, QObject* Parent)
    : QAction(Caption, Parent), MethodClass(AMethodClass) {}
  TBatchMethodClass MethodClass;
};

// The main window's method stack: its panels in the scroll box, the method bar, the add
// and method menus, the recent presets and the method list files. The window's widgets
// are found by their names; the window hears of every change that needs a new preview
// through MethodsChanged.
class TMethodPanel : public QObject {
  Q_OBJECT
public:
  explicit TMethodPanel(QMainWindow* Window);
  ~TMethodPanel() override;

  TMethodList& Methods() { return FMethods; }

  // A new method of the kind, from Settings or else from the kind's stored defaults.
  // Returns its index.
  int AddMethod(TBatchMethodClass MethodClass, bool Expand, const nlohmann::ordered_json* Settings);
  // Inserts after the selected method, or at the end when none is selected.
  int InsertMethodUI(std::unique_ptr<TBatchMethod> Method, bool Expand);
  // The method's settings become its kind's defaults; then it leaves the stack.
  void DeleteMethod(int Index);
  void DeleteMethodUI(TMethodHeaderFrame* Header);
  // Expands a collapsed method (collapsing the others) or collapses an expanded one.
  void FocusMethod(TMethodHeaderFrame* Header);
  void MoveMethod(int From, int To);
  void LayoutMethodList();
  // Every method's settings become its kind's defaults; then the stack is emptied.
  void ClearMethods();
  // While the update counter is above 0 the stack is not laid out; the last EndUpdate lays
  // it out once.
  void BeginUpdate();
  void EndUpdate();

  // Every method's settings become the defaults of its kind, a later method of a kind
  // winning; the settings are not saved here.
  void StoreDefaults() const;

  // The quick-add buttons and the add and change menus, in the registry's order; kinds
  // without a settings frame are not offered.
  void BuildAddMethodMenus();
  // Replaces the stack (and the window's batch settings) by a preset file's. A file that
  // cannot be read whole (an empty one included) raises EFileReadError and changes nothing.
  void LoadPresetFile(const std::string& Path, bool AddToRecent);
  void SaveMethodsToFile(const std::string& Path, bool AddToRecent);
  // Puts the path first in the recent presets (paths compare byte for byte), keeping 20.
  void AddRecentMethodFile(const std::string& Path);
  // Refills the presets combo box and selects the line Name (empty: the line shown before).
  void FillPresetsCombo(QString Name);

  // The window's side of a preset; without them a preset carries the defaults and the
  // window takes only the pair-renaming switch.
  std::function<TPresetState()> GetPresetState;
  std::function<void(TPresetState&)> ApplyPresetState;

  // The panel's own texts in the current language, once the window's definition has its own.
  void Retranslate();

  // Changes the description of the selected method through an input box.
  void ChangeDescription();
  void SetAllActive(bool Active);

  QMenu* PopupMethod = nullptr;
  QMenu* AddMethodPopup = nullptr;

public slots:
  // A method's settings were edited in its frame or its header.
  void MethodChange();

signals:
  // Anything that changes what a preview would show.
  void MethodsChanged();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void BuildMethodMenus();
  void ConnectBar();
  void UpdateCommandStates();
  void PopupMethodOpen();
  void MoveSelected(int Delta, bool ToEnd);
  void ScrollIntoView(int Index);
  // The scroll box asks for the width of its widest frame at its narrowest, and its scroll bar.
  void UpdateMinimumWidth();
  void DuplicateMethod();
  void DeleteSelected();
  void ClearWithConfirmation();
  void ShowSelectedHelp();
  void AddMethodClick(TBatchMethodClass MethodClass);
  void ChangeMethodClick(TBatchMethodClass MethodClass);
  void PresetsComboSelect(int Index);
  void LoadMethodListClick();
  void SaveMethodListClick();
  std::string PresetFolder();
  TBatchMethodClass ClassOf(const TBatchMethod& Method) const;
  TPresetState CurrentPresetState() const;

  QMainWindow* FWindow;
  TMethodList FMethods;
  int FUpdateCount = 0;
  QScrollArea* pnlMethods = nullptr;
  QWidget* FContents = nullptr;
  QVBoxLayout* FLayout = nullptr;
  QLabel* lblNoMethodsFound = nullptr;
  QComboBox* PresetsCombo = nullptr;
  TTranslatedTexts FTexts;
};
