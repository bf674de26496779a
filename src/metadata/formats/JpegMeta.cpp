#include "metadata/formats/JpegMeta.h"

#include <cstring>

#include "metadata/formats/Exif.h"
#include "metadata/formats/Iptc.h"
#include "metadata/formats/JFIF.h"
#include "metadata/MetaRead.h"
#include "metadata/formats/Xmp.h"
#include "metadata/formats/XmpExtended.h"

namespace {

const char* const XmpIdentifier = "http://ns.adobe.com/xap/1.0/";
const char* const XmpExtendedIdentifier = "http://ns.adobe.com/xmp/extension/";

const char* EncodingProcessName(uint8_t Marker)
{
  switch (Marker) {
  case 0xC0: return "Baseline DCT, Huffman coding";
  case 0xC1: return "Extended sequential DCT, Huffman coding";
  case 0xC2: return "Progressive DCT, Huffman coding";
  case 0xC3: return "Lossless, Huffman coding";
  case 0xC5: return "Sequential DCT, differential Huffman coding";
  case 0xC6: return "Progressive DCT, differential Huffman coding";
  case 0xC7: return "Lossless, Differential Huffman coding";
  case 0xC9: return "Extended sequential DCT, arithmetic coding";
  case 0xCA: return "Progressive DCT, arithmetic coding";
  case 0xCB: return "Lossless, arithmetic coding";
  case 0xCD: return "Sequential DCT, differential arithmetic coding";
  case 0xCE: return "Progressive DCT, differential arithmetic coding";
  case 0xCF: return "Lossless, differential arithmetic coding";
  default: return "";
  }
}

// Frame headers are C0 to CF but for the tables and extensions C4, C8 and CC.
bool IsFrameHeader(uint8_t Marker)
{
  return Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC;
}

bool IsSkipped(uint8_t Marker)
{
  return Marker == 0xC4 || Marker == 0xC8 || Marker == 0xCC || Marker == 0xDB || Marker == 0xDD || Marker == 0xFE;
}

bool IsApp(uint8_t Marker) { return Marker >= 0xE0 && Marker <= 0xEF; }

} // namespace

// A segment: FF, marker byte, then (but for the stand-alone markers) a big-endian length
// that counts itself, and the body. The walk ends at the start of scan.
void TJpegMeta::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("JPEG");
  Stream.SetPosition(0);
  FExifBlocks = 0;
  uint8_t marker[2];
  if (Stream.Read(marker, 2) != 2 || marker[0] != 0xFF || marker[1] != 0xD8)
    return;
  for (;;) {
    if (Stream.Read(marker, 2) != 2)
      Stream.RaiseReadError();
    if (marker[0] != 0xFF)
      Stream.Raise("Invalid marker");
    uint8_t m = marker[1];
    if (!IsApp(m) && !IsFrameHeader(m) && !IsSkipped(m))
      break; // start of image or scan, restart, end of image, unknown
    uint16_t length = Stream.ReadU16BE();
    if (IsApp(m))
      ReadAppSegment(Stream, length);
    else if (IsFrameHeader(m) && length > 7)
      ReadFrameHeader(Stream, m, length);
    else
      MetaSkip(Stream, static_cast<int64_t>(length) - 2);
  }
  if (SubMeta.Count() == 0)
    ReadTrailer(Stream);
}

void TJpegMeta::ReadAppSegment(TMetaStream& Stream, uint16_t Length)
{
  TMetaMemoryStream body = Stream.CopyBlock(static_cast<int64_t>(Length) - 2);
  std::string id;
  MetaReadZStringASCII(body, id);
  if (id == "JFIF") {
    SubMeta.GetOrCreate<TJFIF>(1).LoadFromStream(body);
  } else if (id == XmpIdentifier) {
    SubMeta.GetOrCreate<TXmp>(2).LoadFromStream(body);
  } else if (id == XmpExtendedIdentifier) {
    SubMeta.GetOrCreate<TXmpExtended>(3).LoadFromStream(body);
  } else if (id == "Exif" && FExifBlocks < MaxExifBlocksPerFile) {
    ++FExifBlocks;
    MetaSkip(body, 1); // pad byte before the TIFF header
    SubMeta.GetOrCreate<TExif>(4).LoadFromStream(body);
  } else if (id == "Photoshop 3.0") {
    SubMeta.GetOrCreate<TIptc>(5).LoadFromStream(body);
  }
}

// offset  size  field (after the length)
//      0     1  sample precision
//      1     2  height
//      3     2  width
//      5     1  number of components
void TJpegMeta::ReadFrameHeader(TMetaStream& Stream, uint8_t Marker, uint16_t Length)
{
  uint8_t precision = Stream.ReadU8();
  uint16_t height = Stream.ReadU16BE();
  uint16_t width = Stream.ReadU16BE();
  uint8_t components = Stream.ReadU8();
  // Straight into the dictionary: the first frame header wins.
  Values.AddValue("ImageWidth", std::to_string(width));
  Values.AddValue("ImageHeight", std::to_string(height));
  Values.AddValue("EncodingProcess", EncodingProcessName(Marker));
  Values.AddValue("BitsPerSample", std::to_string(precision));
  Values.AddValue("ColorComponents", std::to_string(components));
  MetaSkip(Stream, static_cast<int64_t>(Length) - 8);
}

// An IPTC block appended behind the image:
//   block: "IPTC", 8 bytes, the IPTC datasets
//   trailer (last 12 bytes): "AXS!", big-endian offset n of the block minus 12, 4 bytes
void TJpegMeta::ReadTrailer(TMetaStream& Stream)
{
  if (Stream.Size() < 12)
    return;
  int64_t trailer = Stream.Size() - 12;
  Stream.SetPosition(trailer);
  char sig[4];
  Stream.ReadBuffer(sig, 4);
  if (std::memcmp(sig, "AXS!", 4) != 0)
    return;
  int64_t start = static_cast<int64_t>(Stream.ReadU32BE()) + 12;
  if (start < trailer)
    Stream.SetPosition(start);
  TMetaMemoryStream block = Stream.CopyBlock(start < trailer ? trailer - start : 0);
  char head[4];
  block.ReadBuffer(head, 4);
  if (std::memcmp(head, "IPTC", 4) != 0)
    return;
  MetaSkip(block, 8);
  SubMeta.GetOrCreate<TIptc>(5).LoadFromStream(block);
}
