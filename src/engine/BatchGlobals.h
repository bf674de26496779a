#pragma once
#include "engine/RenInfo.h"
#include "util/DateTime.h"

#include <cstdint>
#include <string>
#include <unordered_map>

// What a batch run sets up for the tags that count and date. The values stay after the run,
// so tags evaluated outside a run (the grid's tag column) count with the last one.

// The run's items, in list order; an empty list before the first run.
extern const TRenInfoList* BatchItems;
// The number the counters count: every work item, or the checked ones when unchecked items
// are skipped. 32 bits: lists can hold more than 65,535 items.
extern int32_t BatchItemCount;
// The local date and time at the start of the run.
extern TDateTime BatchDateTime;

// One counter per folder, keyed by the folder path with its trailing "/" and compared byte for
// byte (two folders that differ only in case are two folders). Emptied at the end of every run.
using TFolderCounters = std::unordered_map<std::string, int32_t>;
extern TFolderCounters FolderCounters;

// The number of checked items among the first N items of BatchItems; 0 when N is 0 or less.
int32_t CountCheckedItems(int32_t N);

// Back to the state before the first run. Whoever frees the list of the last run calls it,
// so that BatchItems never points at freed items.
void ResetBatchGlobals();
