#include "engine/CounterTags.h"

#include "engine/TagParser.h"

void RegisterCounterTags(TTagParser& Parser)
{
  // No method of this family is built yet: its names keep giving empty values.
  (void)Parser;
}
