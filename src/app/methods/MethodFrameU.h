#pragma once
#include <QWidget>
#include <cstdint>
#include <typeindex>

class QAbstractButton;
class QComboBox;
class TBatchMethod;

// The base of every method settings frame. A frame never runs the engine: it copies its
// controls into its method and signals a change. While it is filled from its method, the
// loading flag keeps the controls' own change signals from reaching the method.
class TMethodFrame : public QWidget {
  Q_OBJECT
public:
  explicit TMethodFrame(QWidget* Parent = nullptr);

  // Binds the frame to its method (not owned) and fills the controls. The help keyword
  // becomes "method_" and the method's identifier. Null unbinds a frame that is released.
  void SetMethod(TBatchMethod* Method);
  TBatchMethod* GetMethod() const { return FMethod; }
  bool IsLoading() const { return FLoading; }
  // Frames that paint colours of their own refresh them for the colour mode.
  virtual void ApplyColorMode() {}

public slots:
  // Copies every control into the method, applies the frame's rules and raises OnChange.
  void ControlChanged();
  void btnConditionClick();

signals:
  void OnChange(TMethodFrame* Sender);

protected:
  // The kind's own part: the method's fields into the controls, the controls into the
  // method's fields, and the visibility and enabling rules that both end with.
  virtual void LoadControls() = 0;
  virtual void SaveControls() = 0;
  virtual void UpdateControls() {}
  // The window texts again in the current language; controls keep their values.
  virtual void Retranslate() {}
  void changeEvent(QEvent* Event) override;

  // Binds the change signal of every editing control of the frame to ControlChanged and
  // the condition button, when there is one, to btnConditionClick. Called once after setupUi.
  void BindControls();
  // The text as a decimal integer into Value; Value is kept when the text is not one.
  static void TextToInt(const QString& Text, int32_t& Value);
  // A tag button beside Edit: it opens the tag picker for Edit, which offers a plain number
  // only with AllowNumber and shows the frame's "chkRegularExpressions" box, if there is one.
  // A tag written into Edit reaches the method through Edit's change signal.
  void BindTagButton(QAbstractButton* Button, QWidget* Edit, bool AllowNumber);
  // Fills Combo with "1st" to "9th", after "All" when WithAll, in the current language; the
  // selected entry stays selected.
  static void FillOrdinalCombo(QComboBox* Combo, bool WithAll);
  // The apply-to entries again in the current language; the selected entry stays selected.
  static void RefillApplyToCombo(QComboBox* Combo);

private:
  TBatchMethod* FMethod = nullptr;
  bool FLoading = false;
};

// A frame of one method kind: typed access to its method.
template <class TMethod>
class TMethodFrameOf : public TMethodFrame {
public:
  using TMethodFrame::TMethodFrame;

protected:
  TMethod& Method() const { return *static_cast<TMethod*>(GetMethod()); }
};

using TMethodFrameCreator = TMethodFrame* (*)(QWidget* Parent);

// The frame class of a method class. Each frame's own source file registers itself with a
// TMethodFrameRegistration, so a new kind's frame needs no edit anywhere else.
void RegisterMethodFrame(std::type_index MethodClass, TMethodFrameCreator Creator);
bool HasMethodFrame(const TBatchMethod& Method);
// A new, hidden settings frame for Method, owned by Parent and bound to Method. A method
// class without a frame raises "Unknown batch method: " and its class name.
TMethodFrame* CreateMethodFrame(TBatchMethod& Method, QWidget* Parent);

template <class TMethod, class TFrame>
struct TMethodFrameRegistration {
  TMethodFrameRegistration()
  {
    RegisterMethodFrame(typeid(TMethod), [](QWidget* Parent) -> TMethodFrame* { return new TFrame(Parent); });
  }
};
