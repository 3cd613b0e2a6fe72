#include "zvproxyentry.h"

int main(int argc, char **argv)
{
    return zvProxyMain(argc, argv);
}
