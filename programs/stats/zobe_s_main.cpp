// ZOBE_S: fits the model maps of one model-map file to every GFP peak of its EEG files,
// optionally shows the segmentation, and appends a row of microstate statistics to a result
// table.
#include "programs/stats/stats_driver.h"

int main(int argc, char **argv)
{
    return Run_Stats_Program(argc, argv);
}
