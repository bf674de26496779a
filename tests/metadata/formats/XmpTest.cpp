/*
 * Tests the XMP reader and the extended-XMP chunk reader. Packets are built as strings, optionally
 * wrapped in the xpacket header and trailer or re-encoded as UTF-16, and the reader's keys are
 * checked after ReadMeta. The cases cover how descriptions map to keys, which packet forms are
 * accepted or passed over, how malformed XML is reported, that document-type entities stay
 * literal, and that very deep nesting is read. The extended tests feed chunks one by one to a
 * single reader, which collects them in its buffer and reads the packet only once every byte has
 * arrived.
 */
#include "metadata/formats/Xmp.h"

#include <gtest/gtest.h>

#include "metadata/formats/XmpExtended.h"
#include "metadata/MetaBytes.h"
#include "metadata/MetaTestFixture.h"
#include "util/Digest.h"

using namespace metabytes;

namespace {

// Kept apart from the closing tags so the malformed case can leave elements open.
const std::string XmpMetaOpen = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                                "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
const std::string XmpMetaClose = "</rdf:RDF></x:xmpmeta>";

// An xmpmeta element around the given descriptions.
std::string XmpMeta(const std::string& Descriptions) { return XmpMetaOpen + Descriptions + XmpMetaClose; }

// A whole packet: the xpacket header with a UTF-8 byte-order mark, the content, the trailer.
std::string Packet(const std::string& Content)
{
  // The begin attribute holds the UTF-8 byte-order mark, which Utf16 turns into a UTF-16 mark.
  return Bytes(Lit("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"),
               Content,
               "\n<?xpacket end=\"w\"?>");
}

// One attribute property, an ordered and an unordered list, a language alternative and a date
// element, each checked by the properties test.
const std::string CameraDescription =
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmp:Rating=\"5\">"
    "<dc:creator><rdf:Seq><rdf:li>Ann Lee</rdf:li><rdf:li>Bo Chen</rdf:li></rdf:Seq></dc:creator>"
    "<dc:subject><rdf:Bag><rdf:li>sun</rdf:li><rdf:li>sea</rdf:li><rdf:li>sand</rdf:li></rdf:Bag></dc:subject>"
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title>"
    "<xmp:CreateDate>2021-07-04T13:05:59+02:00</xmp:CreateDate>"
    "</rdf:Description>";

// Each 8-bit character of Text as UTF-16 in the given order, behind an optional mark.
std::string Utf16(const std::string& Text, bool BigEndian)
{
  std::string out;
  // Each byte is widened to two with a zero byte; the three bytes of the UTF-8 mark give one
  // two-byte UTF-16 mark, so the result is right only for ASCII text around that mark.
  for (char c : Text) {
    if (c == '\xEF' || c == '\xBB')
      continue; // the UTF-8 mark of the header...
    if (c == '\xBF')
      out += BigEndian ? Lit("\xFE\xFF") : Lit("\xFF\xFE"); // ...becomes the UTF-16 one
    else
      out += BigEndian ? U8(0) + U8(static_cast<unsigned char>(c)) : U8(static_cast<unsigned char>(c)) + U8(0);
  }
  return out;
}

using XmpTest = MetaValuesTest;

TEST_F(XmpTest, PropertiesOfTheDescriptions)
{
  TXmp xmp;
  EXPECT_EQ(ReadMeta(xmp, Packet(XmpMeta(CameraDescription))), "");
  // Lists are joined by comma and space in document order, the language alternative gives its
  // single item, and rdf:about and namespace declarations are not stored as keys.
  struct Row {
    const char* Key;
    const char* Value;
  } rows[] = {
      {"Rating", "5"},
      {"Creator", "Ann Lee, Bo Chen"},
      {"Subject", "sun, sea, sand"},
      {"Title", "Harbour"},
      {"CreateDate", "2021-07-04T13:05:59+02:00"},
      {"About", ""},
      {"Xmlns:xmp", ""},
  };
  for (const Row& r : rows)
    EXPECT_EQ(xmp.GetValue(r.Key), r.Value) << r.Key;
}

TEST_F(XmpTest, PacketFormsAndEncodings)
{
  const std::string content = XmpMeta(CameraDescription);
  // A packet must begin at its first byte with the header or the root element; a leading blank, a
  // UTF-32 mark, another root or compressed bytes give no Rating but no error, as does a packet
  // cut short inside its closing tags.
  struct Row {
    const char* Name;
    std::string Bytes;
    const char* Rating;
  } rows[] = {
      {"UTF-8 packet", Packet(content), "5"},
      {"no xpacket header, starting with x:xmpmeta", content, "5"},
      {"x:xmpmeta with a trailer", content + "<?xpacket end=\"w\"?>", "5"},
      {"packet cut off before its end", Packet(content).substr(0, Packet(content).size() - 20), ""},
      {"UTF-16 little-endian", Utf16(Packet(content), false), "5"},
      {"UTF-16 big-endian", Utf16(Packet(content), true), "5"},
      {"UTF-32 mark", Bytes(Lit("<?xpacket begin=\"\0\0\xFE\xFF\"?>"), content, "<?xpacket end=\"w\"?>"), ""},
      {"a blank before the packet", " " + Packet(content), ""},
      {"not a packet", "<svg/>", ""},
      {"a compressed packet", Lit("x\x9C\x01\x02\x03"), ""},
      {"old xapmeta root", "<x:xmpmeta" + std::string(" xmlns:x=\"adobe:ns:meta/\"/>"), ""},
  };
  for (const Row& r : rows) {
    TXmp xmp;
    EXPECT_EQ(ReadMeta(xmp, r.Bytes), "") << r.Name;
    EXPECT_EQ(xmp.GetValue("Rating"), r.Rating) << r.Name;
  }
}

TEST_F(XmpTest, DescriptionRules)
{
  // The first namespace wins a shared local name, an element outranks an attribute, a nested
  // structure gives its children's values joined, an empty first list item is dropped while a
  // later one keeps its place, and a hyphenated name becomes MyKey.
  struct Row {
    const char* Name;
    std::string Description;
    const char* Key;
    const char* Value;
  } rows[] = {
      {"first of two namespaces wins",
       "<rdf:Description xmlns:a=\"a\" xmlns:b=\"b\"><a:Label>one</a:Label><b:Label>two</b:Label></rdf:Description>",
       "Label", "one"},
      {"element before attribute",
       "<rdf:Description xmlns:a=\"a\" a:Label=\"attr\"><a:Label>elem</a:Label></rdf:Description>", "Label", "elem"},
      {"structure read by its last child",
       "<rdf:Description xmlns:a=\"a\"><a:Flash><rdf:Description><a:Fired>True</a:Fired><a:Mode>2</a:Mode>"
       "</rdf:Description></a:Flash></rdf:Description>",
       "Flash", "True, 2"},
      {"list with an empty first item",
       "<rdf:Description xmlns:a=\"a\"><a:L><rdf:Bag><rdf:li/><rdf:li>x</rdf:li><rdf:li/><rdf:li>y</rdf:li>"
       "</rdf:Bag></a:L></rdf:Description>",
       "L", "x, , y"},
      {"hyphenated name", "<rdf:Description xmlns:a=\"a\"><a:my-key>v</a:my-key></rdf:Description>", "MyKey", "v"},
      {"cc:Work as in SVG files",
       "<cc:Work xmlns:cc=\"cc\" xmlns:dc=\"dc\"><dc:format>image/svg+xml</dc:format></cc:Work>", "Format",
       "image/svg+xml"},
      {"a comment adds nothing", "<rdf:Description><!-- note --></rdf:Description>", "", ""},
      {"CDATA text", "<rdf:Description xmlns:a=\"a\"><a:T><![CDATA[a<b]]></a:T></rdf:Description>", "T", "a<b"},
      {"entity", "<rdf:Description xmlns:a=\"a\"><a:T>R&amp;D</a:T></rdf:Description>", "T", "R&D"},
  };
  for (const Row& r : rows) {
    TXmp xmp;
    // Only the root element, no xpacket header.
    EXPECT_EQ(ReadMeta(xmp, XmpMeta(r.Description)), "") << r.Name;
    EXPECT_EQ(xmp.GetValue(r.Key), r.Value) << r.Name;
  }
}

TEST_F(XmpTest, MalformedPackets)
{
  // An empty block is a read error, unlike the passed-over forms above; an unclosed element inside
  // a proper packet reports the XML parser's tag mismatch.
  struct Row {
    const char* Name;
    std::string Bytes;
    const char* Error;
  } rows[] = {
      {"empty block", "", "Stream read error"},
      {"unclosed element", Packet(XmpMetaOpen + "<rdf:Description>"), "Start-end tags mismatch"},
  };
  for (const Row& r : rows) {
    TXmp xmp;
    EXPECT_EQ(ReadMeta(xmp, r.Bytes), r.Error) << r.Name;
  }
}

// A document type's entities are neither expanded nor fetched: no entity bombs, no reading
// of local files.
TEST_F(XmpTest, EntitiesOfADocumentTypeStayText)
{
  // Entity b would expand to four copies of a, and f names an external file; both references must
  // come back as the literal reference text.
  const std::string doctype = "<!DOCTYPE x:xmpmeta [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">"
                              "<!ENTITY f SYSTEM \"file:///etc/hostname\">]>";
  TXmp xmp;
  EXPECT_EQ(ReadMeta(xmp, Packet(doctype + XmpMeta("<rdf:Description xmlns:a=\"a\"><a:B>&b;</a:B><a:F>&f;</a:F>"
                                                   "</rdf:Description>"))),
            "");
  EXPECT_EQ(xmp.GetValue("B"), "&b;");
  EXPECT_EQ(xmp.GetValue("F"), "&f;");
}

// Nesting deeper than any stack would allow is read without recursion.
TEST_F(XmpTest, DeeplyNestedValue)
{
  // Two hundred thousand nested elements inside one list item; the innermost text becomes the
  // item's value.
  const int depth = 200000;
  std::string nested;
  for (int i = 0; i < depth; ++i)
    nested += "<a:n>";
  nested += "deep";
  for (int i = 0; i < depth; ++i)
    nested += "</a:n>";
  TXmp xmp;
  EXPECT_EQ(ReadMeta(xmp, XmpMeta("<rdf:Description xmlns:a=\"a\"><a:T><rdf:Bag><rdf:li>" + nested +
                                  "</rdf:li></rdf:Bag></a:T></rdf:Description>")),
            "");
  EXPECT_EQ(xmp.GetValue("T"), "deep");
}

// Extended XMP: 32-digit GUID, full length, offset, data.
std::string Chunk(const std::string& Guid, uint32_t FullLength, uint32_t Offset, const std::string& Data)
{
  // Offset is where Data goes in the reassembled packet of FullLength bytes; both are big-endian
  // 32-bit words after the GUID.
  return Bytes(Guid,
               U32be(FullLength),
               U32be(Offset),
               Data);
}

class XmpExtendedTest : public MetaValuesTest {
protected:
  // A small packet split into 40-byte chunks that share one GUID and the full size.
  const std::string Packet = XmpMeta("<rdf:Description xmlns:a=\"a\"><a:Long>text</a:Long></rdf:Description>");
  const uint32_t Size = static_cast<uint32_t>(Packet.size());
  // The fixture's GUID is its packet's digest, in upper case as some writers put it.
  const std::string Guid = DigestHex(TDigestKind::Md5, Packet, true);
  // Chunk Index covers bytes from Index times 40 for up to 40 bytes; the last one is shorter when
  // the size is not a multiple of 40.
  std::string Part(int Index) const { return Chunk(Guid, Size, Index * 40, Packet.substr(Index * 40, 40)); }
  // Rounds up: a 95-byte packet needs 3 chunks.
  int Parts() const { return static_cast<int>((Size + 39) / 40); }

