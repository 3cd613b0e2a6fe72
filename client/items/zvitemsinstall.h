// Installs the Flash plug-in factory of the exam pages, the lab window and
// the print dialog;
// call before the main window is built.
#pragma once

void zvInstallItems();
