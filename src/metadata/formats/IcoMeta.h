#pragma once
#include "metadata/MetaData.h"

// Reader of icon and cursor files. The format is not parsed yet: reading stores nothing, but the class
// already stands in the reader table and among the children, so file kinds and child
// priorities hold.
class TIcoMeta : public TMetaData {};
