#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MfpServer.h"

// Starts arkmfp on root with the scenario and further arguments; a start
// that fails fails the test with the server's own error.
inline bool StartMfp(const CTempDir& root, CMfpServer& server, const std::string& scenario = "",
                     std::vector<std::string> args = {}) {
    MfpServerOptions options;
    options.root = root.Path();
    options.scenario = scenario;
    options.args = std::move(args);
    const bool ok = server.Start(options);
    EXPECT_TRUE(ok) << server.Error();
    return ok;
}
