// ZOBE_A's program state.
#include "programs/arrange/arrange_state.h"

Arrange_State arrange_state;
