#include "engine/methods/MethodScriptQuickJS.h"

#include "engine/methods/MethodOutputFolder.h"
#include "engine/tags/TagParser.h"

#include <quickjs.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

std::string ScriptError;
std::vector<std::string> ScriptLogLines;
bool ScriptLogLinesCreated = false;
int64_t ScriptTimeLimit = 0;
TScriptQuitCheck ScriptQuitRequested = nullptr;

int64_t SteadyScriptClock()
{
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TScriptClock ScriptClock = &SteadyScriptClock;

size_t ScriptStackLimit()
{
  constexpr size_t preferred = size_t(2) << 20;
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return preferred;
  // A quarter of a small stack, so the natives keep the rest.
  return std::clamp(size_t(limit.rlim_cur) / 4, size_t(128) << 10, preferred);
}

std::string ReplaceLoneSurrogates(std::string Text)
{
  // Pairs were joined into four-byte sequences by the engine: any ED A0..BF left is alone.
  for (size_t i = 0; i + 2 < Text.size(); ++i) {
    if (uint8_t(Text[i]) == 0xED && uint8_t(Text[i + 1]) >= 0xA0 && uint8_t(Text[i + 1]) <= 0xBF &&
        (uint8_t(Text[i + 2]) & 0xC0) == 0x80) {
      Text.replace(i, 3, "\xEF\xBF\xBD");
      i += 2;
    }
  }
  return Text;
}

namespace {

constexpr const char* LogLimitLine = "Log limit of 16 MiB reached: later lines are left out.";
// What a failed run reports when the thrown value has no text of its own.
constexpr const char* NoTextError = "Uncaught exception";

// The state of the one run in progress, reached by the natives and the interrupt handler.
struct TScriptRun {
  TBatchMethod_Script_QuickJS* Owner = nullptr;
  int64_t Start = 0;
  int64_t Paused = 0; // time spent waiting for exiftool or the place names: not counted
  bool Interrupted = false; // the time is up or the program quits; the run must end
  // Converting the final exception gets a short time of its own.
  int64_t ConvertDeadline = -1;
  size_t LogBytes = 0;
  bool LogCapped = false;
};

TScriptRun* CurrentRun = nullptr;

// A wait for another process or the network stops the clock while it lasts.
class TPausedClock {
public:
  TPausedClock() : FFrom(ScriptClock()) {}
  ~TPausedClock()
  {
    if (CurrentRun) CurrentRun->Paused += ScriptClock() - FFrom;
  }

private:
  int64_t FFrom;
};

int64_t ElapsedMs(const TScriptRun& Run)
{
  return (ScriptClock() - Run.Start - Run.Paused) / 1000;
}

// Whether the run must end now: the program is quitting, or the time is up (which the log
// then tells). Once true, it stays true.
bool MustStop(TScriptRun& Run)
{
  if (Run.Interrupted) return true;
  if (ScriptQuitRequested && ScriptQuitRequested()) return Run.Interrupted = true;
  const int64_t elapsed = ElapsedMs(Run);
  if (elapsed < ScriptTimeLimit) return false;
  Run.Interrupted = true;
  ScriptError = "Script timeout: Running time: " + std::to_string(elapsed) + "ms";
  ScriptLogLines.push_back(ScriptError);
  return true;
}

int InterruptHandler(JSRuntime*, void*)
{
  TScriptRun* run = CurrentRun;
  if (!run) return 0;
  if (run->ConvertDeadline >= 0) return ScriptClock() >= run->ConvertDeadline ? 1 : 0;
  return MustStop(*run) ? 1 : 0;
}

// Asked between the tags of a template that the script expands: one call on a huge template
// must not outlast the limit either.
bool TagExpansionMustStop()
{
  return CurrentRun && MustStop(*CurrentRun);
}

// What a native answers once the run must end: the error the engine interrupts a script with.
// A script may catch this one, but the engine's own follows at its next check.
JSValue Interrupt(JSContext* Ctx)
{
  return JS_ThrowInternalError(Ctx, "interrupted");
}

// The waits for exiftool and for the place names stop the run's clock. The handlers through
// which items ask for them are wrapped for the run and given back afterwards.
class TWaitsOffTheClock {
public:
  explicit TWaitsOffTheClock(const TRenInfoList& Items) : FItems(Items)
  {
    FOriginals.resize(Items.size() * 2);
    for (size_t i = 0; i < Items.size(); ++i) {
      Wrap(Items[i]->OnExifToolRequest, FOriginals[2 * i]);
      Wrap(Items[i]->OnLocationRequest, FOriginals[2 * i + 1]);
    }
  }
  ~TWaitsOffTheClock()
  {
    for (size_t i = 0; i < FItems.size(); ++i) {
      if (FOriginals[2 * i]) FItems[i]->OnExifToolRequest = std::move(FOriginals[2 * i]);
      if (FOriginals[2 * i + 1]) FItems[i]->OnLocationRequest = std::move(FOriginals[2 * i + 1]);
    }
  }
  TWaitsOffTheClock(const TWaitsOffTheClock&) = delete;
  TWaitsOffTheClock& operator=(const TWaitsOffTheClock&) = delete;

private:
  static void Wrap(TRenInfoHandler& Handler, TRenInfoHandler& Original)
  {
    if (!Handler) return;
    Original = std::move(Handler);
    Handler = [Wait = &Original](TRenInfo& Item) {
      TPausedClock pause;
      (*Wait)(Item);
    };
  }

  const TRenInfoList& FItems;
  std::vector<TRenInfoHandler> FOriginals; // two per item: exiftool, place names
};

void ClearException(JSContext* Ctx)
{
  JS_FreeValue(Ctx, JS_GetException(Ctx));
}

// A value as UTF-8 text. A value that cannot be converted (a Symbol, a throwing toString)
// gives "" and leaves no exception behind; false only when the run was interrupted, whose
// exception must reach the evaluation.
bool ToText(JSContext* Ctx, JSValueConst Value, std::string& Out)
{
  size_t length = 0;
  const char* text = JS_ToCStringLen2(Ctx, &length, Value, 0);
  if (text) {
    Out.assign(text, length);
    JS_FreeCString(Ctx, text);
    return true;
  }
  Out.clear();
  if (CurrentRun && CurrentRun->Interrupted) return false;
  ClearException(Ctx);
  return true;
}

// The item that the first argument names, or null. Interrupted tells that the exception
// must be passed on.
TRenInfo* ArgItem(JSContext* Ctx, JSValueConst Arg, int32_t& Index, bool& Interrupted)
{
  Interrupted = false;
  Index = -1;
  if (JS_ToInt32(Ctx, &Index, Arg) != 0) {
    Index = -1;
    if (CurrentRun->Interrupted) {
      Interrupted = true;
      return nullptr;
    }
    ClearException(Ctx);
    return nullptr;
  }
  const TRenInfoList& items = CurrentRun->Owner->Items;
  if (Index < 0 || size_t(Index) >= items.size()) return nullptr;
  return items[size_t(Index)];
}

std::string LowerAscii(std::string Text)
{
  for (char& c : Text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return Text;
}

JSValue NewText(JSContext* Ctx, const std::string& Text)
{
  return JS_NewStringLen(Ctx, Text.data(), Text.size());
}

void AddLogLine(const std::string& Line, TRenInfo* Item)
{
  TScriptRun& run = *CurrentRun;
  if (run.LogCapped) return;
  const size_t bytes = Line.size() + 2;
  if (run.LogBytes + bytes > TBatchMethod_Script_QuickJS::LogLimit) {
    run.LogCapped = true;
    ScriptLogLines.push_back(LogLimitLine);
    return;
  }
  run.LogBytes += bytes;
  ScriptLogLines.push_back(Line);
  if (Item) Item->ScriptLog += Line + "\r\n";
}

// Errors of the program's own code become script exceptions: nothing may unwind through the
// engine's C frames.
template <class F>
JSValue Guarded(JSContext* Ctx, F&& Body)
{
  try {
    return Body();
  } catch (const std::bad_alloc&) {
    return JS_ThrowOutOfMemory(Ctx);
  } catch (const std::exception& e) {
    return JS_ThrowInternalError(Ctx, "%s", e.what());
  } catch (...) {
    return JS_ThrowInternalError(Ctx, "unknown error");
  }
}

JSValue NativeAppLog(JSContext* Ctx, JSValueConst, int Argc, JSValueConst* Argv)
{
  return Guarded(Ctx, [&]() -> JSValue {
    if (Argc < 2) return JS_UNDEFINED;
    int32_t index;
    bool interrupted;
    TRenInfo* item = ArgItem(Ctx, Argv[0], index, interrupted);
    if (interrupted) return JS_EXCEPTION;
    std::string line, part;
    for (int i = 1; i < Argc; ++i) {
      if (!ToText(Ctx, Argv[i], part)) return JS_EXCEPTION;
      if (i > 1) line += ", ";
      line += part;
    }
    AddLogLine(line, item);
    return JS_UNDEFINED;
  });
}

// The natives that take (index, text) and answer one text. Working out the answer counts
// against the limit, but for the waits on exiftool or the network.
template <class Answer>
JSValue ItemTextNative(JSContext* Ctx, int Argc, JSValueConst* Argv, Answer&& Compute)
{
  return Guarded(Ctx, [&]() -> JSValue {
    if (CurrentRun->Interrupted) return Interrupt(Ctx);
    if (Argc < 2) return JS_UNDEFINED;
    int32_t index;
    bool interrupted;
    TRenInfo* item = ArgItem(Ctx, Argv[0], index, interrupted);
    if (interrupted) return JS_EXCEPTION;
    if (!item) return JS_UNDEFINED;
    std::string text;
    if (!ToText(Ctx, Argv[1], text)) return JS_EXCEPTION;
    const std::string result = Compute(index, *item, text);
    if (CurrentRun->Interrupted) return Interrupt(Ctx);
    return NewText(Ctx, result);
  });
}

JSValue NativeParseTags(JSContext* Ctx, JSValueConst, int Argc, JSValueConst* Argv)
{
  return ItemTextNative(Ctx, Argc, Argv, [](int32_t Index, TRenInfo& Item, const std::string& Text) {
    struct TStopScope {
      TTagStopCheck Before = TagParser.StopCheck;
      TStopScope() { TagParser.StopCheck = &TagExpansionMustStop; }
      ~TStopScope() { TagParser.StopCheck = Before; }
    } scope;
    return ReplaceTags(PrepareTemplate(Text), Index, Item);
  });
}

JSValue NativeExifToolValue(JSContext* Ctx, JSValueConst, int Argc, JSValueConst* Argv)
{
  return ItemTextNative(Ctx, Argc, Argv,
                        [](int32_t, TRenInfo& Item, const std::string& Tag) { return Item.ExifToolValue(Tag); });
}

JSValue NativeMetadata(JSContext* Ctx, JSValueConst, int Argc, JSValueConst* Argv)
{
  return ItemTextNative(Ctx, Argc, Argv,
                        [](int32_t, TRenInfo& Item, const std::string& Key) { return Item.GetMetaValue(Key); });
}

JSValue NativeRenInfoProperty(JSContext* Ctx, JSValueConst, int Argc, JSValueConst* Argv)
{
  return Guarded(Ctx, [&]() -> JSValue {
    if (Argc < 2) return JS_UNDEFINED;
    int32_t index;
    bool interrupted;
    TRenInfo* item = ArgItem(Ctx, Argv[0], index, interrupted);
    if (interrupted) return JS_EXCEPTION;
    if (!item) return JS_UNDEFINED;
    std::string name;
    if (!ToText(Ctx, Argv[1], name)) return JS_EXCEPTION;
    const std::string lower = LowerAscii(name);
    if (lower == "name") return NewText(Ctx, item->Name);
    if (lower == "newname") return NewText(Ctx, item->NewName);
    if (lower == "path") return NewText(Ctx, item->Path);
    if (lower == "newpath") return NewText(Ctx, item->NewPath);
    if (lower == "ext" || lower == "extension") return NewText(Ctx, item->Extension);
    if (lower == "newext") return NewText(Ctx, item->NewExt());
    if (lower == "newbasename") return NewText(Ctx, item->NewBasename());
    if (lower == "filename") return NewText(Ctx, item->Filename);
    if (lower == "errormessage") return NewText(Ctx, item->ErrorMessage);
    if (lower == "errorcode") return JS_NewInt32(Ctx, item->ErrorCode());
    // A file of 2 GiB or more keeps its size: numbers hold 53 bits.
    if (lower == "size") return JS_NewInt64(Ctx, item->Size);
    return NewText(Ctx, item->GetMetaValue(name));
  });
}

JSValue NativeSetRenInfoProperty(JSContext* Ctx, JSValueConst, int Argc, JSValueConst* Argv)
{
  return Guarded(Ctx, [&]() -> JSValue {
    if (Argc < 3) return JS_UNDEFINED;
    int32_t index;
    bool interrupted;
    TRenInfo* item = ArgItem(Ctx, Argv[0], index, interrupted);
    if (interrupted) return JS_EXCEPTION;
    if (!item) return JS_UNDEFINED;
    std::string name;
    if (!ToText(Ctx, Argv[1], name)) return JS_EXCEPTION;
    name = LowerAscii(name);
    if (name != "newname" && name != "newpath") return JS_TRUE;
    std::string value;
    if (!ToText(Ctx, Argv[2], value)) return JS_EXCEPTION;
    // A NUL would cut the name at the rename.
    if (value.find('\0') != std::string::npos)
      return JS_ThrowTypeError(Ctx, "%s cannot hold a NUL character", name == "newname" ? "newName" : "newPath");
    value = ReplaceLoneSurrogates(std::move(value));
    if (name == "newname")
      item->NewName = std::move(value);
    else
      item->NewPath = ResolveItemFolder(value, *item);
    return JS_TRUE;
  });
}

struct TNative {
  const char* Name;
  JSCFunction* Function;
};

const TNative Natives[] = {
    {"appLog", &NativeAppLog},
    {"parseTags", &NativeParseTags},
    {"exifToolValue", &NativeExifToolValue},
    {"metadata", &NativeMetadata},
    {"RenInfoProperty", &NativeRenInfoProperty},
    {"SetRenInfoProperty", &NativeSetRenInfoProperty},
};

void Evaluate(JSContext* Ctx, const std::string& Piece)
{
  const size_t length = strnlen(Piece.c_str(), Piece.size());
  JSValue result = JS_Eval(Ctx, Piece.c_str(), length, "main", JS_EVAL_TYPE_GLOBAL);
  if (JS_IsException(result)) {
    JSValue exception = JS_GetException(Ctx);
    CurrentRun->ConvertDeadline = ScriptClock() + 1000 * 1000;
    std::string text;
    size_t textLength = 0;
    if (const char* s = JS_ToCStringLen2(Ctx, &textLength, exception, 0)) {
      text.assign(s, textLength);
      JS_FreeCString(Ctx, s);
    } else
      ClearException(Ctx);
    CurrentRun->ConvertDeadline = -1;
    JS_FreeValue(Ctx, exception);
    // A failure must never read as success, whatever the script threw.
    ScriptError = text.empty() ? NoTextError : ReplaceLoneSurrogates(std::move(text));
  }
  JS_FreeValue(Ctx, result);
}

} // namespace

std::string TBatchMethod_Script_QuickJS::BuildPreamble() const
{
  std::string items = "var items = [";
  items.reserve(16 + Items.size() * 48);
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i > 0) items += ',';
    items += "new Proxy(new RenInfo(";
    items += std::to_string(i);
    items += "), renInfoHandler)";
  }
  items += "];";
  const std::string lines[] = {
      R"(var log = function(val) { var valType = typeof val; appLog(app.currentItem == null ? -1 : app.currentIndex, valType == "object" ? JSON.stringify(val, null, 2) : String(val)) };)",
      "function RenInfo(index) { this.index = index; this.metadata = function(field) { return metadata(index, field); } };",
      "var renInfoHandler = {get: function(target, prop, receiver) { if (prop == 'index') { return target.index; } if (prop == 'metadata') { return target[prop].bind(target); } return RenInfoProperty(target.index, prop); }, set: function(target, prop, value) { return SetRenInfoProperty(target.index, prop, value); }};",
      items,
      "var app = {parseTags: function(tags) { return parseTags(app.currentIndex, tags); }, exifToolValue: function(tags) { return exifToolValue(app.currentIndex, tags); }, log: log, currentIndex: 0, currentItem: null, itemCount: items.length, prevItem: null, getItem: function(index) { return items[index]; }, metadata: function(field) { return metadata(app.currentIndex, field); } };",
      "var console = {log: log};",
      "var document = app;",
      "var window = app;",
  };
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string TBatchMethod_Script_QuickJS::BuildFunctionPiece() const
{
  // The brace on a line of its own, as the script frame shows it: a body that ends with a line
  // comment would comment it out. The body's lines keep their numbers.
  return "var _itemFunc = function(index, item) { " + Script + "\r\n}";
}

std::string TBatchMethod_Script_QuickJS::BuildLoopPiece() const
{
  std::string expression;
  switch (ApplyTo) {
  case atExtension: expression = "item.newBasename+((newName!='' && newName[0]=='.')?'':'.')+newName"; break;
  case atNameAndExtension: expression = "newName"; break;
  default: expression = "newName+item.ext"; break;
  }
  const std::string lines[] = {
      "for (var index=0; index<app.itemCount; index++ ) {",
      "var item = items[index];",
      "app.currentIndex = index;",
      "app.currentItem = item;",
      "var newName = _itemFunc.call(item, index, item);",
      "item.newName = (newName == undefined) ? item.newName : " + expression + ";",
      "app.prevItem = item;",
      "}",
  };
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

void TBatchMethod_Script_QuickJS::Execute()
{
  TScriptRun run;
  run.Owner = this;
  struct TRunScope {
    explicit TRunScope(TScriptRun* Run) { CurrentRun = Run; }
    ~TRunScope() { CurrentRun = nullptr; }
  } scope(&run);
  ScriptError.clear();
  ScriptLogLines.clear();
  ScriptLogLinesCreated = true;
  ScriptTimeLimit = 3000 + 10 * int64_t(Items.size());
  TWaitsOffTheClock waits(Items);
  run.Start = ScriptClock();

  const std::string pieces[] = {BuildPreamble(), PreScript, BuildFunctionPiece(), BuildLoopPiece()};

  JSRuntime* runtime = JS_NewRuntime();
  if (!runtime) return;
  JS_SetMemoryLimit(runtime, MemoryLimit);
  JS_SetMaxStackSize(runtime, ScriptStackLimit());
  JSContext* context = JS_NewContext(runtime);
  if (!context) {
    JS_FreeRuntime(runtime);
    return;
  }
  JS_SetInterruptHandler(runtime, &InterruptHandler, nullptr);
  JSValue global = JS_GetGlobalObject(context);
  for (const TNative& native : Natives)
    JS_SetPropertyStr(context, global, native.Name,
                      JS_NewCFunction2(context, native.Function, native.Name, 1, JS_CFUNC_generic, 0));
  JS_FreeValue(context, global);

  for (const std::string& piece : pieces) {
    if (!ScriptError.empty()) break;
    Evaluate(context, piece);
  }

  JS_FreeContext(context);
  JS_FreeRuntime(runtime);
}
