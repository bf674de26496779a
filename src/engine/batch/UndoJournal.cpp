#include "engine/batch/UndoJournal.h"

#include "engine/items/RenInfo.h"
#include "util/AtomicFile.h"
#include "util/FileOperation.h"
#include "util/JsonValue.h"
#include "util/Utf8Case.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr std::string_view JournalExt = ".journal";

TUndoJournal::TWriteFunc& WriteFunc()
{
  static TUndoJournal::TWriteFunc f;
  return f;
}

size_t& BlockIntentsSet()
{
  static size_t count = 0;
  return count;
}

bool WriteLines(int Fd, std::string_view Data) { return WriteFunc() ? WriteFunc()(Fd, Data) : WriteAll(Fd, Data); }

// An intent read back, and its outcome when that was read too.
struct TJournalEntry {
  std::string Old, New;
  enum { Unknown, Done, Failed } Outcome = Unknown;
  std::optional<TFileStamp> Planned; // the file it acts on, as it stood when it was planned
  std::optional<TFileStamp> Stamp;   // what it left at its new name
  std::optional<TFileNote> Copy;     // the copy its operation noted before giving it its name
  std::optional<TFileNote> Park;     // the file its case-only rename noted before parking it
  std::string CutCopy; // judged: where that copy stands while its source is still there
  std::string Parked;  // settled: its file stays parked here, its old name taken
  bool Judged = false; // done as the disk showed, without an outcome
  bool Recorded = false; // done, and in the record its batch wrote at its end
  // Its lines in the journal's text, for a journal that keeps it: its intent, its last notes and
  // its outcome.
  std::string_view IntentLine, CopyLine, ParkLine, LinkLine, OutcomeLine;
  // Its operation linked its new name, or was about to, and then removes the old one: both may
  // name its file. For a failed one, its outcome tells whether the link was made.
  bool Linked = false;
  // Both names are full paths that can name a file: a name with a zero byte in it, or a name
  // that is no full path (and would be looked up in whatever folder the program runs in), can
  // only come from a damaged or edited journal, since the batch writes neither.
  bool Usable() const
  {
    return Old.starts_with('/') && New.starts_with('/') && Old.find('\0') == std::string::npos &&
           New.find('\0') == std::string::npos;
  }
  bool CaseOnly() const { return Old != New && SameTextIgnoringCase(Old, New); }
};

// Whether the copy Note names may stand at its new name: where its file system keeps nothing
// lasting, a user's copy of the same file looks like it, and only the line written before the copy
// took its name (Linked) tells that it may have.
bool MayHaveTakenItsName(const TFileNote& Note, bool Linked)
{
  return Note.File.Kept == TFileIdentity::kLasting || Linked;
}

// The entry at Path, spelled exactly so where the operation changed only the case of its name:
// on a case-insensitive mount the other spelling finds it too. The names of each folder are
// read once: judging changes nothing on disk.
class TStampAt {
public:
  std::optional<TFileStamp> operator()(const TJournalEntry& Entry, const std::string& Path)
  {
    if (Entry.CaseOnly() && !Listed(Path)) return std::nullopt;
    return ReadFileStamp(Path, TStampRead::Quick);
  }
  // Whether Path's folder lists its name, spelled exactly so.
  bool Listed(const std::string& Path)
  {
    const size_t slash = Path.rfind('/');
    auto [folder, added] = FFolders.try_emplace(Path.substr(0, slash));
    if (added)
      if (DIR* dir = ::opendir(slash == 0 ? "/" : folder->first.c_str())) {
        while (dirent* entry = ::readdir(dir)) folder->second.insert(entry->d_name);
        ::closedir(dir);
      }
    return folder->second.count(Path.substr(slash + 1)) > 0;
  }

private:
  std::map<std::string, std::unordered_set<std::string>> FFolders;
};

