/*
 * Reads an IPTC block as a series of datasets. LoadFromStream first steps over a Photoshop
 * resource header if the block has one, then reads each 5-byte dataset header and passes the
 * fields to ReadDataset. ReadDataset names the dataset with DatasetName, reads it as a number or
 * as ASCII text according to NumericSize, and formats record 2 dates, times and codes with
 * FormatRecord2. AddJoined stores the value, and appends repeats to the first one. Reading stops
 * at a bad marker, at an unnamed extended dataset, when five bytes or fewer remain, or after
 * MaxDatasets datasets.
 */
#include "metadata/formats/Iptc.h"

#include "metadata/MetaRead.h"

namespace {

// A joined value (Keywords) grows no further than this; real ones hold a few hundred bytes.
constexpr size_t MaxJoinedSize = 64 * 1024;
// Real blocks hold tens of datasets; this only stops crafted ones.
constexpr int MaxDatasets = 100000;
// Longer texts give no value.
constexpr int16_t MaxTextLength = 255;
// The first byte of every dataset. LoadFromStream also uses it to tell a bare block from one that
// sits behind a Photoshop header.
constexpr uint8_t TagMarker = 0x1C;

// Gives null for any record other than 1, 2 or 3, and for any dataset not listed. ReadDataset then
// skips the data, or stops reading when the length is negative.
const char* DatasetName(uint8_t Record, uint8_t Dataset)
{
  if (Record == 1) {
    switch (Dataset) {
    case 1: return "Envelope";
    case 2: return "Application";
    case 3: return "NewsPhoto";
    case 7: return "PreObjectData";
    case 8: return "ObjectData";
    case 9: return "PostObjectData";
    case 240: return "FotoStation";
    default: return nullptr;
    }
  }
  if (Record == 2) {
    switch (Dataset) {
    case 0: return "ApplicationRecordVersion";
    case 3: return "ObjectTypeReference";
    case 4: return "ObjectAttributeReference";
    case 5: return "ObjectName";
    case 7: return "EditStatus";
    case 8: return "EditorialUpdate";
    case 10: return "Urgency";
    case 12: return "SubjectReference";
    case 15: return "Category";
    case 20: return "SupplementalCategories";
    case 22: return "FixtureIdentifier";
    case 25: return "Keywords";
    case 26: return "ContentLocationCode";
    case 27: return "ContentLocationName";
    case 30: return "ReleaseDate";
    case 35: return "ReleaseTime";
    case 37: return "ExpirationDate";
    case 38: return "ExpirationTime";
    case 40: return "SpecialInstructions";
    case 42: return "ActionAdvised";
    case 45: return "ReferenceService";
    case 47: return "ReferenceDate";
    case 50: return "ReferenceNumber";
    case 55: return "DateCreated";
    case 60: return "TimeCreated";
    case 62: return "DigitalCreationDate";
    case 63: return "DigitalCreationTime";
    case 65: return "OriginatingProgram";
    case 70: return "ProgramVersion";
    case 75: return "ObjectCycle";
    case 80: return "By-line";
    case 85: return "By-lineTitle";
    case 90: return "City";
    case 92: return "Sub-location";
    case 95: return "Province-State";
    case 100: return "Country-PrimaryLocationCode";
    case 101: return "Country-PrimaryLocationName";
    case 103: return "OriginalTransmissionReference";
    case 105: return "Headline";
    case 110: return "Credit";
    case 115: return "Source";
    case 116: return "CopyrightNotice";
    case 118: return "Contact";
    case 120: return "Caption-Abstract";
    case 121: return "LocalCaption";
    case 122: return "Writer-Editor";
    case 130: return "ImageType";
    case 131: return "ImageOrientation";
    case 135: return "LanguageIdentifier";
    case 150: return "AudioType";
    case 151: return "AudioSamplingRate";
    case 152: return "AudioSamplingResolution";
    case 153: return "AudioDuration";
    case 154: return "AudioOutcue";
    case 184: return "JobID";
    case 185: return "MasterDocumentID";
    case 186: return "ShortDocumentID";
    case 187: return "UniqueDocumentID";
    case 188: return "OwnerID";
    case 221: return "Prefs";
    case 225: return "ClassifyState";
    case 228: return "SimilarityIndex";
    case 230: return "DocumentNotes";
    case 231: return "DocumentHistory";
    case 232: return "ExifCameraInfo";
    default: return nullptr;
    }
  }
  if (Record == 3) {
    switch (Dataset) {
    case 0: return "NewsPhotoVersion";
    case 10: return "PictureNumber";
    case 20: return "ImageWidth";
    case 30: return "ImageHeight";
    case 40: return "PixelWidth";
    case 50: return "PixelHeight";
    case 55: return "SupplementalType";
    case 60: return "ColorRepresentation";
    case 64: return "InterchangeColorSpace";
    case 65: return "ColorSequence";
    case 84: return "NumIndexEntries";
    case 86: return "BitsPerSample";
    case 90: return "SampleStructure";
    case 100: return "ScanningDirection";
    case 102: return "ImageRotation";
    case 120: return "QuantizationMethod";
    case 130: return "ExcursionTolerance";
    case 135: return "BitsPerComponent";
    case 140: return "MaximumDensityRange";
    case 145: return "GammaCompensatedValue";
    default: return nullptr;
    }
  }
  return nullptr;
}

// Size in bytes of a numeric dataset, 0 for a text.
int NumericSize(uint8_t Record, uint8_t Dataset)
{
  // Dataset 0 is a two-byte number in every record, such as ApplicationRecordVersion (2:0) and
  // NewsPhotoVersion (3:0).
  if (Dataset == 0)
    return 2;
  // All other datasets outside record 3 are texts, Urgency (2:10) among them.
  if (Record != 3)
    return 0;
  switch (Dataset) {
  // Two-byte big-endian numbers, such as ImageWidth (3:20).
  case 20: case 30: case 40: case 50: case 60: case 84: case 86: case 140: case 145:
    return 2;
  // One-byte numbers, such as SupplementalType (3:55).
  case 55: case 64: case 65: case 90: case 100: case 102: case 120: case 130: case 135:
    return 1;
  default:
    return 0;
  }
}

// Record 2 texts: CCYYMMDD dates, HHMMSS+HHMM times and two coded values.
std::string FormatRecord2(uint8_t Dataset, const std::string& Text)
{
  switch (Dataset) {
  case 30: case 37: case 55: case 62:
    // An 8-character date gets dashes, so "12345678" becomes "1234-56-78". Any other length is
    // kept as written.
    if (Text.size() == 8)
      return Text.substr(0, 4) + "-" + Text.substr(4, 2) + "-" + Text.substr(6, 2);
    break;
  case 35: case 38: case 60: case 63:
    // An 11-character time with a signed zone offset, so "123045+0200" becomes "12:30:45+02:00".
    if (Text.size() == 11)
      return Text.substr(0, 2) + ":" + Text.substr(2, 2) + ":" + Text.substr(4, 2) + Text.substr(6, 1) +
             Text.substr(7, 2) + ":" + Text.substr(9, 2);
    break;
  case 75:
    // ObjectCycle (2:75) codes. An unknown code falls through and is returned unchanged.
    if (Text == "a") return "morning";
    if (Text == "p") return "evening";
    if (Text == "b") return "both";
    break;
  case 131:
    // ImageOrientation (2:131) codes.
    if (Text == "P") return "Portrait";
    if (Text == "L") return "Landscape";
    if (Text == "S") return "Square";
    break;
  default:
    break;
  }
  return Text;
}

} // namespace

