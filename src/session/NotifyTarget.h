#pragma once

// Where a worker job delivers its notifications: the thread that owns the
// session handles them. The GUI queues a call into its event loop; the
// command line uses CNotifyPump, which its main thread drains.
class INotifyTarget {
public:
    virtual ~INotifyTarget() = default;
    // Queues the notification and returns at once.
    virtual bool Post(int kind, int id) = 0;
    // Queues the notification and waits until the owner has handled it, at
    // most timeoutMs. False when the time ran out or it could not be queued.
    [[nodiscard]] virtual bool Send(int kind, int id, int timeoutMs) = 0;
};
