#pragma once
#include "engine/methods/BatchMethod.h"
#include "util/BatchMode.h"

#include <memory>
#include <string>
#include <vector>

class TNameCollisionRule;

// ---- The registry of method kinds, as the method menus offer them ----

struct TMethodIndexEntry {
  std::string Name;                        // the caption, translated when the registry was built
  TBatchMethodClass MethodClass = nullptr; // none for a separator
};

class TMethodIndexList {
public:
  void AddEntry(const std::string& Name, TBatchMethodClass MethodClass);
  int Count() const { return static_cast<int>(Entries.size()); }

  std::vector<TMethodIndexEntry> Entries;
};

// Built at the first call, then the same object: New Name, New Case, Move, Remove, Remove
// pattern, Renumber, Replace, Add, List, List replace, Swap, Trim, separator, Timestamp,
// separator, Script. Kinds this build cannot create yet are left out.
TMethodIndexList& MethodIndex();

// ---- Preset files (".tolv") and the kept method stack ----
// A preset is a method stack with the batch mode, the output folder, the pair-renaming switch
// and the name-collision rule. It is written as JSON; an older ini form is still read.
class TBatchMethodPersist {
public:
  TBatchMethodPersist() = delete;

  // A new method of the kind Name names: an identifier ("newname"), an old class name
  // ("TRenMethod_NewName") or a caption in the current language ("New Name"), case counting.
  // Raises std::runtime_error "Unknown method (%s)".
  static std::unique_ptr<TBatchMethod> CreateMethodByName(const std::string& Name);

  // Writes the JSON form whole (an existing file is replaced only once the new one is complete).
  static void SaveToFile(const std::string& Path, const std::vector<TBatchMethod*>& Methods,
                         const TNameCollisionRule* Rule, TBatchMode BatchMode, const std::string& OutputFolder,
                         bool PairRename);

  // Reads either form. Methods are appended as they are read, so those before a failure stay;
  // Rule becomes a new rule; BatchMode, OutputFolder and PairRename keep their values where the
  // file says nothing. A file of fewer than 2 bytes changes nothing and gives false. Every
  // error (an unknown method or word, JSON that does not parse or has the wrong types, nesting
  // too deep) raises EFileReadError, which names the file and the fault.
  static bool LoadFromFile(const std::string& Path, std::vector<std::unique_ptr<TBatchMethod>>& Methods,
                           std::unique_ptr<TNameCollisionRule>& Rule, TBatchMode& BatchMode,
                           std::string& OutputFolder, bool& PairRename);
  static void LoadFromJSON(const std::string& Path, std::vector<std::unique_ptr<TBatchMethod>>& Methods,
                           std::unique_ptr<TNameCollisionRule>& Rule, TBatchMode& BatchMode,
                           std::string& OutputFolder, bool& PairRename);
  static void LoadFromIni(const std::string& Path, std::vector<std::unique_ptr<TBatchMethod>>& Methods,
                          std::unique_ptr<TNameCollisionRule>& Rule, TBatchMode& BatchMode,
                          std::string& OutputFolder, bool& PairRename);
};