// A block either starts at its first dataset or behind a 12-byte Photoshop resource header:
//   "8BIM" (4), resource number (2), empty name (2), size (4)
// then datasets:
// offset  size  field
//      0     1  tag marker 1C
//      1     1  record number
//      2     1  dataset number
//      3     2  data length, big-endian, signed (top bit: an extended dataset)
//      5     n  data
void TIptc::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("IPTC");
  // Steps back over the byte just read so that the loop reads it again as a marker. Otherwise it
  // skips the other 11 bytes of the Photoshop header without checking them.
  if (Stream.ReadU8() == TagMarker)
    MetaSkip(Stream, -1);
  else
    MetaSkip(Stream, 11);
  // Needs at least six bytes left, so a zero-length dataset that fills exactly the last five bytes
  // is not read.
  for (int i = 0; i < MaxDatasets && Stream.Remaining() > 5; ++i) {
    uint8_t marker = Stream.ReadU8();
    uint8_t record = Stream.ReadU8();
    uint8_t dataset = Stream.ReadU8();
    // A length of 0x8000 or more turns negative, which marks an extended dataset. For example,
    // 0x8004 becomes -32764.
    int16_t length = static_cast<int16_t>(Stream.ReadU16BE());
    // A wrong marker ends the read quietly, and any values already added stay.
    if (marker != TagMarker || !ReadDataset(Stream, record, dataset, length))
      return;
  }
}

bool TIptc::ReadDataset(TMetaStream& Stream, uint8_t Record, uint8_t Dataset, int16_t Length)
{
  const char* name = DatasetName(Record, Dataset);
  if (!name) {
    // The data size of an extended dataset is unknown here, so an unnamed one cannot be skipped
    // and the read stops.
    if (Length < 0)
      return false;
    MetaSkip(Stream, Length);
    return true;
  }
  std::string value;
  // Reads the number and skips the rest of the declared length. For example, a 4-byte ImageWidth
  // reads two bytes and skips two.
  switch (NumericSize(Record, Dataset)) {
  case 2:
    value = std::to_string(Stream.ReadU16BE());
    MetaSkip(Stream, Length > 2 ? Length - 2 : 0);
    break;
  case 1:
    value = std::to_string(Stream.ReadU8());
    MetaSkip(Stream, Length > 1 ? Length - 1 : 0);
    break;
  default:
    // An extended text dataset that has a name is reported through Stream.Raise instead of being
    // skipped.
    if (Length < 0)
      Stream.Raise("Extended IPTC dataset not supported");
    // A text longer than 255 bytes adds no value, but the datasets after it are still read.
    if (Length > MaxTextLength) {
      MetaSkip(Stream, Length);
      return true;
    }
    std::string bytes(static_cast<size_t>(Length), '\0');
    Stream.ReadBuffer(bytes.data(), bytes.size());
    // Writers pad texts with zeros; a zero would cut a new name short.
    bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
    // Each byte is converted from the ASCII code page to UTF-8.
    value = MetaCodePageASCII.ToUTF8(bytes);
    // Only application record texts get date, time or code formatting.
    if (Record == 2)
      value = FormatRecord2(Dataset, value);
    break;
  }
  AddJoined(name, value);
  return true;
}

// A repeated dataset joins the value already there, appended in place.
void TIptc::AddJoined(const char* Name, const std::string& Value)
{
  // Empty values add nothing, and this includes texts that held only zeros.
  if (Value.empty())
    return;
  const std::string* old = Values.Find(MetaLowerKey(Name));
  // The first occurrence is added as is. A repeat is appended with ", " only while the total stays
  // within 64 KiB. For example, an old value of 65530 bytes plus 2 plus 5 gives 65537, so that
  // repeat is dropped, but a shorter one that comes later may still fit.
  if (!old)
    AddValue(Name, Value);
  else if (old->size() + 2 + Value.size() <= MaxJoinedSize)
    Values.AppendValue(Name, ", " + Value);
}
