// ThreadSanitizer builds only: the program started by the flow tests makes
// Qt's mutexes, wait conditions and semaphores visible to ThreadSanitizer
// the way the test programs do, so its reports are real ones.
#include "zvtsanqt_p.h"
