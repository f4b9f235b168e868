// Fixture: the program reaches the engine only through include/.
#include "ostrevin/api.h"
#include "../../common/text.h"
