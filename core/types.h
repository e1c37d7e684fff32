// Sizes shared by the whole suite.
#ifndef ZOBE_CORE_TYPES_H
#define ZOBE_CORE_TYPES_H

// The width of a //FILES name slot in the list formats; a longer name is refused, never cut.
enum { NAME_SIZE = 80 };
// The programs' per-map and per-solution tables.
enum { MAX_MAPS = 20 };

#endif
