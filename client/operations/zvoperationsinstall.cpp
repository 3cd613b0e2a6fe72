#include "zvoperationsinstall.h"

#include "tzvoperationworker.h"

void zvInstallOperations()
{
    TZVOpenCommonObject::setFactory(&TZVOperationWorker::make);
}
