// The one trace function. Levels: 1 detail, 2 entry into an operation,
// 3 events worth keeping. Silent (one test of the log slot) unless a log
// object exists. Never throws, never writes to the standard streams.
#pragma once

void tk_trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
