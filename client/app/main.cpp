#include "jqentry.h"

int main(int argc, char **argv)
{
    return zvJqMain(argc, argv);
}
