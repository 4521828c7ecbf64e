#pragma once

#include <QObject>

#include <atomic>
#include <functional>

#include "session/NotifyPump.h"

// Where the worker's notifications reach the user-interface thread: a
// notify pump whose wake posts one queued drain call into the Qt event
// loop. Post returns at once; Send waits for the handler at most its time
// limit (the worker's in-file progress gives 500 ms). While the
// notification gate is closed (a message box or another nested event loop
// runs) the drain waits and runs when the gate opens again, so the
// handler never re-enters itself.
class CQtNotifyTarget : public QObject, public INotifyTarget {
    Q_OBJECT
public:
    using Handler = std::function<void(int kind, int id)>;

    explicit CQtNotifyTarget(Handler handler, QObject* parent = nullptr);
    ~CQtNotifyTarget() override;

    bool Post(int kind, int id) override;
    [[nodiscard]] bool Send(int kind, int id, int timeoutMs) override;

    // Handles everything queued, unless a handler runs already or the gate
    // is closed. Returns the number handled.
    int Drain();
    // Runs after each drain that handled something.
    void SetAfterDrain(std::function<void()> after) { m_afterDrain = std::move(after); }
    void Clear() { m_pump.Clear(); }
    // Posts one drain call (any thread).
    void RequestDrain();

private:
    CNotifyPump m_pump;
    Handler m_handler;
    std::function<void()> m_afterDrain;
    std::atomic<bool> m_drainPosted{false};
    bool m_draining = false;
};
