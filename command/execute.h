// Execution of one command record against a scene: the category selects
// a keyword table, and for the element kinds the record's first number
// selects the element.
#pragma once

#include <cstdint>

struct cScene;

// category, name and a0..a4 are the record's; result receives the
// command's answer (0 unless the command answers something; may be null).
// Answers 0 on success, 1 when no keyword of the category matches the name
// (or a load finds no file). A missing element, an empty slot and a
// category without commands all succeed with result 0, and so does any
// command without a scene.
int ExecuteCommand(cScene* scene, uint8_t category, const char* name, float a0, float a1,
                   float a2, float a3, float a4, int32_t* result);
