#pragma once
// Box builders for QuickTime, MP4 and HEIF fixtures; tests write each field on its own line.
#include <string>

#include "metadata/MetaBytes.h"

namespace qtffbytes {

using namespace metabytes;

// A box: 32-bit size of the whole box, type, content.
inline std::string Box(const std::string& Type, const std::string& Content)
{
  return U32be(static_cast<uint32_t>(8 + Content.size())) + Type + Content;
}

// A box whose content starts with a version byte and 24 bits of flags.
inline std::string FullBox(const std::string& Type, unsigned Version, const std::string& Content)
{
  return Box(Type, U8(Version) + std::string(3, '\0') + Content);
}

inline std::string Ftyp(const std::string& Brand) { return Box("ftyp", Brand + U32be(0) + Brand); }

// A version 0 movie header.
inline std::string Mvhd(uint32_t Created, uint32_t Modified, uint32_t TimeScale, uint32_t Duration)
{
  return FullBox("mvhd", 0, Bytes(U32be(Created),
                                  U32be(Modified),
                                  U32be(TimeScale),
                                  U32be(Duration),
                                  std::string(80, '\0')));  // rate, volume, matrix, next track
}

// A version 0 track header of Width x Height (16.16 fixed point).
inline std::string Tkhd(unsigned Width, unsigned Height)
{
  return FullBox("tkhd", 0, Bytes(std::string(72, '\0'),  // times, ids, duration, layer, matrix
                                  U16be(Width), U16be(0),
                                  U16be(Height), U16be(0)));
}

// A user-data text item: length, language, text.
inline std::string UdtaText(const std::string& Type, const std::string& Text)
{
  return Box(Type, Bytes(U16be(static_cast<unsigned>(Text.size())), U16be(0), Text));
}

// A "keys" box of key names in the "mdta" namespace.
inline std::string Keys(std::initializer_list<std::string> Names)
{
  std::string entries;
  for (const std::string& n : Names)
    entries += Box("mdta", n);
  return FullBox("keys", 0, U32be(static_cast<uint32_t>(Names.size())) + entries);
}

// An item list entry named by four bytes (or a big-endian key index) with one data box.
inline std::string IlstItem(const std::string& Name, uint32_t TypeIndicator, const std::string& Payload,
                            uint32_t Locale = 0)
{
  return Box(Name, Box("data", Bytes(U32be(TypeIndicator), U32be(Locale), Payload)));
}

} // namespace qtffbytes
