/*
 * Checks that one process instance can hold a name at a time and that a later start can call the
 * first one to the front. The fixture points XDG_RUNTIME_DIR at a fresh temporary folder for each
 * test, so claims of a running toolkit or of another test don't interfere.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "util/SingleInstance.h"

namespace {

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_old = old ? old : "";
        // Kept apart from the text, because a variable that was unset must be removed afterwards
        // and not set to empty.
        m_hadOld = old != nullptr;
        setenv("XDG_RUNTIME_DIR", m_folder.Path().c_str(), 1);
    }
    void TearDown() override {
        if (m_hadOld)
            setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    CTempFolder m_folder;
    std::string m_old;
    bool m_hadOld = false;
};

TEST_F(SingleInstance, SecondClaimFailsUntilTheFirstIsGone) {
    const char* name = "MFP ARK TOOLKIT SINGLE INSTANCE";
    {
        // The inner block ends the life of first, which releases the name so that the claim after
        // the block can succeed.
        CSingleInstance first;
        ASSERT_TRUE(first.Claim(name));
        EXPECT_TRUE(first.IsClaimed());
        CSingleInstance second;
        EXPECT_FALSE(second.Claim(name));
        CSingleInstance other;
        EXPECT_TRUE(other.Claim("another name"));
    }
    CSingleInstance again;
    EXPECT_TRUE(again.Claim(name));
}

TEST_F(SingleInstance, ActivationReachesTheFirstInstance) {
    // Nobody holds the claim yet, so there is no one to reach; the same call succeeds once first
    // has it.
    EXPECT_FALSE(ActivateWindow("MFP ARK TOOLKIT MAIN WINDOW", "Ark Toolkit"));
    CSingleInstance first;
    ASSERT_TRUE(first.Claim("MFP ARK TOOLKIT SINGLE INSTANCE"));
    EXPECT_FALSE(first.TakeActivationRequest());
    ASSERT_TRUE(ActivateWindow("MFP ARK TOOLKIT MAIN WINDOW", "Ark Toolkit"));
    EXPECT_TRUE(first.TakeActivationRequest());
    // Taking a request uses it up, so one activation is reported once.
    EXPECT_FALSE(first.TakeActivationRequest());
}

TEST_F(SingleInstance, RuntimeFolderIsPrivate) {
    const std::string folder = GetInstanceRuntimeFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder, m_folder.Path() + "arkleto/");
}

} // namespace
