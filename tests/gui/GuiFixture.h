#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SettingsFixture.h"
#include "app/AppCore.h"
#include "util/MessagePresenter.h"

class CArkletoApp;

// Takes every message and question instead of a person and answers with
// the preset answer.
class CRecordingPresenter : public IMessagePresenter {
public:
    int Present(const std::string& caption, const std::string& text, uint32_t style) override {
        captions.push_back(caption);
        texts.push_back(text);
        styles.push_back(style);
        return answer;
    }
    bool Saw(const std::string& part) const;
    void Clear() {
        captions.clear();
        texts.clear();
        styles.clear();
    }

    int answer = kButtonOk;
    std::vector<std::string> captions;
    std::vector<std::string> texts;
    std::vector<uint32_t> styles;
};

// A program folder with the resource library, the program settings and a
// viewer, private home, settings, runtime and temporary folders, the splash
// off, and a recording presenter.
class GuiFixture : public SettingsFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    void InstallViewer();
    // A started program (quit on close off); the presenter is this one.
    std::unique_ptr<CArkletoApp> StartApp(const std::vector<std::string>& args,
                                          StartOutcome* outcome = nullptr);
    std::string WindowSettingsPath() const;
    // Puts the recording presenter back (an application installs its own).
    void UsePresenter();

    CRecordingPresenter m_presenter;

private:
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_env;
};

// Lets the event loop run for up to ms or until done() is true.
bool WaitFor(const std::function<bool()>& done, int ms);
