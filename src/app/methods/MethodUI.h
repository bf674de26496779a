#pragma once
#include "methods/MethodFrameU.h"
#include "methods/MethodHeaderFrameU.h"

#include <QPointer>
#include <cstdint>
#include <memory>

class QWidget;
class TBatchMethod;

// One method of the stack: the method, its header and its settings frame, which is shown
// only while the panel is expanded.
class TMethodUI {
public:
  // Creates the header and the settings frame on Parent (the stack's scroll box), both
  // hidden until the stack lays them out. Raises for a method kind without a frame.
  TMethodUI(QWidget* Parent, std::unique_ptr<TBatchMethod> AMethod);
  // Header and frame go through the toolkit's deferred release: one of their own events
  // may still be running.
  ~TMethodUI();
  TMethodUI(const TMethodUI&) = delete;
  TMethodUI& operator=(const TMethodUI&) = delete;

  bool IsCollapsed() const { return !Expanded; }
  void SetExpanded(bool Flag);
  void Expand() { SetExpanded(true); }
  void SetIndex(int32_t AIndex);
  // Frames that paint colours of their own follow the colour mode again.
  void ApplyColorMode();

  std::unique_ptr<TBatchMethod> Method;
  // Guarded: the scroll box may go first when the whole window is torn down.
  QPointer<TMethodHeaderFrame> Header;
  QPointer<TMethodFrame> Frame;
  bool Expanded = false;
  QWidget* Parent = nullptr;
  int32_t Index = 0;
};
