/*
 * Stores metadata as a tree. Each TMetaData keeps a key/value dictionary, with keys folded to
 * lower case and the first spelling handed to RegisterMetaKey, plus a priority-ordered list of
 * child TMetaData. Lookups try the node's own values first and then each child in turn, so the
 * first match wins. The integer getters give 0 for a missing or non-numeric value, while the date
 * parser raises EConvertError for a malformed one. StringsFromMetaString turns the older one-line
 * key:"value"; text into name=value lines.
 */
#include "metadata/MetaData.h"

#include <charconv>

#include "metadata/MetaKeyRegistry.h"
#include "util/TextUtils.h"

// Only ASCII letters are folded; other bytes must match exactly.
std::string MetaLowerKey(const std::string& Key) { return LowerAscii(Key); }

void TMetaDataDictionary::AddValue(const std::string& Key, const std::string& Value)
{
  std::string lower = MetaLowerKey(Key);
  // try_emplace leaves an existing value untouched, so AddValue never overwrites, and only a new
  // key's first spelling is registered.
  auto [it, added] = FItems.try_emplace(std::move(lower), Value);
  if (added)
    RegisterMetaKey(it->first, Key, FileTypes);
}

void TMetaDataDictionary::SetValue(const std::string& Key, const std::string& Value)
{
  std::string lower = MetaLowerKey(Key);
  auto it = FItems.find(lower);
  if (it != FItems.end())
    it->second = Value;
  else
    AddValue(Key, Value);
}

void TMetaDataDictionary::AppendValue(const std::string& Key, const std::string& Text)
{
  auto it = FItems.find(MetaLowerKey(Key));
  if (it != FItems.end())
    it->second += Text;
  else
    AddValue(Key, Text);
}

const std::string* TMetaDataDictionary::Find(const std::string& LowerKey) const
{
  auto it = FItems.find(LowerKey);
  return it == FItems.end() ? nullptr : &it->second;
}

bool TMetaDataDictionary::Contains(const std::string& Key) const { return Find(MetaLowerKey(Key)) != nullptr; }

void TMetaDataList::Insert(std::unique_ptr<TMetaData> Child, int32_t Priority)
{
  Child->Priority = Priority;
  Child->SetFileTypes(FileTypes);
  // upper_bound keeps the list in ascending Priority and puts a new child after those of equal
  // priority: into 1, 3, 3 a new 3 goes last.
  auto pos = std::upper_bound(FItems.begin(), FItems.end(), Priority,
                              [](int32_t p, const std::unique_ptr<TMetaData>& c) { return p < c->Priority; });
  FItems.insert(pos, std::move(Child));
}

void TMetaData::AddValue(const std::string& Key, const std::string& Value)
{
  // Empty keys and values are dropped, so an empty GetValue result also stands for an absent key.
  if (!Key.empty() && !Value.empty())
    Values.AddValue(Key, Value);
}

void TMetaData::AddInteger(const std::string& Key, int32_t Value)
{
  // Zero is not stored; GetInteger gives 0 for it all the same.
  if (Value != 0 && !Key.empty())
    AddValue(Key, std::to_string(Value));
}

void TMetaData::LoadFromStream(TMetaStream&) {}

void TMetaData::LoadFromFile(const std::string& FileName)
{
  TMetaFileStream stream(FileName);
  LoadFromStream(stream);
}

const std::string* TMetaData::FindValue(const std::string& LowerKey) const
{
  if (const std::string* v = Values.Find(LowerKey))
    return v;
  // Children are searched in list order, each one's whole subtree before the next.
  for (const auto& child : SubMeta)
    if (const std::string* v = child->FindValue(LowerKey))
      return v;
  return nullptr;
}

std::string TMetaData::GetValue(const std::string& Key) const
{
  const std::string* v = FindValue(MetaLowerKey(Key));
  return v ? *v : std::string();
}

namespace {

// Decimal with an optional sign, all of the text, within 32 bits.
bool TryStrToInt(const std::string& Text, int32_t& Value)
{
  const char* first = Text.data();
  const char* last = first + Text.size();
  // from_chars takes no '+', so one is skipped here, but not in "+-5" or a lone "+": "+12" gives
  // 12, while "12a", "" and values beyond 32 bits fail.
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
    ++first;
  auto [ptr, ec] = std::from_chars(first, last, Value);
  return ec == std::errc() && ptr == last && first != last;
}

int32_t StrToIntStrict(const std::string& Text)
{
  int32_t v = 0;
  if (!TryStrToInt(Text, v))
    throw EConvertError("\"" + Text + "\" is not a valid integer value");
  return v;
}

} // namespace

int32_t TMetaData::GetInteger(const std::string& Key) const
{
  int32_t v = 0;
  return TryStrToInt(GetValue(Key), v) ? v : 0;
}

TDateTime TMetaData::GetDateTime(const std::string& Key) const { return StrToMetaDateTime(GetValue(Key)); }

