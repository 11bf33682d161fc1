// LogSink: where platform and base code that has no service object at hand writes a
// line for the operator (the dialogs that have no desktop on a server, diagnostics).
// The service host plugs its service log in at start; until then lines go to stderr.
#pragma once

#include <functional>
#include <string>

namespace platform {

using LogSinkFn = std::function<void(const std::string& line)>;

// Replaces the sink; an empty function restores the stderr sink. Safe from any thread.
void SetLogSink(LogSinkFn sink);
// Writes one line through the current sink; never throws.
void LogLine(const std::string& line);

}  // namespace platform
