#pragma once

// The diagnostics facility's plain function interface. Every function has C
// linkage so that it can also be looked up by name in the loaded library.

#if defined(__GNUC__)
#define DUS_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define DUS_PRINTF(fmt, first)
#endif

extern "C" {

// A fatal or event record, made by dus_sds_fatal or dus_sds_event and handed
// over to dus_sds_log, which takes it over.
typedef struct DusRecord DusRecord;

// Non-zero when traces of that level are wanted.
int trace_enabled(int level);

// Formats a trace message. The text stays valid on the calling thread until
// its next call of dus_trc_msg.
const char* dus_trc_msg(const char* format, ...) DUS_PRINTF(1, 2);

void dus_trc_log(const char* source, int line, const char* function, const char* component,
                 const char* message);

DusRecord* dus_sds_fatal(int severity, int code, const char* format, ...) DUS_PRINTF(3, 4);

DusRecord* dus_sds_event(int code, const char* text);

// Writes the record and releases it.
void dus_sds_log(const char* source, int line, const char* function, const char* component,
                 DusRecord* record);

typedef DusRecord* (*dus_sds_fatal_fn)(int, int, const char*, ...);
typedef void (*dus_sds_log_fn)(const char*, int, const char*, const char*, DusRecord*);
}
