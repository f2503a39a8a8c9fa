// Categories 13 and 14: stencil shadow volumes and CSG pairings.
// Each kind's rows are added with its drawing; until then the element
// check applies and every keyword is unknown.
#include "command/keyword_table.h"

const cKeywordTable SHADOW_COMMANDS = {nullptr, 0};
const cKeywordTable CSG_COMMANDS = {nullptr, 0};
