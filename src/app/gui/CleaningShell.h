#pragma once

#include "app/AppShell.h"

// The shell of a cleaning run ("/clean") without a display: the start-up
// ends before any window step, so every step refuses.
class CCleaningShell : public IAppShell {
public:
    [[nodiscard]] bool CreateMainWindow() override { return false; }
    [[nodiscard]] bool StartPdfLibrary() override { return false; }
    void StopPdfLibrary() override {}
    INotifyTarget* NotifyTarget() override { return nullptr; }
    IJobView* JobView() override { return nullptr; }
    [[nodiscard]] int SendEvent(int, int, int) override { return 0; }
    void SetBusy(bool) override {}
};
