#include "jqentry.h"
#include "zvproxylinkinstall.h"

int main(int argc, char **argv)
{
    zvInstallProxyLink();
    return zvJqMain(argc, argv);
}
