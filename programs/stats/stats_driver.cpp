// ZOBE_S's program state and texts.
#include "programs/stats/stats_driver.h"

Stats_State stats_state;

const List_Texts STATS_LIST_TEXTS = {
    "Cannot find section %s in %s",
    "Cannot read //GENERAL in file %s",
    "Cannot allocate filenames of %s",
};
