// ZOBE_S's program state.
#include "programs/stats/stats_state.h"

Stats_State stats_state;
