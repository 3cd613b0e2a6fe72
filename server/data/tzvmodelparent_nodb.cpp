// Until the keyed-SQLite access class is in the tree: the destructor only.
#include "tzvmodelparent.h"

tzvmodelparent::~tzvmodelparent() = default;
