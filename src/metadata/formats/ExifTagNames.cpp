/*
 * Lookup tables that turn EXIF and TIFF tag numbers into names, and coded tag values into display
 * texts. Each function keeps its table in a function-local static that is built on the first call
 * and then handed out by reference or pointer, so every caller shares one instance. All stored
 * strings are literals, so they live for the whole program. ExifTagNames keys the main directory
 * names by tag number, ExifGpsTagNames keys the GPS names by their position in a list, and
 * ExifCodedTexts picks one value-to-text table by tag and returns null when a tag has none. No
 * function reads or changes any other state.
 */
#include "metadata/formats/ExifTagNames.h"

#include <string>

using TNameTable = std::unordered_map<uint16_t, const char*>;
using TTextTable = std::unordered_map<uint32_t, const char*>;

// Every call returns the same map. Since C++11 a function-local static is initialized exactly
// once, even if two threads make the first call at the same moment.
const TNameTable& ExifTagNames()
{
  // Keys are the 16-bit tag numbers, written in hexadecimal, and the order of the list has no
  // effect on lookup. An unlisted tag finds no entry, so a lookup must be checked against end().
  // If a key were listed twice, the map constructor would keep only its first entry.
  static const TNameTable names{
      {0x0100, "ImageWidth"},
      {0x0101, "ImageLength"},
      {0x0102, "BitsPerSample"},
      {0x0103, "Compression"},
      {0x0106, "PhotometricInterpretation"},
      {0x0112, "Orientation"},
      {0x0115, "SamplesPerPixel"},
      {0x011A, "XResolution"},
      {0x011B, "YResolution"},
      {0x011C, "PlanarConfiguration"},
      {0x0128, "ResolutionUnit"},
      {0x0212, "YCbCrSubSampling"},
      {0x0213, "YCbCrPositioning"},
      {0x010E, "ImageDescription"},
      {0x010F, "Make"},
      {0x0110, "Model"},
      {0x0131, "Software"},
      {0x0132, "DateTime"},
      {0x013B, "Artist"},
      {0x8298, "Copyright"},
      {0x9000, "ExifVersion"},
      {0xA000, "FlashpixVersion"},
      {0xA001, "ColorSpace"},
      {0xA500, "Gamma"},
      {0x9102, "CompressedBitsPerPixel"},
      {0xA002, "PixelXDimension"},
      {0xA003, "PixelYDimension"},
      {0x9286, "UserComment"},
      {0xA004, "RelatedSoundFile"},
      {0x9003, "DateTimeOriginal"},
      {0x9004, "DateTimeDigitized"},
      {0x9010, "OffsetTime"},
      {0x9011, "OffsetTimeOriginal"},
      {0x9012, "OffsetTimeDigitized"},
      {0x9290, "SubSecTime"},
      {0x9291, "SubSecTimeOriginal"},
      {0x9292, "SubSecTimeDigitized"},
      {0x9400, "Temperature"},
      {0x9401, "Humidity"},
      {0x9402, "Pressure"},
      {0x9403, "WaterDepth"},
      {0x9404, "Acceleration"},
      {0x9405, "CameraElevationAngle"},
      {0xA420, "ImageUniqueID"},
      {0xA430, "CameraOwnerName"},
      {0xA431, "BodySerialNumber"},
      {0xA432, "LensSpecification"},
      {0xA433, "LensMake"},
      {0xA434, "LensModel"},
      {0xA435, "LensSerialNumber"},
      {0xA436, "ImageTitle"},
      {0xA437, "Photographer"},
      {0xA438, "ImageEditor"},
      {0xA439, "CameraFirmware"},
      {0xA43A, "RAWDevelopingSoftware"},
      {0xA43B, "ImageEditingSoftware"},
      {0xA43C, "MetadataEditingSoftware"},
      {0x829A, "ExposureTime"},
      {0x829D, "FNumber"},
      {0x8822, "ExposureProgram"},
      {0x8824, "SpectralSensitivity"},
      {0x8827, "PhotographicSensitivity"},
      {0x8828, "OECF"},
      {0x8830, "SensitivityType"},
      {0x8831, "StandardOutputSensitivity"},
      {0x8832, "RecommendedExposureIndex"},
      {0x8833, "ISOSpeed"},
      {0x8834, "ISOSpeedLatitudeyyy"},
      {0x8835, "ISOSpeedLatitudezzz"},
      {0x9201, "ShutterSpeedValue"},
      {0x9202, "ApertureValue"},
      {0x9203, "BrightnessValue"},
      {0x9204, "ExposureBiasValue"},
      {0x9205, "MaxApertureValue"},
      {0x9206, "SubjectDistance"},
      {0x9207, "MeteringMode"},
      {0x9208, "LightSource"},
      {0x9209, "Flash"},
      {0x920A, "FocalLength"},
      {0x9214, "SubjectArea"},
      {0xA20B, "FlashEnergy"},
      {0xA20C, "SpatialFrequencyResponse"},
      {0xA20E, "FocalPlaneXResolution"},
      {0xA20F, "FocalPlaneYResolution"},
      {0xA210, "FocalPlaneResolutionUnit"},
      {0xA214, "SubjectLocation"},
      {0xA215, "ExposureIndex"},
      {0xA217, "SensingMethod"},
      {0xA300, "FileSource"},
      {0xA401, "CustomRendered"},
      {0xA402, "ExposureMode"},
      {0xA403, "WhiteBalance"},
      {0xA404, "DigitalZoomRatio"},
      {0xA405, "FocalLengthIn35mmFilm"},
      {0xA406, "SceneCaptureType"},
      {0xA407, "GainControl"},
      {0xA408, "Contrast"},
      {0xA409, "Saturation"},
      {0xA40A, "Sharpness"},
      {0xA40B, "DeviceSettingDescription"},
      {0xA40C, "SubjectDistanceRange"},
      {0xA460, "CompositeImage"},
      {0xA461, "SourceImageNumberOfCompositeImage"},
      {0xA462, "SourceExposureTimesOfCompositeImage"},
  };
  return names;
}

