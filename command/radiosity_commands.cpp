// Category 10: the lightmap and radiosity computer.
// Each kind's rows are added with its drawing; until then the element
// check applies and every keyword is unknown.
#include "command/keyword_table.h"

const cKeywordTable RADIO_COMMANDS = {nullptr, 0};
