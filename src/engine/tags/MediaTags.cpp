#include "engine/tags/MediaTags.h"

#include "engine/tags/TagParser.h"

void RegisterMediaTags(TTagParser& Parser)
{
  // No method of this family is built yet: its names keep giving empty values.
  (void)Parser;
}
