#include "engine/items/GPSCacher.h"

#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/JsonValue.h"
#include "util/PlatformUtils.h"
#include "util/TextUtils.h"
#include "util/Utf8Case.h"

#include <algorithm>
#include <stdexcept>

int32_t GeoFailureCount = 0;

namespace {

using json = nlohmann::ordered_json;

constexpr size_t PositionsPerQuery = 70;
constexpr size_t MaxPlaceNameBytes = 100;
constexpr int32_t FailedAttemptsAllowed = 9;

bool IsLoopbackHost(const std::string& Host)
{
  if (Host == "localhost" || Host == "[::1]") return true;
  if (Host.compare(0, 4, "127.") != 0) return false;
  return std::all_of(Host.begin(), Host.end(), [](char C) { return C == '.' || (C >= '0' && C <= '9'); });
}

// The host of an http(s) address: after the scheme and any "user@", without the port.
std::string HostOf(const std::string& Address, size_t AuthorityStart)
{
  const size_t end = std::min(Address.find_first_of("/?#", AuthorityStart), Address.size());
  std::string authority = Address.substr(AuthorityStart, end - AuthorityStart);
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority.front() == '[') return LowerAscii(authority.substr(0, authority.find(']') + 1));
  return LowerAscii(authority.substr(0, authority.find(':')));
}

// A place name as a part of file names: no control characters, at most 100 bytes, never
// cut inside a character.
std::string PlaceName(const json& Answer, const char* Member)
{
  const auto it = Answer.find(Member);
  if (it == Answer.end() || !it->is_string()) return {};
  const std::string& text = it->get_ref<const std::string&>();
  std::string name;
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const uint32_t c = NextUtf8CodePoint(text, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    if (name.size() + (pos - start) > MaxPlaceNameBytes) break;
    name.append(text, start, pos - start);
  }
  return name;
}

void SetFailed(TRenInfo& Item, int32_t Code)
{
  Item.GpsLocationFetched = true;
  Item.GpsLocationStatus = Code;
  Item.SetErrorCode(Code);
}

} // namespace

std::string GeoServerBase()
{
  std::string address = Config.ImageGpsGeoServer;
  const size_t first = address.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  address = address.substr(first, address.find_last_not_of(" \t") - first + 1);
  // The query is appended to it: no query or fragment of its own, nothing a URL cannot hold.
  if (address.find_first_of("?# \t\r\n") != std::string::npos) return {};
  const std::string lower = LowerAscii(address);
  bool usable = false;
  if (lower.compare(0, 8, "https://") == 0)
    usable = !HostOf(lower, 8).empty();
  else if (lower.compare(0, 7, "http://") == 0)
    usable = IsLoopbackHost(HostOf(lower, 7)); // plain http only where nothing leaves the machine
  if (!usable) return {};
  if (address.back() != '/') address += '/';
  return address;
}

void TGPSCacher::FetchLocations()
{
  const std::vector<TPending> pending = CollectPending();
  if (pending.empty()) return;
  if (ServerBase.empty()) {
    for (const TPending& p : pending) {
      p.Item->SetErrorCode(119);
      p.Item->ErrorMessage = LangText("lang.txtnogeoserver");
    }
    return;
  }
  for (size_t start = 0; start < pending.size(); start += PositionsPerQuery) {
    const size_t end = std::min(start + PositionsPerQuery, pending.size());
    if (QueryServer({pending.begin() + static_cast<ptrdiff_t>(start), pending.begin() + static_cast<ptrdiff_t>(end)}))
      continue;
    // No answer (no connection, a server error, a time-out): asking again for every item
    // would wait that long each time.
    for (size_t i = start; i < pending.size(); ++i) pending[i].Item->SetErrorCode(119);
    return;
  }
}

std::vector<TGPSCacher::TPending> TGPSCacher::CollectPending()
{
  std::vector<TPending> pending;
  for (TRenInfo* item : Items) {
    if (!item->GpsExists || item->GpsLocationFetched) continue;
    if (GeoFailureCount > FailedAttemptsAllowed)
      SetFailed(*item, 119);
    else
      pending.push_back({item->LatitudeStr() + "," + item->LongitudeStr(), item});
  }
  return pending;
}

bool TGPSCacher::QueryServer(const std::vector<TPending>& Batch)
{
  std::string url = ServerBase + "geo?";
  if (Config.ImageGpsPopulationMin > 1000) url += "population=" + std::to_string(Config.ImageGpsPopulationMin - 1) + "&";
  url += "xy=";
  for (size_t i = 0; i < Batch.size(); ++i) url += (i ? ";" : "") + Batch[i].Position;
  // Redirects are not followed: they could send the positions elsewhere, or in plain text.
  TDownloadLimits limits;
  limits.MaxRedirects = 0;
  const std::string answer = TWinDownloadFile::Download(url, limits);
  if (answer.empty()) return false;
  try {
    if (!IsValidUtf8(answer)) throw std::runtime_error("The answer is not UTF-8");
    // A hostile server is held to the nesting limit of the program's own files.
    const json places = ParseJson(answer);
    if (!places.is_array()) throw std::runtime_error("The answer is not a list");
    if (places.size() != Batch.size()) {
      for (const TPending& p : Batch) SetFailed(*p.Item, 120);
      return true;
    }
    for (const json& place : places)
      if (!place.is_object()) throw std::runtime_error("A place is not an object");
    for (size_t i = 0; i < Batch.size(); ++i) ApplyLocation(*Batch[i].Item, places[i]);
  } catch (const std::exception&) {
    ++GeoFailureCount;
    for (const TPending& p : Batch) SetFailed(*p.Item, 119);
  }
  return true;
}

void TGPSCacher::ApplyLocation(TRenInfo& Item, const json& Answer)
{
  Item.GpsLocationFetched = true;
  Item.GpsLocationStatus = 0;
  Item.SetGpsCity(PlaceName(Answer, "city"));
  Item.SetGpsState(PlaceName(Answer, "state"));
  Item.SetGpsStateShort(PlaceName(Answer, "state_short"));
  Item.SetGpsCountry(PlaceName(Answer, "country"));
  Item.SetGpsCountryShort(PlaceName(Answer, "country_short"));
}

void CacheGPSLocations(const TRenInfoList& Items)
{
  TGPSCacher cacher;
  cacher.Items = Items;
  cacher.FetchLocations();
}
