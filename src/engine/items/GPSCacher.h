#pragma once
#include "engine/items/RenInfo.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Failed lookups in this process (answers that were not the expected JSON). After ten, items
// get 119 at once and no more queries are made. Tests set it back to 0.
extern int32_t GeoFailureCount;

// The base address of the reverse-geocoding service that the setting names, with a trailing
// "/", or "" when none is set or it is not one to send positions to: only https, or http to
// this machine.
std::string GeoServerBase();

// Turns the GPS positions of a run's items into place names, asking the reverse-geocoding
// service once for every 70 positions: "<base>geo?[population=N&]xy=lat,lng;lat,lng...",
// answered by a JSON array with one object per position.
class TGPSCacher {
public:
  struct TPending {
    std::string Position; // "lat,lng"
    TRenInfo* Item;
  };

  // Fetches the place names of every item of Items that has a position and none yet. A
  // lookup that cannot be answered (no server set, no answer) sends nothing more and gives
  // the pending items 119 for this run only: they are asked again in the next run.
  void FetchLocations();
  std::vector<TPending> CollectPending();
  // One query; false when it got no answer at all.
  bool QueryServer(const std::vector<TPending>& Batch);
  static void ApplyLocation(TRenInfo& Item, const nlohmann::ordered_json& Answer);

  TRenInfoList Items; // borrowed
  std::string ServerBase = GeoServerBase();
};

// What the batch runner calls at the first place-name request of a run, with the run's items.
void CacheGPSLocations(const TRenInfoList& Items);
