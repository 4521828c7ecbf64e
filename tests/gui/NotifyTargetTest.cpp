// The worker's notifications reach the user-interface thread through the
// Qt event loop: posted ones in order, sent ones within their time limit,
// none while a nested event loop holds the gate.
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "GuiFixture.h"
#include "app/gui/QtNotifyTarget.h"
#include "app/gui/SessionGuard.h"
#include "ui/dialogs/NotifyGate.h"

namespace {

class NotifyTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        CNotifyGate::SetResumeCallback([this] { m_target.RequestDrain(); });
    }
    void TearDown() override { CNotifyGate::SetResumeCallback(nullptr); }

    std::vector<std::pair<int, int>> m_handled;
    std::vector<bool> m_onUiThread;
    CQtNotifyTarget m_target{[this](int kind, int id) {
        m_handled.emplace_back(kind, id);
        m_onUiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    }};
};

} // namespace

TEST_F(NotifyTargetTest, PostedNotificationsArriveInOrderOnTheUiThread) {
    std::thread worker([this] {
        for (int id = 1; id <= 50; ++id)
            m_target.Post(1211, id);
    });
    worker.join();
    ASSERT_TRUE(WaitFor([&] { return m_handled.size() == 50; }, 3000));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(m_handled[static_cast<std::size_t>(i)], std::make_pair(1211, i + 1));
    for (bool onUi : m_onUiThread)
        EXPECT_TRUE(onUi);
}

TEST_F(NotifyTargetTest, SendWaitsForTheHandlerOrItsLimit) {
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = m_target.Send(1217, 7, 2000) ? 1 : 0; });
    ASSERT_TRUE(WaitFor([&] { return answer.load() >= 0; }, 4000));
    worker.join();
    EXPECT_EQ(answer.load(), 1);
    ASSERT_EQ(m_handled.size(), 1u);

    // While a nested loop holds the gate nothing is handled; the sender
    // gives up after its limit and the notification is handled later.
    m_handled.clear();
    answer = -1;
    {
        CNotifyGate::CHold hold;
        const auto start = std::chrono::steady_clock::now();
        std::thread blocked([&] { answer = m_target.Send(1217, 8, 150) ? 1 : 0; });
        ASSERT_TRUE(WaitFor([&] { return answer.load() >= 0; }, 3000));
        blocked.join();
        EXPECT_EQ(answer.load(), 0);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
        EXPECT_TRUE(m_handled.empty());
    }
    ASSERT_TRUE(WaitFor([&] { return m_handled.size() == 1; }, 2000));
    EXPECT_EQ(m_handled[0], std::make_pair(1217, 8));
}

TEST_F(NotifyTargetTest, AHandlerIsNeverReEntered) {
    // The handler runs a nested event loop, as a message box would; a
    // notification arriving meanwhile waits for the first to finish.
    int depth = 0;
    int deepest = 0;
    std::vector<int> order;
    CQtNotifyTarget target([&](int, int id) {
        ++depth;
        deepest = std::max(deepest, depth);
        order.push_back(id);
        if (id == 1) {
            CNotifyGate::CHold hold;
            target.Post(1211, 2);
            WaitFor([] { return false; }, 100);
        }
        --depth;
    });
    CNotifyGate::SetResumeCallback([&] { target.RequestDrain(); });
    target.Post(1211, 1);
    ASSERT_TRUE(WaitFor([&] { return order.size() == 2; }, 3000));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(SessionGuard, HoldsOffSuspendWhileTheAnswerIsNo) {
    int answer = 1;
    std::vector<int> asked;
    CSessionGuard guard(
        [&](int argument) {
            asked.push_back(argument);
            return answer;
        },
        "Ark Toolkit", "A backup or restore of a printer is running.");
    guard.Update();
    EXPECT_FALSE(guard.IsInhibiting());
    answer = 0;
    guard.Update();
    EXPECT_TRUE(guard.IsInhibiting());
    answer = 1;
    guard.Update();
    EXPECT_FALSE(guard.IsInhibiting());
    EXPECT_FALSE(guard.HoldsInhibitor());
    EXPECT_EQ(asked, (std::vector<int>{1, 1, 1})) << "the suspend question is event 1050 with 1";
}
