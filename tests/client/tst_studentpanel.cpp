#include "zvclienttestenv.h"