// The GPS tags are small consecutive numbers, so they get their own table here instead of entries
// in the main map above.
const TNameTable& ExifGpsTagNames()
{
  // The lambda runs once and builds the map from a plain list, so each tag number is just the
  // name's index: GPSVersionID gets 0, GPSLatitude 2 and GPSHPositioningError 31.
  static const TNameTable names = [] {
    // These are string literals with static storage, so the pointers copied into the map stay
    // valid. A name added at the end takes the next tag number. A name inserted in the middle
    // would shift every later tag by one.
    static const char* const list[] = {
        "GPSVersionID",        "GPSLatitudeRef",    "GPSLatitude",         "GPSLongitudeRef",  "GPSLongitude",
        "GPSAltitudeRef",      "GPSAltitude",       "GPSTimeStamp",        "GPSSatellites",    "GPSStatus",
        "GPSMeasureMode",      "GPSDOP",            "GPSSpeedRef",         "GPSSpeed",         "GPSTrackRef",
        "GPSTrack",            "GPSImgDirectionRef", "GPSImgDirection",    "GPSMapDatum",      "GPSDestLatitudeRef",
        "GPSDestLatitude",     "GPSDestLongitudeRef", "GPSDestLongitude",  "GPSDestBearingRef", "GPSDestBearing",
        "GPSDestDistanceRef",  "GPSDestDistance",   "GPSProcessingMethod", "GPSAreaInformation", "GPSDateStamp",
        "GPSDifferential",     "GPSHPositioningError"};
    TNameTable t;
    // The bound comes from the array size, 32 names here, so the loop always follows the list. A
    // uint16_t index is ample for a list this short.
    for (uint16_t i = 0; i < sizeof list / sizeof list[0]; ++i)
      t.emplace(i, list[i]);
    return t;
  }();
  return names;
}

