// Handlers whose protocol work has not been written yet; each moves to its own file.

#include "clsBot.h"

#include "clsHashInfo.h"
#include "clsPacketReader.h"

