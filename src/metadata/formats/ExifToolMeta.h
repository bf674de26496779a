#pragma once
#include "metadata/MetaData.h"

// Reader of the formats only exiftool reads: reading the file stores nothing; the exiftool
// bridge copies that program's values into it.
class TExifToolMeta : public TMetaData {};
