// ZOBE_A: brings the model maps of many model-map files into one common order: computes common
// template maps for every number of maps (or takes them from the list), stores them in the list
// and rewrites every model-map file with its maps in the templates' order and polarity.
#include "programs/arrange/arrange_driver.h"

int main(int argc, char **argv)
{
    return Run_Arrange_Program(argc, argv, nullptr);
}
