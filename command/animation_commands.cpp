// Categories 3, 8, 9 and 15: water, key-frame paths, deformers and fluids.
// Each kind's rows are added with its drawing; until then the element
// check applies and every keyword is unknown.
#include "command/keyword_table.h"

const cKeywordTable WATER_COMMANDS = {nullptr, 0};
const cKeywordTable FRAMER_COMMANDS = {nullptr, 0};
const cKeywordTable DEFORM_COMMANDS = {nullptr, 0};
const cKeywordTable FLUID_COMMANDS = {nullptr, 0};
