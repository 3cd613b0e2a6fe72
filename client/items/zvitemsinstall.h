// Installs the Flash plug-in factory of the exam pages and the lab window;
// call before the main window is built.
#pragma once

void zvInstallItems();
