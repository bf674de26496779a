#include "metadata/formats/AiffMeta.h"

#include "metadata/MetaRead.h"
#include "metadata/formats/ID3.h"

namespace {

// A real file holds a handful of chunks; the cap only stops a crafted run of empty ones.
constexpr int MaxChunks = 4096;

} // namespace

// Big-endian throughout: a "FORM" chunk (identifier, 32-bit size, form type "AIFF" or
// "AIFC") holding chunks of identifier, 32-bit size, content and a pad byte after an odd
// size. The walk goes on over further FORM chunks while the file has bytes.
void TAiffMeta::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("AIFF");
  int chunks = 0;
  while (!MetaAtEnd(Stream)) {
    const std::string id = Stream.ReadString(4);
    const int64_t formEnd = static_cast<int64_t>(Stream.ReadU32BE()) + Stream.Position();
    const std::string form = Stream.ReadString(4);
    if (id != "FORM" || (form != "AIFF" && form != "AIFC"))
      return;
    while (!MetaAtEnd(Stream) && Stream.Position() < formEnd)
      if (++chunks > MaxChunks || !ReadChunk(Stream))
        return;
  }
}

// COMM content: channel count (16-bit), sample frames (32-bit), sample size (16-bit), sample
// rate (80-bit extended float); only the channel count is read.
bool TAiffMeta::ReadChunk(TMetaStream& Stream)
{
  const std::string id = Stream.ReadString(4);
  const int32_t size = static_cast<int32_t>(Stream.ReadU32BE());
  if (size < 0)
    return false;
  const int64_t start = Stream.Position();
  if (size > 0) {
    static const struct {
      const char* Id;
      const char* Key;
    } texts[] = {{"NAME", "Name"}, {"AUTH", "Author"}, {"(c) ", "Copyright"}};
    if (id == "COMM") {
      AddInteger("NumChannels", Stream.ReadU16BE());
    } else if (id == "ID3 ") {
      SubMeta.GetOrCreate<TID3>(1).LoadFromStream(Stream);
      Stream.SetFormat("AIFF"); // the tag read on this stream named it ID3
    } else {
      for (const auto& t : texts)
        if (id == t.Id) {
          std::string text;
          MetaReadMacString(Stream, text, static_cast<uint32_t>(size));
          AddValue(t.Key, MetaCutAtZero(std::move(text)));
        }
    }
  }
  Stream.SetPosition(start + size + (size & 1));
  return true;
}
