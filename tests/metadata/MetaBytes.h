#pragma once
// Byte builders for metadata fixtures: tests write each field of a file on its own line.
#include <cstdint>
#include <string>
#include <vector>

namespace metabytes {

inline std::string U8(unsigned V) { return std::string(1, static_cast<char>(V & 0xFF)); }
inline std::string U16le(unsigned V) { return U8(V) + U8(V >> 8); }
inline std::string U16be(unsigned V) { return U8(V >> 8) + U8(V); }
inline std::string U32le(uint32_t V) { return U16le(V & 0xFFFF) + U16le(V >> 16); }
inline std::string U32be(uint32_t V) { return U16be(V >> 16) + U16be(V & 0xFFFF); }
// A literal with its zero bytes, without the terminating one: Lit("Exif\0\0") is 6 bytes.
template <size_t N> std::string Lit(const char (&S)[N]) { return std::string(S, N - 1); }

inline std::string Bytes() { return std::string(); }
template <class... Rest> std::string Bytes(const std::string& First, const Rest&... R) { return First + Bytes(R...); }

// One IFD entry; Data holds the value bytes in the file's byte order.
struct Entry {
  uint16_t Tag;
  uint16_t Type;
  uint32_t Count;
  std::string Data;
};

// Lays out a TIFF structure: header, IFD0 with the pointers to the EXIF and GPS directories
// added, each directory followed by the values that do not fit in an entry, then IFD1.
class Tiff {
public:
  explicit Tiff(bool BigEndian, uint16_t Magic = 42) : FBig(BigEndian), FMagic(Magic) {}
  std::string U16(unsigned V) const { return FBig ? U16be(V) : U16le(V); }
  std::string U32(uint32_t V) const { return FBig ? U32be(V) : U32le(V); }
  std::string Rational(uint32_t N, uint32_t D) const { return U32(N) + U32(D); }
  Entry Ascii(uint16_t Tag, const std::string& Text) const
  {
    return {Tag, 2, static_cast<uint32_t>(Text.size() + 1), Text + std::string(1, '\0')};
  }
  Entry Short(uint16_t Tag, unsigned V) const { return {Tag, 3, 1, U16(V) + U16(0)}; }
  Entry Long(uint16_t Tag, uint32_t V) const { return {Tag, 4, 1, U32(V)}; }
  Entry Rat(uint16_t Tag, uint32_t N, uint32_t D) const { return {Tag, 5, 1, Rational(N, D)}; }

  std::string Build(std::vector<Entry> Ifd0, const std::vector<Entry>& ExifIfd = {},
                    const std::vector<Entry>& GpsIfd = {}, const std::vector<Entry>& Ifd1 = {}) const
  {
    // Pointer values are patched once the directories' places are known.
    if (!ExifIfd.empty())
      Ifd0.push_back(Long(34665, 0));
    if (!GpsIfd.empty())
      Ifd0.push_back(Long(34853, 0));
    std::string out = (FBig ? "MM" : "II") + U16(FMagic) + U32(8);
    size_t ifd0Next = 0;
    WriteIfd(out, Ifd0, &ifd0Next);
    size_t exifAt = out.size();
    if (!ExifIfd.empty())
      WriteIfd(out, ExifIfd, nullptr);
    size_t gpsAt = out.size();
    if (!GpsIfd.empty())
      WriteIfd(out, GpsIfd, nullptr);
    if (!Ifd1.empty()) {
      out.replace(ifd0Next, 4, U32(static_cast<uint32_t>(out.size())));
      WriteIfd(out, Ifd1, nullptr);
    }
    for (size_t i = 0; i < Ifd0.size(); ++i) {
      size_t valueAt = 8 + 2 + 12 * i + 8;
      if (Ifd0[i].Tag == 34665)
        out.replace(valueAt, 4, U32(static_cast<uint32_t>(exifAt)));
      if (Ifd0[i].Tag == 34853)
        out.replace(valueAt, 4, U32(static_cast<uint32_t>(gpsAt)));
    }
    return out;
  }

private:
  void WriteIfd(std::string& Out, const std::vector<Entry>& Ifd, size_t* NextAt) const
  {
    size_t start = Out.size();
    size_t dataAt = start + 2 + 12 * Ifd.size() + 4;
    std::string data;
    Out += U16(static_cast<unsigned>(Ifd.size()));
    for (const Entry& e : Ifd) {
      Out += U16(e.Tag) + U16(e.Type) + U32(e.Count);
      if (e.Data.size() <= 4) {
        Out += e.Data + std::string(4 - e.Data.size(), '\0');
      } else {
        Out += U32(static_cast<uint32_t>(dataAt + data.size()));
        data += e.Data;
      }
    }
    if (NextAt)
      *NextAt = Out.size();
    Out += U32(0);
    Out += data;
  }

  bool FBig;
  uint16_t FMagic;
};

// A JPEG segment: FF, marker, big-endian length counting itself, body.
inline std::string Segment(unsigned Marker, const std::string& Body)
{
  return U8(0xFF) + U8(Marker) + U16be(static_cast<unsigned>(Body.size() + 2)) + Body;
}

// A baseline frame header of Width x Height, 8 bits, 3 components.
inline std::string Sof(unsigned Marker, unsigned Width, unsigned Height)
{
  return Segment(Marker, Bytes(U8(8),          // precision
                               U16be(Height),  // lines
                               U16be(Width),   // samples per line
                               U8(3),          // components
                               Lit("\x01\x22\x00\x02\x11\x01\x03\x11\x01")));
}

// A TIFF structure in big-endian order holding one ASCII tag.
inline std::string TiffWithText(uint16_t Tag, const std::string& Text)
{
  Tiff t(true);
  return t.Build({t.Ascii(Tag, Text)});
}

// An XMP packet without the xpacket header whose one property is dc:title.
inline std::string XmpTitlePacket(const std::string& Title)
{
  return "<x:xmpmeta><rdf:RDF><rdf:Description xmlns:dc=\"dc\"><dc:title>" + Title +
         "</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>";
}

} // namespace metabytes
