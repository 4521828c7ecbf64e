#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "app/AppCore.h"

class CArkletoApp;

// The application's environment with a viewer in the program folder and
// the splash off.
class GuiFixture : public AppFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A started program (quit on close off); the presenter is this one.
    std::unique_ptr<CArkletoApp> StartApp(const std::vector<std::string>& args,
                                          StartOutcome* outcome = nullptr);
    std::string WindowSettingsPath() const;
    // Puts the recording presenter back (an application installs its own).
    void UsePresenter();
    // Adds the printer at address as "MFP1" to app's address book and
    // connects to it with box password "box" (call under ASSERT_NO_FATAL_FAILURE).
    void ConnectBox(CArkletoApp& app, const std::string& address);
};

// Lets the event loop run for up to ms or until done() is true.
bool WaitFor(const std::function<bool()>& done, int ms);