std::string TMetaData::GetFirstValue(const std::vector<std::string>& Keys) const
{
  for (const std::string& k : Keys) {
    std::string v = GetValue(k);
    if (!v.empty())
      return v;
  }
  return std::string();
}

int32_t TMetaData::GetFirstInteger(const std::vector<std::string>& Keys) const
{
  int32_t v = 0;
  return TryStrToInt(GetFirstValue(Keys), v) ? v : 0;
}

void TMetaData::SetFileTypes(TMetaFileTypes Types)
{
  FileTypes = Types;
  Values.FileTypes = Types;
  SubMeta.FileTypes = Types;
}

std::string TMetaData::NormalizeKeyName(const std::string& Name)
{
  size_t colon = Name.find(':');
  std::string s = colon == std::string::npos ? Name : Name.substr(colon + 1);
  if (s == "#comment")
    return std::string();
  std::string out;
  bool upper = true;
  for (char c : s) {
    if (c == '-' || c == '_') {
      upper = true;
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    upper = false;
  }
  return out;
}

TDateTime StrToMetaDateTime(const std::string& Text)
{
  // 1-based positions as the formats are documented; a part beyond the text is empty and so
  // not a number.
  auto part = [](const std::string& s, size_t From, size_t To) {
    return From - 1 < s.size() ? s.substr(From - 1, To - From + 1) : std::string();
  };
  // A text of exactly ten characters is read as year, month and day at positions 1-4, 6-7 and
  // 9-10; the separators are not checked.
  if (Text.size() == 10)
    return EncodeDate(StrToIntStrict(part(Text, 1, 4)), StrToIntStrict(part(Text, 6, 7)),
                      StrToIntStrict(part(Text, 9, 10)));
  // Other lengths up to 18 give 0, since the seconds need positions 18-19.
  if (Text.size() <= 18)
    return 0;
  std::string s = Text;
  // A leading "utc", in any case, marks the time as universal; it is converted to local time at
  // the end.
  bool utc = MetaLowerKey(s.substr(0, 3)) == "utc";
  if (utc)
    s.erase(0, 3);
  size_t b = 0, e = s.size();
  // Bytes up to blank are trimmed at both ends so the fixed positions start at the first other
  // character.
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
    ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
    --e;
  s = s.substr(b, e - b);
  // Any field that is not a whole number raises EConvertError.
  TDateTime result = EncodeDateTime(StrToIntStrict(part(s, 1, 4)), StrToIntStrict(part(s, 6, 7)),
                                    StrToIntStrict(part(s, 9, 10)), StrToIntStrict(part(s, 12, 13)),
                                    StrToIntStrict(part(s, 15, 16)), StrToIntStrict(part(s, 18, 19)), 0);
  return utc ? UniversalToLocal(result) : result;
}

namespace {

void SetListValue(std::vector<std::string>& List, const std::string& Key, const std::string& Value)
{
  std::string lowerKey = MetaLowerKey(Key);
  for (std::string& line : List) {
    size_t eq = line.find('=');
    // Keys match without regard to case; the matching line takes the new spelling and value, so a
    // repeated key keeps its last value.
    if (eq != std::string::npos && MetaLowerKey(line.substr(0, eq)) == lowerKey) {
      line = Key + "=" + Value;
      return;
    }
  }
  List.push_back(Key + "=" + Value);
}

// 1-based position of Sub in S at or after From, 0 when absent.
size_t PosFrom(const std::string& Sub, const std::string& S, size_t From)
{
  if (From == 0 || From > S.size())
    return 0;
  size_t p = S.find(Sub, From - 1);
  return p == std::string::npos ? 0 : p + 1;
}

} // namespace

void StringsFromMetaString(std::vector<std::string>& List, const std::string& Text)
{
  List.clear();
  if (Text.size() < 5)
    return;
  // p is 1-based, and each pass reads one key:"value"; pair: ab:"1";cd:"2"; gives "ab=1" and
  // "cd=2".
  size_t p = 1;
  size_t k;
  do {
    while (p < Text.size() && Text[p - 1] == ' ')
      ++p;
    k = PosFrom(":\"", Text, p);
    if (k > p) {
      std::string key = Text.substr(p - 1, k - p);
      size_t e = PosFrom("\";", Text, k + 2);
      if (e > k) {
        std::string value = Text.substr(k + 1, e - k - 2);
        // An empty value adds no line; the markers in it are turned back into '"' and ';'.
        if (!value.empty()) {
          value = ReplaceText(value, "$?$34$:$", "\"", true, 0);
          SetListValue(List, key, ReplaceText(value, "$?$59$:$", ";", true, 0));
        }
        p = e;
      } else {
        // Without a closing '";' the search goes on after the ':"'.
        p = k;
      }
    } else {
      // No further pair: the loop ends.
      k = 0;
    }
    p += 2;
  } while (k >= 3);
}
