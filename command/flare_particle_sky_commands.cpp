// Categories 4, 5 and 7: particle systems, lens flares and the sky box.
// Each kind's rows are added with its drawing; until then the element
// check applies and every keyword is unknown.
#include "command/keyword_table.h"

const cKeywordTable PARTICLE_COMMANDS = {nullptr, 0};
const cKeywordTable FLARE_COMMANDS = {nullptr, 0};
const cKeywordTable SKYBOX_COMMANDS = {nullptr, 0};
