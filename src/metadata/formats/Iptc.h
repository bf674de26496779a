#pragma once
#include "metadata/MetaData.h"

// Parser of IPTC blocks. The format is not parsed yet: reading stores nothing, but the class
// is already created as a child with its fixed priority, so the lookup order and the rules
// that ask whether a child exists hold.
class TIptc : public TMetaData {};
