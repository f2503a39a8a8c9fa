// Shared between the command queue's sources only.
#pragma once

#include <cstddef>

// prefix + name, the system's name of the queue's object, for a valid
// name; 0 (logged) for any other.
int MakeQueuePath(const char* name, const char* prefix, char* path, size_t size);
