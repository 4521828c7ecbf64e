/*
 * Forwards commands to one process-wide sink that can be exchanged atomically.
 */
#include "util/CommandSink.h"

#include <atomic>

namespace {

std::atomic<ICommandSink*> g_commandSink{nullptr};

} // namespace

void SetCommandSink(ICommandSink* sink) {
    g_commandSink.store(sink);
}

bool PostCommand(unsigned id) {
    // Loaded once, so the null test and the call see the same sink.
    ICommandSink* sink = g_commandSink.load();
    return sink && sink->PostCommand(id);
}

bool RouteCommandToApp(unsigned id, unsigned code) {
    ICommandSink* sink = g_commandSink.load();
    return sink && sink->RouteCommand(id, code);
}