// Where the entry at Path stands now, when the folders above it were renamed or moved by later
// operations judged done (a folder batch that also renames what is inside): only the moves made
// after it count, in the order they were made. Each step takes the earliest of them that moved
// a folder above the path as it stood then, looked up by the path's folders.
class TMovedFolders {
public:
  // Path as it stood after operation Position, followed through the later moves.
  std::string Follow(std::string Path, size_t Position) const
  {
    size_t after = Position;
    for (;;) {
      const TMove* first = nullptr;
      size_t cut = 0;
      for (size_t slash = Path.rfind('/'); slash != std::string::npos && slash > 0;
           slash = Path.rfind('/', slash - 1)) {
        auto it = FMoves.find(std::string_view(Path).substr(0, slash));
        if (it == FMoves.end()) continue;
        // The earliest move of that folder after the one in hand.
        auto move = std::upper_bound(it->second.begin(), it->second.end(), after,
                                     [](size_t At, const TMove& Move) { return At < Move.Position; });
        if (move != it->second.end() && (!first || move->Position < first->Position)) {
          first = &*move;
          cut = slash;
        }
      }
      if (!first) return Path;
      Path = first->New + Path.substr(cut);
      after = first->Position;
    }
  }
  // Operation Position moved the folder Old to New. Added from the last to the first.
  void Add(const std::string& Old, const std::string& New, size_t Position)
  {
    std::vector<TMove>& moves = FMoves[Old];
    moves.insert(moves.begin(), {Position, New});
  }

private:
  struct TMove {
    size_t Position;
    std::string New;
  };
  std::map<std::string, std::vector<TMove>, std::less<>> FMoves; // by old path, in order
};

// Which of the operations whose outcome is missing (the last intents of the journal) were done,
// as far as the disk tells, as the kill left it: nothing is changed while it is judged, and
// every intent is judged by the file it acts on, never by another's names:
// - a rename or move on one mount is done when the file its intent noted stands at its new name,
//   spelled exactly so (found as IsNotedFile finds it: the rename moved its change time, and on
//   overlayfs its birth); it is recorded with the stamp its intent planned and the change time
//   found, so that an edit made since the kill shows. Otherwise, at its old name or anywhere
//   else, it is left out of the record;
// - a copy took its name only once it was complete and noted, so only the copy whose identity
//   the journal noted counts, recorded with the stamp its note gives; a move to another mount
//   whose noted source is still there was cut before its source went, and its copy is marked to
//   go when that can be proven (SettleCutOperations);
// - an intent without an identity (a journal of an earlier version) is left out.
// One look at each name: it takes time in proportion to the intents.
void JudgeOnDisk(TBatchMode Mode, TUndoType UndoType, const std::vector<TJournalEntry*>& Unknown)
{
  TStampAt stampAt;
  TMovedFolders moved;
  for (size_t pos = Unknown.size(); pos-- > 0;) {
    TJournalEntry& entry = *Unknown[pos];
    // Where a name of its stands now, once the folders moved after it are followed.
    auto follow = [&](const std::string& Path) { return UndoType == utFolders ? moved.Follow(Path, pos) : Path; };
    auto holdsPlanned = [&](const std::string& Path) {
      const std::optional<TFileStamp> at = stampAt(entry, Path);
      return at && IsNotedFile(*entry.Planned, *at);
    };
    const std::string now = follow(entry.New);
    const std::optional<TFileStamp> stamp = stampAt(entry, now);
    if (!stamp) continue;
    if (entry.Copy) {
      const TFileNote& note = *entry.Copy;
      if (!MayHaveTakenItsName(note, entry.Linked) || !IsNotedFile(note.File, *stamp)) continue;
      // As noted, never as it stands now: an edit since shows as one. Taking its name moved its
      // change time.
      entry.Stamp = note.File;
      entry.Stamp->ChangedNs = stamp->ChangedNs;
      if (note.ForMove && HoldsNotedFile(entry.Old, note.Source)) {
        // Cut between the copy and the removal of its source.
        entry.CutCopy = now;
        continue;
      }
    } else if (Mode == bmCopy || !entry.Planned || !IsNotedFile(*entry.Planned, *stamp)) {
      continue; // a copy without a note never took its name; an unnoted file is not the one
    } else if (const std::string old = follow(entry.Old); !entry.Linked && stampAt.Listed(old) && holdsPlanned(old)) {
      // A user's copy at the new name may look like the file (where its file system keeps nothing
      // lasting), or be another name of it: the rename is done only once its old name holds it no
      // more, or where its link shows.
      continue;
    } else {
      // As it was planned, never as it stands now: an edit since the kill shows as one. The
      // rename moved its change time.
      entry.Stamp = *entry.Planned;
      entry.Stamp->ChangedNs = stamp->ChangedNs;
    }
    entry.Outcome = TJournalEntry::Done;
    entry.Judged = true;
    if (UndoType == utFolders && entry.Old != entry.New) moved.Add(entry.Old, entry.New, pos);
  }
}

