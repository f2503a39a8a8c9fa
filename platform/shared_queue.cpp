// Queue names, the same on every system.
#include <cstdio>

#include "platform/log.h"
#include "platform/shared_queue.h"
#include "platform/shared_queue_internal.h"

int ValidQueueName(const char* name) {
    if (!name) return 0;
    int length = 0;
    for (; name[length]; ++length) {
        const char c = name[length];
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!allowed || length == QUEUE_NAME_MAX) return 0;
    }
    return length > 0;
}

int MakeQueuePath(const char* name, const char* prefix, char* path, size_t size) {
    if (!ValidQueueName(name)) {
        LogMessage(LOG_ERROR, "bad command queue name \"%.40s\": use 1 to 32 of A-Z a-z 0-9 . _ -",
                   name ? name : "");
        return 0;
    }
    std::snprintf(path, size, "%s%s", prefix, name);
    return 1;
}
