#include "engine/BatchGlobals.h"

#include <algorithm>

const TRenInfoList* BatchItems = nullptr;
uint16_t BatchItemCount = 0;
TDateTime BatchDateTime = 0;
TFolderCounters FolderCounters;

int32_t CountCheckedItems(int32_t N)
{
  if (N <= 0 || !BatchItems) return 0;
  const auto End = BatchItems->begin() + std::min<size_t>(static_cast<size_t>(N), BatchItems->size());
  return static_cast<int32_t>(std::count_if(BatchItems->begin(), End, [](const TRenInfo* Item) { return Item->Checked; }));
}