// The pointer returned addresses a static table and stays valid for the whole program. The caller
// looks up the raw value in it and must handle both a null table and a value the table lacks, such
// as orientation 0 or flash 2.
const TTextTable* ExifCodedTexts(uint16_t Tag)
{
  // Every table below is a static local declared before the switch. The first call therefore
  // builds all of them, whatever tag it asks for, and later calls build none.
  static const TTextTable compression{{1, "uncompressed"}, {6, "JPEG"}};
  static const TTextTable orientation{{1, "Horizontal (normal)"},
                                      {2, "Mirror horizontal"},
                                      {3, "Rotate 180"},
                                      {4, "Mirror vertical"},
                                      {5, "Mirror horizontal and rotate 270 CW"},
                                      {6, "Rotate 90 CW"},
                                      {7, "Mirror horizontal and rotate 90 CW"},
                                      {8, "Rotate 270 CW"}};
  // This one table serves two tags; see the two case labels that return it.
  static const TTextTable resolutionUnit{{1, "None"}, {2, "inches"}, {3, "cm"}, {4, "mm"}, {5, "um"}};
  static const TTextTable exposureProgram{{0, "Not Defined"},
                                          {1, "Manual"},
                                          {2, "Program AE"},
                                          {3, "Aperture-priority AE"},
                                          {4, "Shutter speed priority AE"},
                                          {5, "Creative (Slow speed)"},
                                          {6, "Action (High speed)"},
                                          {7, "Portrait"},
                                          {8, "Landscape"},
                                          {9, "Bulb"}};
  // Keys are values of the tag, not tag numbers. Here 0 to 7 each have a text and anything above
  // finds no entry.
  static const TTextTable sensitivityType{
      {0, "Unknown"},
      {1, "Standard Output Sensitivity"},
      {2, "Recommended Exposure Index"},
      {3, "ISO Speed"},
      {4, "Standard Output Sensitivity and Recommended Exposure Index"},
      {5, "Standard Output Sensitivity and ISO Speed"},
      {6, "Recommended Exposure Index and ISO Speed"},
      {7, "Standard Output Sensitivity, Recommended Exposure Index and ISO Speed"}};
  static const TTextTable meteringMode{{0, "Unknown"},      {1, "Average"},       {2, "Center-weighted average"},
                                       {3, "Spot"},         {4, "Multi-spot"},    {5, "Multi-segment"},
                                       {6, "Partial"},      {255, "Other"}};
  // Values 5 to 8 and 25 to 254 are absent, so a lookup for them finds nothing.
  static const TTextTable lightSource{{0, "Unknown"},
                                      {1, "Daylight"},
                                      {2, "Fluorescent"},
                                      {3, "Tungsten (Incandescent)"},
                                      {4, "Flash"},
                                      {9, "Fine Weather"},
                                      {10, "Cloudy"},
                                      {11, "Shade"},
                                      {12, "Daylight Fluorescent"},
                                      {13, "Day White Fluorescent"},
                                      {14, "Cool White Fluorescent"},
                                      {15, "White Fluorescent"},
                                      {16, "Warm White Fluorescent"},
                                      {17, "Standard Light A"},
                                      {18, "Standard Light B"},
                                      {19, "Standard Light C"},
                                      {20, "D55"},
                                      {21, "D65"},
                                      {22, "D75"},
                                      {23, "D50"},
                                      {24, "ISO Studio Tungsten"},
                                      {255, "Other"}};
  // Only the listed combinations have texts. Any other flash value finds no entry rather than a
  // text built from its parts.
  static const TTextTable flash{{0, "No Flash"},
                                {1, "Fired"},
                                {5, "Fired, Return not detected"},
                                {7, "Fired, Return detected"},
                                {8, "On, Did not fire"},
                                {9, "On, Fired"},
                                {13, "On, Return not detected"},
                                {15, "On, Return detected"},
                                {16, "Off, Did not fire"},
                                {20, "Off, Did not fire, Return not detected"},
                                {24, "Auto, Did not fire"},
                                {25, "Auto, Fired"},
                                {29, "Auto, Fired, Return not detected"},
                                {31, "Auto, Fired, Return detected"},
                                {32, "No flash function"},
                                {48, "Off, No flash function"},
                                {65, "Fired, Red-eye reduction"},
                                {69, "Fired, Red-eye reduction, Return not detected"},
                                {71, "Fired, Red-eye reduction, Return detected"},
                                {73, "On, Red-eye reduction"},
                                {77, "On, Red-eye reduction, Return not detected"},
                                {79, "On, Red-eye reduction, Return detected"},
                                {80, "Off, Red-eye reduction"},
                                {88, "Auto, Did not fire, Red-eye reduction"},
                                {89, "Auto, Fired, Red-eye reduction"},
                                {93, "Auto, Fired, Red-eye reduction, Return not detected"},
                                {95, "Auto, Fired, Red-eye reduction, Return detected"}};
  // The large keys are ColorSpace values, not tag numbers.
  static const TTextTable colorSpace{
      {1, "sRGB"}, {2, "Adobe RGB"}, {65533, "Wide Gamut RGB"}, {65534, "ICC Profile"}, {65535, "Uncalibrated"}};
  static const TTextTable sensingMethod{{1, "Monochrome area"},       {2, "One-chip color area"},
                                        {3, "Two-chip color area"},   {4, "Three-chip color area"},
                                        {5, "Color sequential area"}, {6, "Monochrome linear"},
                                        {7, "Trilinear"},             {8, "Color sequential linear"}};
  static const TTextTable fileSource{{1, "Film Scanner"}, {2, "Reflection Print Scanner"}, {3, "Digital Camera"}};
  static const TTextTable exposureMode{{0, "Auto"}, {1, "Manual"}, {2, "Auto bracket"}};
  static const TTextTable whiteBalance{{0, "Auto"}, {1, "Manual"}};
  static const TTextTable sceneCaptureType{
      {0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night"}, {4, "Other"}};
  static const TTextTable gainControl{
      {0, "None"}, {1, "Low gain up"}, {2, "High gain up"}, {3, "Low gain down"}, {4, "High gain down"}};
  // This one table is returned for three tags; see the last group of cases in the switch.
  static const TTextTable normalLowHigh{{0, "Normal"}, {1, "Low"}, {2, "High"}};
  static const TTextTable compositeImage{{0, "unknown"},
                                         {1, "non-composite image"},
                                         {2, "General composite image"},
                                         {3, "Composite image captured when shooting"}};
  // Cases are tag numbers in decimal, while the names table writes them in hexadecimal: 259 is
  // 0x0103, Compression, and 274 is 0x0112, Orientation. A new coded tag needs both a table above
  // and a case here.
  switch (Tag) {
  case 259: return &compression;
  case 274: return &orientation;
  // 296 is 0x0128, ResolutionUnit, and 41488 is 0xA210, FocalPlaneResolutionUnit, so both read
  // their values through the same unit texts.
  case 296:
  case 41488: return &resolutionUnit;
  // 34850 is 0x8822, ExposureProgram. The following cases map the same way, for example 37385 is
  // 0x9209, Flash.
  case 34850: return &exposureProgram;
  case 34864: return &sensitivityType;
  case 37383: return &meteringMode;
  case 37384: return &lightSource;
  case 37385: return &flash;
  case 40961: return &colorSpace;
  case 41495: return &sensingMethod;
  case 41728: return &fileSource;
  case 41986: return &exposureMode;
  case 41987: return &whiteBalance;
  case 41990: return &sceneCaptureType;
  case 41991: return &gainControl;
  // 41992 to 41994 are 0xA408 to 0xA40A: Contrast, Saturation and Sharpness. All three share the
  // Normal, Low and High texts.
  case 41992:
  case 41993:
  case 41994: return &normalLowHigh;
  // 42080 is 0xA460, CompositeImage, the highest tag here that has texts.
  case 42080: return &compositeImage;
  // Any other tag gets null, including tags that do have a name in the table above, such as Make
  // or ExposureTime.
  default: return nullptr;
  }
}
