#pragma once

#include <string>
#include <utility>
#include <vector>

#include "RecordingPresenter.h"
#include "SettingsFixture.h"

// What a start of the application needs besides the settings folders:
// private runtime and temporary folders, the resource library and the
// program settings in the program folder, and the recording presenter.
class AppFixture : public SettingsFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A viewer program in the program folder.
    void InstallViewer();

    CRecordingPresenter m_presenter;

private:
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_env;
};
