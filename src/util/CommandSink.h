#pragma once

// Command routing into the application. The application installs a sink
// at start-up; without one PostCommand and RouteCommandToApp do nothing and
// return false.
class ICommandSink {
public:
    virtual ~ICommandSink() = default;
    // Queue the command for the user-interface thread.
    virtual bool PostCommand(unsigned id) = 0;
    // Offer the command to the application's routing at once.
    [[nodiscard]] virtual bool RouteCommand(unsigned id, unsigned code) = 0;
};
void SetCommandSink(ICommandSink* sink);
bool PostCommand(unsigned id);
[[nodiscard]] bool RouteCommandToApp(unsigned id, unsigned code);
