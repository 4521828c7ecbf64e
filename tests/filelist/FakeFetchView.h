#pragma once

#include <string>
#include <vector>

#include "SessionFixture.h"

// Records the single-file progress windows and cancels in the window whose
// text starts with cancelIn, at its cancelAtCheck-th question (1-based).
class CFakeFetchView : public CRecordingView {
public:
    void OpenFetchProgress(const std::string& text) override {
        texts.push_back(text);
        m_open = text;
        m_checks = 0;
        shown = false;
    }
    void ShowFetchProgress() override { shown = true; }
    void SetFetchPercent(int percent) override {
        if (!cancelIn.empty() && m_open.rfind(cancelIn, 0) == 0)
            percents.push_back(percent);
    }
    bool FetchCancelled() const override {
        if (cancelIn.empty() || m_open.rfind(cancelIn, 0) != 0)
            return false;
        return ++m_checks == cancelAtCheck;
    }
    void CloseFetchProgress() override { m_open.clear(); }
    void SetBusy(bool busy) override { busyLevel += busy ? 1 : -1; }

    std::string cancelIn;
    int cancelAtCheck = 1;
    std::vector<std::string> texts;
    std::vector<int> percents; // of the windows cancelIn names
    bool shown = false;
    int busyLevel = 0;

private:
    std::string m_open;
    mutable int m_checks = 0;
};
