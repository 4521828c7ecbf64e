// Stopping a job that waits on a stalled printer: the worker cancels the
// client's waits, so the job returns at once instead of at the time-out, and
// the client waits normally again afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "MfpServer.h"
#include "ftp/FtpClient.h"
#include "session/FtpWorker.h"
#include "session/NotifyRecord.h"

namespace {

using Clock = std::chrono::steady_clock;

// The job runs on the worker's thread and blocks inside ReadData while this thread calls Stop, so
// the test passes only if Stop can break a wait that is already under way.
TEST(WorkerStop, StopEndsAJobStalledInADownloadAtOnce) {
    CTempDir root;
    root.WriteFile("PUBLIC/a.jpg", std::string(64 * 1024, 'a'));
    CMfpServer server;
    MfpServerOptions options;
    options.root = root.Path();
    // The simulated stall lasts 60 seconds and the client's own time-outs are 30, so a Stop that
    // merely waited for the job would miss the 3-second limit below by a wide margin.
    options.scenario = "when RETR do datastall 60\n";
    ASSERT_TRUE(server.Start(options)) << server.Error();
    CFtpClient client;
    client.SetTrace(0);
    client.SetPauseMs(0);
    for (int which = 0; which < 2; ++which) {
        client.SetCtrlTimeout(which, 30);
        client.SetDataTimeout(which, 30);
    }
    ASSERT_EQ(
        client.Connect("127.0.0.1", "PUBLIC", EncodeTestPassword("public").c_str(), server.Port()),
        1);
    // Both values are written by the job and read by the test thread, hence atomic.
    std::atomic<bool> reading{false};
    // Starts at 1 because the read loop ends only on 0 or less: a job that never finished reading
    // cannot look like a cancelled one.
    std::atomic<int> lastRead{1};
    CFtpWorker worker;
    ASSERT_EQ(worker.StartJob(kJobDownload, nullptr, &client, nullptr,
                              [&](IJobHost&) {
                                  if (!client.SetType(kFtpTypeBinary) ||
                                      !client.OpenTransfer("a.jpg", kFtpDirDownload)) {
                                      return 0;
                                  }
                                  char block[512];
                                  int n = 0;
                                  // Raised before the first ReadData, so it shows only that the
                                  // read is about to start; the 300 ms sleep further down gives
                                  // the job time to block in it.
                                  reading = true;
                                  while ((n = client.ReadData(block, sizeof block)) > 0) {
                                  }
                                  lastRead = n;
                                  client.CloseTransfer(0);
                                  return 0;
                              }),
              1);
    const auto waitStart = Clock::now();
    while (!reading && Clock::now() - waitStart < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Also catches a job that returned early because SetType or OpenTransfer failed, since the
    // flag then stays false.
    ASSERT_TRUE(reading);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    EXPECT_EQ(worker.Stop(), 1);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(worker.IsRunning(), 0);
    EXPECT_EQ(lastRead, -1);
    EXPECT_TRUE(JobCancelFlag() != 0);

    // The job flag is still set here, yet the client's cancel state must be cleared, or the
    // reconnect and the NOOP would be cut short too.
    EXPECT_FALSE(client.IoCancelled());
    ASSERT_EQ(client.Reconnect(), 1) << client.LastError().Text();
    EXPECT_EQ(client.Noop(), 1);
}

} // namespace
