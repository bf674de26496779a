#pragma once
#include <memory>
#include <vector>

class QWidget;
class TBatchMethod;
class TMethodHeaderFrame;
class TMethodUI;

// The method stack of the main window, in the order in which the methods are applied.
// At most one panel is expanded, and that one is the selected method.
class TMethodList {
public:
  TMethodList();
  ~TMethodList();
  TMethodList(const TMethodList&) = delete;
  TMethodList& operator=(const TMethodList&) = delete;

  // A new panel for the method, inserted at Index (clamped to the stack).
  TMethodUI* InsertMethod(int Index, std::unique_ptr<TBatchMethod> Method, QWidget* Parent);
  // Frees the panel at Index with its method.
  void Delete(int Index);
  void Move(int From, int To);

  int Count() const { return static_cast<int>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  TMethodUI* operator[](int Index) const { return FItems.at(Index).get(); }
  int IndexOf(const TMethodHeaderFrame* Header) const;
  // The methods in stack order, active or not.
  std::vector<TBatchMethod*> Methods() const;

  int ActiveCount() const;
  // The first expanded panel, -1 when all are collapsed.
  int SelectedIndex() const;
  void UpdateFrames();
  void UpdateHeaderCaptions();
  // Every method's settings become the defaults of its kind, in stack order (a later
  // method of a kind wins); then every panel is freed and, when there was one, the
  // settings are saved.
  void StoreDefaultsAndFree();

  // Every header of every stack re-reads its title (after a condition was edited).
  static void UpdateAllHeaderCaptions();

private:
  std::vector<std::unique_ptr<TMethodUI>> FItems;
};

// Stores a method's settings as the defaults of its kind.
void StoreMethodDefaults(const TBatchMethod& Method);
