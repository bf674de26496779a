#pragma once
#include "metadata/MetaData.h"

// Reader of executables. The format is not parsed yet: reading stores nothing, but the class
// already stands in the reader table and among the children, so file kinds and child
// priorities hold.
class TExeMeta : public TMetaData {};
