// Installs the proxy link's objects into the shell's hooks (called by the
// program before the main window is built).
#pragma once

void zvInstallProxyLink();
