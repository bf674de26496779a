#pragma once
#include "engine/methods/BatchMethod.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One run of the Script method's JavaScript over a list of items, in a fresh QuickJS runtime.
// The script reaches the items only through six native functions; nothing of the script
// survives the run but the items' new names and folders, their ScriptLog, ScriptError and
// ScriptLogLines.
class TBatchMethod_Script_QuickJS {
public:
  // Set before Execute; Items are not owned.
  TRenInfoList Items;
  std::string PreScript;
  std::string Script;
  TApplyTo ApplyTo = atName;

  // Afterwards ScriptError tells whether the run failed.
  void Execute();

  // The generated pieces, evaluated around PreScript in this order.
  std::string BuildPreamble() const;
  std::string BuildFunctionPiece() const;
  std::string BuildLoopPiece() const;

  // Every runtime is held to these, so a script that allocates or recurses without end fails
  // with an error instead of taking the program down. The memory leaves room for 100,000 items.
  static constexpr size_t MemoryLimit = size_t(512) << 20;
  // The log kept outside the engine in one run; later lines are left out.
  static constexpr size_t LogLimit = size_t(16) << 20;
};

// The error text of the last run; empty when it succeeded.
extern std::string ScriptError;
// The log lines of the last run; empty until a script has run.
extern std::vector<std::string> ScriptLogLines;
// Whether ScriptLogLines has been filled by a run since the program started.
extern bool ScriptLogLinesCreated;
// The time limit of the last run in milliseconds.
extern int64_t ScriptTimeLimit;

// Asked whenever a run looks at its clock: a true answer interrupts the script at once, as
// the time limit does, but without a timeout line in the log. The program answers whether it
// has been asked to quit; none is set by default.
using TScriptQuitCheck = bool (*)();
extern TScriptQuitCheck ScriptQuitRequested;

// The clock a run measures its time with, in microseconds; steady by default. Tests swap it.
using TScriptClock = int64_t (*)();
extern TScriptClock ScriptClock;
int64_t SteadyScriptClock();

// The C stack a run may use: well inside the stack of the thread that runs it, with room left
// for the natives (tags, metadata, exiftool) that run on top of the engine.
size_t ScriptStackLimit();

// A lone UTF-16 surrogate (which the engine writes as a three-byte sequence no UTF-8 reader
// accepts) becomes U+FFFD.
std::string ReplaceLoneSurrogates(std::string Text);
