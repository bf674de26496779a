#include "CommandLineController.h"

namespace {

struct TWord {
  const char* Word;
  void (*Operation)();
};

const TWord Words[] = {
  {"registercontextmenu", &TCommandLineController::RegisterContextMenu},
  {"unregistercontextmenu", &TCommandLineController::UnregisterContextMenu},
  {"addfileassociation", &TCommandLineController::AddFileAssociation},
  {"removefileassociation", &TCommandLineController::RemoveFileAssociation},
  {"clearsettings", &TCommandLineController::ClearSettings},
};

} // namespace

bool TCommandLineController::Execute(const std::vector<std::string>& Params)
{
  bool result = true;
  for (const std::string& p : Params) {
    bool isWord = false;
    for (const TWord& w : Words)
      if (p == w.Word) {
        w.Operation();
        isWord = true;
        break;
      }
    if (!isWord) result = false;
  }
  return result;
}

// The per-user registrations these words make are not built yet: the words are recognised
// and end the run, and do nothing else.
void TCommandLineController::RegisterContextMenu() {}
void TCommandLineController::UnregisterContextMenu() {}
void TCommandLineController::AddFileAssociation() {}
void TCommandLineController::RemoveFileAssociation() {}
void TCommandLineController::ClearSettings() {}