// Calls Use with each file of Folder whose name ends in Ext and whose first kilobyte holds Member,
// opened with Flags (never following a link, nor waiting for a FIFO), until Use answers false.
void ForEachHolding(const std::string& Folder, std::string_view Ext, const std::string& Member, int Flags,
                    const std::function<bool(int Fd, const std::string& Path)>& Use)
{
  DIR* dir = ::opendir(Folder.c_str());
  if (!dir) return;
  bool more = true;
  while (dirent* entry = more ? ::readdir(dir) : nullptr) {
    if (!std::string_view(entry->d_name).ends_with(Ext)) continue;
    const std::string path = Folder + entry->d_name;
    const int fd = ::open(path.c_str(), Flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    char head[1024];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    if (n > 0 && std::string_view(head, static_cast<size_t>(n)).find(Member) != std::string_view::npos)
      more = Use(fd, path);
    ::close(fd);
  }
  ::closedir(dir);
}

// The record in Folder that was made from the journal with this token ("" where none is): its
// batch wrote it at its end and kept the journal for what a disk that was away left, or a start
// wrote it from the journal's other intents, or it was killed after the record took its name and
// before the journal was removed. The member stands before the items, near the start of the record.
std::string RecordWrittenFrom(const std::string& Folder, const std::string& Token)
{
  std::string found;
  ForEachHolding(Folder, ".json", "\"journal\": \"" + Token + "\"", O_RDONLY, [&](int, const std::string& Path) {
    found = Path;
    return false;
  });
  return found;
}

// What the lines of a journal say: its header, as far as it can be read, and its intents with
// the outcomes that were written.
struct TJournalText {
  std::string_view Header; // its first line, where it could be read
  std::optional<TUndoType> UndoType;
  std::optional<TBatchMode> BatchMode;
  std::string Token;
  std::vector<TJournalEntry> Entries;
  size_t Outcomes = 0; // the entries with an outcome: the first ones
};

TJournalText ParseJournal(const std::string& Text)
{
  TJournalText journal;
  // At most an entry a line: a hundred thousand entries are not moved while they are read.
  journal.Entries.reserve(static_cast<size_t>(std::count(Text.begin(), Text.end(), '\n')));
  size_t start = 0;
  bool header = true;
  TUndoLine line;
  for (size_t end; (end = Text.find('\n', start)) != std::string::npos; start = end + 1) {
    // A line that a failing disk left garbled tells nothing; the others still count. So does
    // a header that cannot be read: the intents after it are judged without it.
    if (!line.Read(std::string_view(Text.data() + start, end - start))) {
      header = false;
      continue;
    }
    if (header) {
      header = false;
      journal.Header = std::string_view(Text.data() + start, end + 1 - start);
      try {
        journal.UndoType = TUndoList::StrToUndoType(line.Text("undotype"));
      } catch (const std::exception&) {
      }
      try {
        journal.BatchMode = StrToBatchMode(line.Text("batchmode"));
      } catch (const std::exception&) {
      }
      journal.Token = line.Text("token");
      if (!line.Has("oldfilename") && !line.Has("newfilename")) continue;
    }
    if (line.Has("oldfilename") || line.Has("newfilename")) {
      TJournalEntry& entry = journal.Entries.emplace_back();
      entry.Old = line.Text("oldfilename");
      entry.New = line.Text("newfilename");
      entry.Planned = UndoStampMembers(line);
      entry.IntentLine = std::string_view(Text.data() + start, end + 1 - start);
      continue;
    }
    // Every outcome written so far that says done is in the record the batch wrote at its end.
    if (line.Flag("recorded").has_value()) {
      for (size_t i = 0; i < journal.Outcomes; ++i)
        journal.Entries[i].Recorded = journal.Entries[i].Outcome == TJournalEntry::Done;
      continue;
    }
    // A note belongs to the first intent without an outcome.
    if (line.Has("copy") || line.Has("park")) {
      const std::optional<TFileNote> noted = FileNoteMembers(line);
      if (noted && journal.Outcomes < journal.Entries.size()) {
        TJournalEntry& entry = journal.Entries[journal.Outcomes];
        (noted->Parked ? entry.Park : entry.Copy) = noted;
        (noted->Parked ? entry.ParkLine : entry.CopyLine) = std::string_view(Text.data() + start, end + 1 - start);
      }
      continue;
    }
    const std::optional<bool> done = line.Flag("done");
    const bool linked = line.Flag("link").value_or(false);
    if (!line.Has("done")) {
      // So is the link an operation is about to make.
      if (linked && journal.Outcomes < journal.Entries.size()) {
        journal.Entries[journal.Outcomes].Linked = true;
        journal.Entries[journal.Outcomes].LinkLine = std::string_view(Text.data() + start, end + 1 - start);
      }
      continue;
    }
    // Outcomes follow in the order of their intents.
    if (!done || journal.Outcomes == journal.Entries.size()) continue;
    TJournalEntry& entry = journal.Entries[journal.Outcomes++];
    entry.Outcome = *done ? TJournalEntry::Done : TJournalEntry::Failed;
    entry.OutcomeLine = std::string_view(Text.data() + start, end + 1 - start);
    if (entry.Outcome != TJournalEntry::Done) {
      entry.Linked = linked;
      continue;
    }
    // Without a stamp of its own, the operation left the file as it was planned but for the
    // change time it gives (a rename keeps its file's identity; an earlier version gave none);
    // a journal of an earlier version plans nothing.
    entry.Stamp = UndoStampMembers(line);
    if (!entry.Stamp) {
      entry.Stamp = entry.Planned;
      if (const std::optional<int64_t> ctime = line.Number("ctime"); entry.Stamp && ctime)
        entry.Stamp->ChangedNs = *ctime;
    }
    // A file left under another name than the intent's (a case-only rename that could not
    // finish, parked under a hidden name) is recorded where it is.
    if (const std::string at = line.Text("at"); !at.empty()) entry.New = at;
  }
  return journal;
}

// Without a readable header, the undo type is what the disk holds at the names of the intents.
TUndoType JudgeUndoType(const std::vector<TJournalEntry>& Entries)
{
  for (const TJournalEntry& entry : Entries) {
    if (!entry.Usable()) continue;
    for (const std::string* path : {&entry.New, &entry.Old}) {
      struct stat st{};
      if (::lstat(path->c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? utFolders : utFiles;
    }
  }
  return utFiles;
}

// Without a readable header, the batch mode is read from the disk, from every operation whose
// new name provably holds the file its notes name: the copy its note names, which says whether
// it was a Copy's or a move's, or the very file its intent planned to rename or move. Old names
// standing again tell nothing (the user may have made new files there). A copy when the copies
// are more than the moves; else a rename, or a move when a folder changed. So one copy edited or
// refused does not decide for all the others.
TBatchMode JudgeBatchMode(const std::vector<TJournalEntry>& Entries)
{
  auto folder = [](const std::string& Path) { return std::string_view(Path).substr(0, Path.rfind('/')); };
  bool moved = false;
  int copies = 0, moves = 0;
  for (const TJournalEntry& entry : Entries) {
    if (!entry.Usable()) continue;
    moved = moved || folder(entry.Old) != folder(entry.New);
    if (entry.Outcome == TJournalEntry::Failed || entry.Old == entry.New || (!entry.Copy && !entry.Planned)) continue;
    const std::optional<TFileStamp> now = ReadFileStamp(entry.New);
    if (!now) continue;
    if (entry.Copy && IsNotedFile(entry.Copy->File, *now))
      ++(entry.Copy->ForMove ? moves : copies);
    else if (!entry.Copy && IsNotedFile(*entry.Planned, *now))
      ++moves;
  }
  if (copies > moves) return bmCopy;
  return moved ? bmMove : bmRename;
}

// What a kill in the middle of an operation left beside it, settled once all is judged: the copy
// of a move cut before its source went (it goes while its source holds its bytes; else both stay
// and are recorded), a file moved by a link and a removal cut between the two (its old name goes:
// the file stays whole under its new name) or failed between them (its new name goes while the
// old holds its bytes), a file parked by a case-only rename, and every private file of the
// journal's token beside the intents' names (SettlePrivateFiles): a copy in the making goes while
// its source holds its bytes, or a first part of them; a copy set aside, while its source holds
// them; a move's source set aside, while its copy at the new name holds them; anything else comes
// back under its name, or beside it where that is taken.
void SettleCutOperations(TBatchMode Mode, TUndoType UndoType, const std::vector<TJournalEntry*>& Entries,
                         const std::string& Token)
{
  std::vector<TPrivateOrigin> origins;
  origins.reserve(Entries.size() * 2);
  for (TJournalEntry* entry : Entries) {
    const bool copied = entry->Copy && !entry->Copy->Parked;
    origins.push_back({entry->New, entry->Old, copied ? &entry->Copy->Source : nullptr});
    origins.push_back({entry->Old, entry->New});
    // Two names are one file only where the journal shows the link: a copy the user made of a
    // file under its new name, its times kept, is no second name of it. Without that line (an
    // earlier version's journal) both names stay.
    if (entry->Outcome == TJournalEntry::Failed)
      SettleFailedOperation(entry->Old, entry->New, entry->Planned, entry->Linked, entry->Copy, Token);
    else if (entry->Linked && entry->Judged && !entry->Copy && entry->Planned && UndoType == utFiles &&
             IsSecondName(entry->New, entry->Old, *entry->Planned))
      RemoveProven(entry->Old, Token, TRemovalProof(entry->New));
    // Cut between its copy and the removal of its source: where the copy cannot be proven to hold
    // the source's bytes, both stay, and both are recorded.
    if (!entry->CutCopy.empty() && !RemoveProven(entry->CutCopy, Token, TRemovalProof(entry->Old, entry->Stamp)))
      entry->Outcome = TJournalEntry::Done;
    if (Mode == bmCopy || entry->Outcome == TJournalEntry::Done || !entry->Park) continue;
    const std::string parked = FindParkedFile(entry->New, Token, *entry->Park);
    if (parked.empty() || MoveNoReplace(parked, entry->Old)) continue;
    // Its old name was taken meanwhile: the record tells where it is, and its undo puts it back
    // once the name is free.
    entry->Parked = parked;
  }
  SettlePrivateFiles(Token, origins);
}

// Whether a volume that an intent names is not here now (unplugged, another disk mounted in its
// place, or one that cannot be told): the volumes its record would name (VolumesOf) for its old
// name, the one its planned file stood on, and for its new name, the one of the copy its note
// names, as far as it has one. What its operation did cannot be judged, nor what it left be
// settled, until the volume is back. An intent of an earlier version, which named its volume by
// the device number alone, is judged as it always was. Each folder is looked at once.
class TVolumesAway {
public:
  bool operator()(const TJournalEntry& Entry)
  {
    const std::optional<uint64_t> old =
        Entry.Planned && !Entry.Planned->ByDevice ? std::optional(Entry.Planned->FsId) : std::nullopt;
    const TItemVolumes volumes =
        VolumesOf(Entry.Old, Entry.New, Entry.Copy ? std::optional(Entry.Copy->File) : std::nullopt, old);
    return (old && Away(Entry.Old, *volumes.Old)) || (volumes.New && Away(Entry.New, *volumes.New));
  }

private:
  bool Away(const std::string& Path, const TFileIdentity& Volume)
  {
    if (Volume.ByDevice) return false;
    auto [it, added] = FFolders.try_emplace(std::string(ExtractItemPath(Path)));
    if (added) it->second = ReadFolderVolume(it->first);
    return !it->second || OnVolume(Volume, *it->second) != TVolumeAnswer::Here;
  }
  std::unordered_map<std::string, std::optional<TFileStamp>> FFolders;
};

// What a journal stands for: the record of every intent whose operation was done and is in no
// record yet, as its outcome says or, without one, as the disk shows; and the lines of the
// intents that must wait for a volume that is away (see TVolumesAway), with the journal's first
// line, for the journal that stays until it is back. Its operations done meanwhile are known by
// their outcomes; only those still to be judged, or whose failure may have left something on that
// volume, wait.
struct TJournalRead {
  TUndoList Record;
  std::string Waiting; // "" when nothing waits
};

TJournalRead ReadJournal(const std::string& Text)
{
  TJournalText journal = ParseJournal(Text);
  TJournalRead read;
  TUndoList& record = read.Record;
  if (journal.Entries.empty()) return read;
  record.UndoType = journal.UndoType ? *journal.UndoType : JudgeUndoType(journal.Entries);
  record.BatchMode = journal.BatchMode ? *journal.BatchMode : JudgeBatchMode(journal.Entries);
  record.Journal = journal.Token;
  TVolumesAway away;
  std::vector<TJournalEntry*> usable, unknown;
  for (size_t i = 0; i < journal.Entries.size(); ++i) {
    TJournalEntry& entry = journal.Entries[i];
    if (!entry.Usable()) continue;
    if (!away(entry)) {
      (i < journal.Outcomes ? usable : unknown).push_back(&entry);
    } else if (entry.Outcome != TJournalEntry::Done) {
      read.Waiting += entry.IntentLine;
      read.Waiting += entry.CopyLine;
      read.Waiting += entry.ParkLine;
      read.Waiting += entry.LinkLine;
      read.Waiting += entry.OutcomeLine;
      entry.Old.clear(); // it waits: nothing is told of it here
    }
  }
  if (!read.Waiting.empty()) read.Waiting.insert(0, journal.Header);
  JudgeOnDisk(record.BatchMode, record.UndoType, unknown);
  usable.insert(usable.end(), unknown.begin(), unknown.end());
  SettleCutOperations(record.BatchMode, record.UndoType, usable, journal.Token);
  for (TJournalEntry& entry : journal.Entries) {
    if (!entry.Usable() || entry.Recorded) continue;
    if (entry.Outcome == TJournalEntry::Done) {
      TUndoItem& item = record.Items.emplace_back(entry.Old, entry.New);
      item.Stamp = entry.Stamp;
      // A copy found after a kill may have been edited since, its change time as it is now: only
      // its bytes prove it, never its original's identity.
      if (record.BatchMode == bmCopy && entry.Copy && entry.Copy->Source.Kept == TFileIdentity::kLasting &&
          !entry.Judged)
        item.Original = entry.Copy->Source;
      if (record.BatchMode != bmCopy && entry.Planned && !entry.Planned->ByDevice &&
          ExtractItemPath(entry.Old) != ExtractItemPath(entry.New))
        item.OldVolume = entry.Planned->FsId;
    } else if (!entry.Parked.empty()) {
      record.Add(entry.Old, entry.Parked);
      record.Items.back().Stamp = entry.Park->File;
    }
  }
  return read;
}

// Adds the items of Read to the record that was made from the same journal, where there is one,
// leaving out those it holds already (a start killed after it wrote them); else writes them as a
// new record named by the time of the journal's last line. Raises when it cannot be written.
void WriteJournalRecord(const std::string& Folder, TJournalRead& Read, time_t Modified,
                        std::vector<std::string>& Records)
{
  const std::string path = Read.Record.Journal.empty() ? "" : RecordWrittenFrom(Folder, Read.Record.Journal);
  if (path.empty()) {
    if (Read.Record.Count() > 0) Records.push_back(Read.Record.SaveToNewFile(Folder, LocalWallClockSeconds(Modified)));
    return;
  }
  if (Read.Record.Count() == 0) return;
  TUndoList record;
  record.LoadFromFile(path);
  std::set<std::pair<std::string_view, std::string_view>> held;
  for (const TUndoItem& item : record.Items) held.emplace(item.OldFilename, item.NewFilename);
  std::vector<TUndoItem> added;
  for (TUndoItem& item : Read.Record.Items)
    if (!held.count({item.OldFilename, item.NewFilename})) added.push_back(std::move(item));
  if (added.empty()) return;
  record.Items.insert(record.Items.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  record.SaveToFile(path);
}

// One journal: none when a running batch holds it.
void RecoverJournal(const std::string& Folder, const std::string& Path, std::vector<std::string>& Records)
{
  const int fd = ::open(Path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct TClose {
    int Fd;
    ~TClose() { ::close(Fd); }
  } closer{fd};
  struct stat st{};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0) return;
  // Another start-up may have dealt with it between the opening and the lock.
  if (!IsNamedBy(fd, Path)) return;
  std::string text;
  if (!ReadFileBytes(Path, text)) return;
  try {
    // A journal without an intent (one killed before its first line was whole, or whose batch
    // ended before any operation) records nothing and is only removed; the intents that wait for
    // a volume that is away stay in it, alone, until it is back.
    TJournalRead read = ReadJournal(text);
    WriteJournalRecord(Folder, read, st.st_mtime, Records);
    if (!read.Waiting.empty()) {
      if (read.Waiting != text) ReplaceUndoFile(Path, read.Waiting);
      return;
    }
  } catch (const std::exception&) {
    return; // kept for the next time
  }
  ::unlink(Path.c_str());
}

} // namespace

bool SettleFailedOperation(const std::string& Old, const std::string& New, const std::optional<TFileStamp>& Planned,
                           bool Linked, const std::optional<TFileNote>& Copy, std::string_view Token)
{
  if (Linked && !Copy && Planned && IsSecondName(New, Old, *Planned))
    return RemoveProven(New, Token, TRemovalProof(Old));
  if (Copy && !Copy->Parked && MayHaveTakenItsName(*Copy, Linked) && HoldsNotedFile(New, Copy->File))
    RemoveProven(New, Token, TRemovalProof(Old));
  return true;
}

TUndoJournal::~TUndoJournal()
{
  if (FFd >= 0) ::close(FFd);
}

void TUndoJournal::SetWriteFunc(TWriteFunc Func) { WriteFunc() = std::move(Func); }

void TUndoJournal::SetBlockIntents(size_t Count) { BlockIntentsSet() = Count; }

void TUndoJournal::Open(const std::string& Folder, TUndoType UndoType, TBatchMode BatchMode)
{
  FFolder = UndoFolderPath(Folder);
  FError.clear();
  FBuffer.clear();
  FIntents = 0;
  FPlanned.clear();
  if (!ForceDirectories(FFolder, 0700)) throw UndoWriteError(FFolder, errno);
  int fd = -1;
  for (;;) {
    FFileName = ClaimNumberedName(FFolder + std::to_string(LocalWallClockSeconds()), std::string(JournalExt),
                                  [&](const std::string& Path) {
                                    fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                                    return fd >= 0;
                                  });
    // A start-up that finds it before the lock takes it for a journal killed before its first
    // line and removes it: then another name is claimed.
    if (::flock(fd, LOCK_EX) != 0) {
      const int err = errno;
      if (IsNamedBy(fd, FFileName)) ::unlink(FFileName.c_str()); // the empty journal it has just made
      ::close(fd);
      throw UndoWriteError(FFileName, err);
    }
    if (IsNamedBy(fd, FFileName)) break;
    ::close(fd);
  }
  FTrace.Token = NewTraceToken();
  FTrace.Note = [this](const TFileNote& Note) { return NoteFile(Note); };
  FTrace.Stranded = [this](const std::string& Hidden) { FStranded = Hidden; };
  FTrace.Displaced = [this](const std::string& Where) { FDisplaced = Where; };
  FTrace.Linking = [this](bool Made) {
    if (Made) return FLinked = true;
    // A copy about to take its name may stand under it from here on.
    FLinked = FNoted && !FNoted->Parked;
    return WriteNow([this] { FBuffer += "{\"link\":true}\n"; });
  };
  std::string head = "{\"undotype\":";
  AppendJsonString(head, TUndoList::UndoTypeToStr(UndoType));
  head += ",\"batchmode\":";
  AppendJsonString(head, BatchModeToStr(BatchMode));
  head += ",\"token\":\"" + FTrace.Token + "\"}\n";
  if (!WriteLines(fd, head)) {
    const int err = errno;
    ::unlink(FFileName.c_str());
    ::close(fd);
    throw UndoWriteError(FFileName, err);
  }
  FFd = fd;
}

bool TUndoJournal::WriteBuffer()
{
  if (FBuffer.empty()) return true;
  const bool written = WriteLines(FFd, FBuffer);
  FBuffer.clear();
  FIntents = 0;
  if (!written) {
    FErrno = errno;
    FError = UndoWriteError(FFileName, FErrno).what();
  }
  return written;
}

void TUndoJournal::Intent(std::string_view OldFilename, std::string_view NewFilename,
                          const std::optional<TFileStamp>& Planned)
{
  const size_t before = FBuffer.size();
  try {
    FBuffer += "{\"oldfilename\":";
    AppendJsonString(FBuffer, OldFilename);
    FBuffer += ",\"newfilename\":";
    AppendJsonString(FBuffer, NewFilename);
  } catch (...) {
    FBuffer.resize(before);
    throw;
  }
  if (Planned) AppendUndoStamp(FBuffer, *Planned, ",", ":");
  FBuffer += "}\n";
  ++FIntents;
  FPlanned.push_back(Planned);
}

bool TUndoJournal::BlockFull() const
{
  return FIntents >= (BlockIntentsSet() ? BlockIntentsSet() : BlockIntents) || FBuffer.size() >= BlockBytes;
}

void TUndoJournal::Done(const std::optional<TFileStamp>& Stamp, std::string_view At)
{
  FBuffer += "{\"done\":true";
  std::optional<TFileStamp> planned;
  if (!FPlanned.empty()) {
    planned = std::move(FPlanned.front());
    FPlanned.pop_front();
  }
  if (Stamp && planned) planned->ChangedNs = Stamp->ChangedNs;
  // A rename leaves its file as planned but for the change time: that alone is written.
  if (Stamp && planned == Stamp) {
    FBuffer += ",\"ctime\":";
    FBuffer += std::to_string(Stamp->ChangedNs);
  } else if (Stamp) {
    AppendUndoStamp(FBuffer, *Stamp, ",", ":");
  }
  if (!At.empty()) {
    FBuffer += ",\"at\":";
    AppendJsonString(FBuffer, At);
  }
  FBuffer += "}\n";
  FStranded.clear();
  FDisplaced.clear();
  FNoted.reset();
  FLinked = false;
}

void TUndoJournal::Failed()
{
  if (!FPlanned.empty()) FPlanned.pop_front();
  FBuffer += FLinked ? "{\"done\":false,\"link\":true}\n" : "{\"done\":false}\n";
  FStranded.clear();
  FDisplaced.clear();
  FNoted.reset();
  FLinked = false;
}

bool TUndoJournal::WriteNow(const std::function<void()>& Line)
{
  if (FFd < 0 || !FError.empty()) {
    errno = FFd < 0 ? EBADF : FErrno;
    return false;
  }
  Line();
  if (WriteBuffer()) return true;
  errno = FErrno;
  return false;
}

bool TUndoJournal::NoteFile(const TFileNote& Note)
{
  return WriteNow([&] {
    FNoted = Note;
    FBuffer += '{';
    AppendFileNote(FBuffer, Note);
    FBuffer += "}\n";
  });
}

bool TUndoJournal::Flush()
{
  if (FFd < 0 || !FError.empty()) return false;
  return WriteBuffer();
}

std::string TUndoJournal::Finish(TUndoList& Record, bool Keep)
{
  // The record is made from memory: an outcome that cannot be written any more is in it all
  // the same. Should the record fail, the journal is synced and stays for the next start; once
  // the record is on disk, it is not needed any more.
  Flush();
  Record.Journal = FTrace.Token;
  std::string path;
  // A batch that did nothing has nothing to undo and leaves no record. A journal kept all the
  // same goes at the start that settles what its failed operations left: it records only what
  // it finds left to undo there.
  if (Record.Count() > 0) {
    try {
      path = Record.SaveToNewFile(FFolder);
    } catch (...) {
      ::fsync(FFd);
      throw;
    }
  }
  // What it recorded, the next start leaves out: only what waits for a volume that was away is
  // settled then.
  if (Keep) {
    WriteLines(FFd, "{\"recorded\":true}\n");
    ::fsync(FFd);
  } else {
    ::unlink(FFileName.c_str());
  }
  ::close(FFd);
  FFd = -1;
  return path;
}

void MarkJournalRecorded(const std::string& Folder, std::string_view Token)
{
  if (!IsTraceToken(Token)) return;
  const std::string member = "\"token\":\"" + std::string(Token) + "\"";
  ForEachHolding(UndoFolderPath(Folder), JournalExt, member, O_RDWR | O_APPEND, [](int Fd, const std::string& Path) {
    if (::flock(Fd, LOCK_EX | LOCK_NB) == 0 && IsNamedBy(Fd, Path)) WriteLines(Fd, "{\"recorded\":true}\n");
    return true;
  });
}

std::vector<std::string> RecoverUndoJournals(const std::string& Folder)
{
  const std::string folder = UndoFolderPath(Folder);
  RemoveUndoRecordLeftovers(folder);
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.size() > JournalExt.size() && name.substr(name.size() - JournalExt.size()) == JournalExt)
        names.emplace_back(name);
    }
    ::closedir(dir);
  }
  // Oldest first, so their records keep the order of the batches.
  std::sort(names.begin(), names.end());
  std::vector<std::string> records;
  for (const std::string& name : names) RecoverJournal(folder, folder + name, records);
  return records;
}
