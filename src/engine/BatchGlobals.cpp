/*
 * Holds the state batch runs leave for the counting and date tags; BatchItems starts at an empty
 * static list and returns to it on reset.
 */
#include "engine/BatchGlobals.h"

#include <algorithm>

namespace {
const TRenInfoList NoItems;
}

const TRenInfoList* BatchItems = &NoItems;
int32_t BatchItemCount = 0;
TDateTime BatchDateTime = 0;
TFolderCounters FolderCounters;

int32_t CountCheckedItems(int32_t N)
{
  if (N <= 0) return 0;
  // N beyond the list is cut to its size, e.g. N 10 with 4 items counts among all 4.
  const auto End = BatchItems->begin() + std::min<size_t>(static_cast<size_t>(N), BatchItems->size());
  return static_cast<int32_t>(std::count_if(BatchItems->begin(), End, [](const TRenInfo* Item) { return Item->Checked; }));
}

void ResetBatchGlobals()
{
  BatchItems = &NoItems;
  BatchItemCount = 0;
  BatchDateTime = 0;
  FolderCounters.clear();
}
