#pragma once
// The undo store: the records of real batches (UndoRecord.h), what undos note beside them and
// the lock they take (UndoNotes.h), and showing and reverting a record (UndoRevert.h).
#include "engine/batch/UndoNotes.h"
#include "engine/batch/UndoRecord.h"
#include "engine/batch/UndoRevert.h"
