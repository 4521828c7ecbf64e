#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into an orderly close of the program
// (the main window closes as if the person closed it, so the settings are
// saved): the signal handler only writes a byte to a pipe that the event
// loop watches. A second signal while the first is handled ends the
// program the default way.
class CTerminationWatch : public QObject {
    Q_OBJECT
public:
    explicit CTerminationWatch(std::function<void()> onSignal, QObject* parent = nullptr);
    ~CTerminationWatch() override;

private:
    void OnReadable();

    std::function<void()> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
