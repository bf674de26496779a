/*
 * Hands the whole stream to a TID3 child created at priority 1.
 */
#include "metadata/formats/Mp3Meta.h"

#include "metadata/formats/ID3.h"

void TMp3Meta::LoadFromStream(TMetaStream& Stream) { SubMeta.GetOrCreate<TID3>(1).LoadFromStream(Stream); }
