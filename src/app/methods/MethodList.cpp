/*
 * Keeps the ordered stack of method panels, each owned through a unique pointer together with its
 * method, and answers queries on it by position, header pointer or expanded state. Every
 * constructed list registers itself in a process-wide registry and leaves it in its destructor,
 * which lets UpdateAllHeaderCaptions reach every live list.
 */
#include "methods/MethodList.h"

#include "methods/MethodFrameU.h"
#include "methods/MethodHeaderFrameU.h"
#include "methods/MethodUI.h"
#include "engine/methods/BatchMethod.h"
#include "settings/Config.h"

#include <algorithm>

namespace {

std::vector<TMethodList*>& LiveLists()
{
  // A function-local static, so the registry exists before the first list is built.
  static std::vector<TMethodList*> lists;
  return lists;
}

} // namespace

TMethodList::TMethodList()
{
  LiveLists().push_back(this);
}

TMethodList::~TMethodList()
{
  auto& lists = LiveLists();
  lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
}

TMethodUI* TMethodList::InsertMethod(int Index, std::unique_ptr<TBatchMethod> Method, QWidget* Parent)
{
  // For example, Index 7 in a stack of 3 appends at 3, and -1 inserts at 0.
  Index = std::clamp(Index, 0, Count());
  auto panel = std::make_unique<TMethodUI>(Parent, std::move(Method));
  TMethodUI* result = panel.get();
  FItems.insert(FItems.begin() + Index, std::move(panel));
  return result;
}

void TMethodList::Delete(int Index)
{
  FItems.erase(FItems.begin() + Index);
}

void TMethodList::Move(int From, int To)
{
  if (From == To) return;
  auto panel = std::move(FItems[From]);
  // To counts in the stack after the removal: moving 0 to 2 in A, B, C gives B, C, A.
  FItems.erase(FItems.begin() + From);
  FItems.insert(FItems.begin() + To, std::move(panel));
}

int TMethodList::IndexOf(const TMethodHeaderFrame* Header) const
{
  for (int i = 0; i < Count(); ++i)
    if (FItems[i]->Header == Header) return i;
  return -1;
}

std::vector<TBatchMethod*> TMethodList::Methods() const
{
  std::vector<TBatchMethod*> methods;
  for (const auto& panel : FItems) methods.push_back(panel->Method.get());
  return methods;
}

int TMethodList::ActiveCount() const
{
  return static_cast<int>(
    std::count_if(FItems.begin(), FItems.end(), [](const auto& panel) { return panel->Method->Active; }));
}

int TMethodList::SelectedIndex() const
{
  for (int i = 0; i < Count(); ++i)
    if (FItems[i]->Expanded) return i;
  return -1;
}

void TMethodList::UpdateFrames()
{
  for (const auto& panel : FItems) panel->ApplyColorMode();
}

void TMethodList::UpdateHeaderCaptions()
{
  for (const auto& panel : FItems) panel->Header->UpdateTitle();
}

void TMethodList::StoreDefaultsAndFree()
{
  const bool any = !FItems.empty();
  for (const auto& panel : FItems) StoreMethodDefaults(*panel->Method);
  FItems.clear();
  // Saving is skipped for an empty stack, since no default changed.
  if (any) Config.Save();
}

void TMethodList::UpdateAllHeaderCaptions()
{
  for (TMethodList* list : LiveLists()) list->UpdateHeaderCaptions();
}

void StoreMethodDefaults(const TBatchMethod& Method)
{
  Config.SetMethodDefaults(Method.GetMethodName(), Method.SaveToJSON());
}
