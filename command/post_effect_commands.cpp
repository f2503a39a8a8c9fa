// Categories 2, 11, 12 and 16: texture graphics, bloom, blur and glow.
// Each kind's rows are added with its drawing; until then the element
// check applies and every keyword is unknown.
#include "command/keyword_table.h"

const cKeywordTable TEXGFX_COMMANDS = {nullptr, 0};
const cKeywordTable BLOOM_COMMANDS = {nullptr, 0};
const cKeywordTable BLUR_COMMANDS = {nullptr, 0};
const cKeywordTable GLOW_COMMANDS = {nullptr, 0};
