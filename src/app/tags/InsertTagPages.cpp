/*
 * Holds the tag picker's catalogue as constant tables. Each page is a list of rows built with L,
 * Gap and More, and TagPages hands out all twelve pages as one span in tab order. A label row
 * carries the shown tag, the inserted text when it differs, the name of its translatable
 * description and a syntax hint, and the picker builds its labels from these. A More row marks the
 * place where a page's further metadata keys are listed.
 */
#include "tags/InsertTagPages.h"

#include <array>

namespace {

// Builds a label row, and omitted fields stay null. For example, L("<Name>", nullptr,
// DESC("name")) inserts "<Name>" itself, gets a translated description in its caption and has no
// tooltip.
constexpr TTagRow L(const char* Tag, const char* Insert = nullptr, const char* Description = nullptr,
                    const char* Hint = nullptr)
{
  return {TTagRowKind::Label, Tag, Insert, Description, Hint};
}
// Gap and More carry only their kind; their text fields stay null.
constexpr TTagRow Gap{TTagRowKind::Gap};
constexpr TTagRow More{TTagRowKind::MoreLink};

// Joins prefix and key by literal concatenation at compile time: DESC("incnr") becomes
// "inserttagu.tagdescriptionincnr", the name the picker looks up among the language texts.
#define DESC(x) "inserttagu.tagdescription" x

// Where Insert differs from Tag, a click puts a starting argument into the edit. For example,
// clicking <Inc Nr> inserts "<Inc Nr:1>", while the hint "<Inc Nr:Start:Step>" shows the full
// syntax as the label's tooltip.
constexpr std::array DefaultRows{
  L("<Inc Nr>", "<Inc Nr:1>", DESC("incnr"), "<Inc Nr:Start:Step>"),
  L("<Inc NrDir>", "<Inc NrDir:1>", DESC("incnrdir"), "<Inc NrDir:Start:Step>"),
  L("<Inc Alpha>", "<Inc Alpha:A>", DESC("incalpha"), "<Inc Alpha:Start:Step>"),
  L("<Name>", nullptr, DESC("name")),
  L("<Ext>", nullptr, DESC("ext")),
  L("<FolderName>", "<FolderName:1>", DESC("foldername"), "<FolderName:Index>"),
  L("<Num Files>", nullptr, DESC("numfiles")),
  L("<Num Dirs>", nullptr, DESC("numdirs")),
  L("<Num Items>", nullptr, DESC("numitems")),
  L("<Word>", "<Word:1>", DESC("word"), "<Word:Index>"),
};

// The ExifTool hint holds a whole sentence as well as the syntax, and all of it becomes the
// tooltip.
constexpr std::array AdvancedRows{
  L("<ExifTool>", "<ExifTool:tagname>", DESC("exiftool"),
    "<ExifTool:Value> ExifTool is an external program with support for additional image and document file "
    "formats"),
  L("<Substr>", "<Substr:1:1>", DESC("substr"), "<Substr:Position:Count:Start>"),
  L("<RSubstr>", "<RSubstr:1:1>", DESC("rsubstr"), "<RSubstr:Position:Count:Start>"),
  L("<Csv>", "<Csv:1>", DESC("csv"), "<Csv:Column>"),
  L("<Rand>", nullptr, DESC("rand"), "<Rand:Min:Max>"),
  L("<Rand Str>", "<Rand Str:8>", DESC("randstr"), "<Rand Str:Min:Max>"),
  L("<Inc Hex>", "<Inc Hex:1>", DESC("inchex"), "<Inc Hex:Start:Step>"),
  L("<Inc Roman>", "<Inc Roman:1>", DESC("incroman"), "<Inc Roman:Start:Step>"),
  L("<Dec Nr>", "<Dec Nr:1>", DESC("decnr")),
  L("<File Content>", "<File Content:0:0>", DESC("filecontent"), "<File Content:Position:Count:Filename>"),
  L("<File Line>", "<File Line:1>", DESC("fileline"), "<File Line:Line:Filename>"),
};

// Gaps split the rows into current, created and modified groups. These rows have no descriptions,
// so each caption is the bare tag.
constexpr std::array TimeRows{
  L("<Date>", "<Date:yyyy-mm-dd>"),
  L("<Time>", "<Time:hh-nn-ss>"),
  L("<Year>"),
  L("<Month>"),
  L("<Day>"),
  L("<Hour>"),
  L("<Min>"),
  L("<Sec>"),
  L("<UnixTimestamp>"),
  Gap,
  L("<Date Created>", "<Date Created:yyyy-mm-dd>"),
  L("<Time Created>", "<Time Created:hh-nn-ss>"),
  L("<Year Created>"),
  L("<Month Created>"),
  L("<Day Created>"),
  L("<Hour Created>"),
  L("<Min Created>"),
  L("<Sec Created>"),
  L("<UnixTimestamp Created>"),
  Gap,
  L("<Date Modified>", "<Date Modified:yyyy-mm-dd>"),
  L("<Time Modified>", "<Time Modified:hh-nn-ss>"),
  L("<Year Modified>"),
  L("<Month Modified>"),
  L("<Day Modified>"),
  L("<Hour Modified>"),
  L("<Min Modified>"),
  L("<Sec Modified>"),
  L("<UnixTimestamp Modified>"),
};

// Ends with More, so the picker adds a link here that lists further image metadata keys; the
// page's Image kind in Pages chooses which keys.
constexpr std::array ImageRows{
  L("<Img Year>"),
  L("<Img Month>"),
  L("<Img Day>"),
  L("<Img Hour>"),
  L("<Img Min>"),
  L("<Img Sec>"),
  L("<Img SubSec>"),
  L("<Img DateOriginal>", "<Img DateOriginal:yyyy-mm-dd>"),
  L("<Img DateCreate>", "<Img DateCreate:yyyy-mm-dd>"),
  L("<Img TimeOriginal>", "<Img TimeOriginal:hh-nn-ss>"),
  L("<Img TimeCreate>", "<Img TimeCreate:hh-nn-ss>"),
  Gap,
  L("<Img DPI>"),
  L("<Width>"),
  L("<Height>"),
  Gap,
  L("<Author>"),
  L("<Copyright>"),
  L("<Subject>"),
  L("<Title>"),
  More,
};

// <Width>, <Height> and <Title> also appear on other pages. The More list compares against this
// page's own rows only, so keys named here are left out of this page's extra list.
constexpr std::array VideoRows{
  L("<Width>"),
  L("<Height>"),
  L("<FrameRate>"),
  L("<Title>"),
  L("<Genre>"),
  Gap,
  L("<Video Date>", "<Video Date:yyyy-mm-dd>"),
  L("<Video Time>", "<Video Time:hh-nn-ss>"),
  L("<Video Date Year>"),
  L("<Video Date Month>"),
  L("<Video Date Day>"),
  L("<Video Date Hour>"),
  L("<Video Date Min>"),
  L("<Video Date Sec>"),
  Gap,
  L("<Duration>"),
  L("<Duration Hour>", nullptr, DESC("durationhour")),
  L("<Duration Min>", nullptr, DESC("durationmin")),
  L("<Duration Sec>", nullptr, DESC("durationsec")),
  More,
};

// The shortest metadata page: three fixed rows, with the rest reached through More.
constexpr std::array DocRows{
  L("<Pages>"),
  L("<Creator>"),
  L("<Title>"),
  More,
};

// Audio rows end with More, like the other pages that have a file kind.
constexpr std::array AudioRows{
  L("<Album>"),
  L("<Artist>"),
  L("<Genre>"),
  L("<Title>"),
  L("<Audio Year>"),
  L("<Track>"),
  L("<TrackCount>"),
  L("<Disc>"),
  L("<DiscCount>"),
  More,
};

// A plain page with no More row, so it offers no extra keys; every row here has a description.
constexpr std::array GpsRows{
  L("<GPS Country>", nullptr, DESC("gpscountry")),
  L("<GPS Country Short>", nullptr, DESC("gpscountryshort")),
  L("<GPS City>", nullptr, DESC("gpscity")),
  L("<GPS State>", nullptr, DESC("gpsstate")),
  L("<GPS State Short>", nullptr, DESC("gpsstateshort")),
  Gap,
  L("<GPS Lat>", nullptr, DESC("gpslat")),
  L("<GPS Lat Deg>", nullptr, DESC("gpslatdeg")),
  L("<GPS Lat Min>", nullptr, DESC("gpslatmin")),
  L("<GPS Lat Sec>", nullptr, DESC("gpslatsec")),
  L("<GPS Lat Dir>", nullptr, DESC("gpslatdir")),
  Gap,
  L("<GPS Lng>", nullptr, DESC("gpslng")),
  L("<GPS Lng Deg>", nullptr, DESC("gpslngdeg")),
  L("<GPS Lng Min>", nullptr, DESC("gpslngmin")),
  L("<GPS Lng Sec>", nullptr, DESC("gpslngsec")),
  L("<GPS Lng Dir>", nullptr, DESC("gpslngdir")),
  Gap,
  L("<GPS Alt>", nullptr, DESC("gpsalt")),
};

#undef DESC

// A plain page with no gaps or descriptions; each caption is the tag itself.
constexpr std::array FilesizeRows{
  L("<Filesize>"), L("<Filesize KB>"), L("<Filesize MB>"), L("<Filesize GB>"), L("<Filesize TB>"),
};

// Two rows only, each inserting its tag unchanged.
constexpr std::array ChecksumRows{L("<MD5>"), L("<SHA1>")};

// Executable details, plain page, tags inserted unchanged.
constexpr std::array ExeRows{
  L("<Exe Product>"),      L("<Exe Version>"), L("<Exe VersionMajor>"), L("<Exe VersionMinor>"),
  L("<Exe FileVersion>"), L("<Exe Company>"), L("<Exe Description>"),
};

// In the order of the tabs of the picker's form.
const std::array<TTagPage, 12> Pages{{
  {TTagPageKind::Plain, {}},
  {TTagPageKind::Plain, DefaultRows},
  {TTagPageKind::Plain, AdvancedRows},
  {TTagPageKind::Plain, TimeRows},
  {TTagPageKind::Image, ImageRows},
  {TTagPageKind::Video, VideoRows},
  {TTagPageKind::Document, DocRows},
  {TTagPageKind::Audio, AudioRows},
  {TTagPageKind::Plain, GpsRows},
  {TTagPageKind::Plain, FilesizeRows},
  {TTagPageKind::Plain, ChecksumRows},
  {TTagPageKind::Plain, ExeRows},
}};

} // namespace

// Returns a span over the static array, valid for the whole run; the first page has an empty row
// span, and the picker fills that page from the favourites.
std::span<const TTagPage> TagPages() { return Pages; }
