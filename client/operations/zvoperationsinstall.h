// Installs the operation-question worker as the pages' worker; call before
// the main window is built.
#pragma once

void zvInstallOperations();
