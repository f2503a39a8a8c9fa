// Asset names: what a command or a model file may name. Every asset lies
// inside the data folder, so a name is relative and never climbs out.
#pragma once

// 1 when name stays inside the data folder: not empty, not absolute
// (leading '/' or '\\'), no drive prefix ("X:"), and no ".." component
// between separators ('/' or '\\'). 0 otherwise, also for null.
int IsSafeAssetName(const char* name);
