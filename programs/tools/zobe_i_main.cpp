// ZOBE_I: writes an input list naming every file that matches a wildcard pattern, and the
// largest number of model maps wanted.
#include "programs/tools/zobe_i.h"

int main(int argc, char **argv)
{
    return Run_Zobe_I_Program(argc, argv);
}
