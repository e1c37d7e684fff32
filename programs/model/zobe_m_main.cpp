// ZOBE_M: turns an input list of EEG files into a model-map file (model maps for every number
// of maps and the optimal number), replacing the list once the whole file is written.
#include "programs/model/model_driver.h"

int main(int argc, char **argv)
{
    return Run_Model_Program(argc, argv, nullptr);
}
