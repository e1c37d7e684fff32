// ZOBE_M's program state.
#include "programs/model/model_state.h"

Model_State model_state;
