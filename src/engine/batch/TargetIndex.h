#pragma once
#include "util/TextMap.h"

#include <string>
#include <string_view>

// Answers "does an entry of this kind stand at this path?" for the validation of a batch.
// A stat per item costs a directory search each; for a folder that many items of the batch
// go to, one listing read up front answers them all. Listings are used only where a name
// can match just itself: on a file system or folder that ignores case, every answer comes
// from the system as before.
class TTargetIndex {
public:
  // Folder (with its trailing "/") receives Count items of the batch.
  void Expect(std::string_view Folder, size_t Count);
  // Reads the listings that pay off. Call once after every Expect.
  void Prepare();
  // True when an entry of the given kind exists at Path (links followed, as stat does).
  bool Exists(const std::string& Path, bool Folder) const;

private:
  struct TListing {
    size_t Expected = 0;
    bool Read = false;
    TTextMap<unsigned char> Entries; // name -> d_type
  };
  TTextMap<TListing> FFolders;
};