  // Reads the chunks one by one; the value of Long after each.
  std::vector<std::string> Feed(TXmpExtended& Xmp, const std::vector<std::string>& Chunks)
  {
    std::vector<std::string> seen;
    for (const std::string& c : Chunks) {
      // Each chunk must read without error, whether or not it completes the packet.
      EXPECT_EQ(ReadMeta(Xmp, c), "");
      seen.push_back(Xmp.GetValue("Long"));
    }
    return seen;
  }
};

TEST_F(XmpExtendedTest, ChunksInAnyOrderCompleteOnce)
{
  // Three or more chunks so that the reversed order has a middle chunk and the next-to-last value
  // is checked before completion.
  ASSERT_GE(Parts(), 3);
  std::vector<std::string> inOrder, reversed;
  for (int i = 0; i < Parts(); ++i) {
    inOrder.push_back(Part(i));
    // Inserting at the front builds the reversed order.
    reversed.insert(reversed.begin(), Part(i));
  }
  for (const auto* chunks : {&inOrder, &reversed}) {
    TXmpExtended xmp;
    std::vector<std::string> seen = Feed(xmp, *chunks);
    EXPECT_EQ(seen.back(), "text");
    EXPECT_EQ(seen[seen.size() - 2], "") << "complete only with the last chunk";
    // The buffer is emptied once the packet has been read.
    EXPECT_TRUE(xmp.Buffer.empty());
  }
}

TEST_F(XmpExtendedTest, ChunksThatNeverComplete)
{
  // Thirty-two letters that are not the packet's digest.
  const std::string otherGuid(32, 'A');
  std::vector<std::string> all;
  for (int i = 0; i < Parts(); ++i)
    all.push_back(Part(i));
  struct Row {
    const char* Name;
    std::vector<std::string> Chunks;
  } rows[] = {
      {"wrong GUID", [&] {
         // Every byte arrives at its right offset, so only the GUID can keep the packet from
         // completing.
         std::vector<std::string> c;
         for (int i = 0; i < Parts(); ++i)
           c.push_back(Chunk(otherGuid, Size, i * 40, Packet.substr(i * 40, 40)));
         return c;
       }()},
      {"a chunk missing", std::vector<std::string>(all.begin(), all.end() - 1)},
      // A chunk of another packet in between starts afresh, so the first one's bytes are gone.
      {"GUIDs mixed", [&] {
         std::vector<std::string> c = all;
         c.insert(c.begin() + 1, Chunk(otherGuid, Size, 0, "x"));
         return c;
       }()},
      {"full length above 64 MiB", {Chunk(Guid, 64 * 1024 * 1024 + 1, 0, Packet)}},
      {"chunk passing the full length", [&] {
         std::vector<std::string> c = all;
         // The last chunk starts one byte before the end and carries two bytes, passing the full
         // length by one.
         c.back() = Chunk(Guid, Size, Size - 1, "xy");
         return c;
       }()},
      {"offset near 4 GiB", {Chunk(Guid, Size, 0xFFFFFFFF, "xy")}},
  };
  // Every row must read without error yet never yield Long.
  for (const Row& r : rows) {
    TXmpExtended xmp;
    EXPECT_EQ(Feed(xmp, r.Chunks).back(), "") << r.Name;
  }
}

TEST_F(XmpExtendedTest, TruncatedHeaderRaises)
{
  TXmpExtended xmp;
  // Only the GUID and one length word: the offset word is missing, so the header read fails.
  EXPECT_EQ(ReadMeta(xmp, Guid + U32be(10)), "Stream read error");
}

} // namespace
