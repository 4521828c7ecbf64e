// The download job's request queue: lists handed in while a job runs are
// served whole, also when the job is just ending.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SessionFixture.h"
#include "session/DownloadQueue.h"

namespace {

// Tests the download request queue on its own and through the session's download job. The job
// tests install their own job body, which takes entries from the queue and records each name. A
// promise tells the test thread that the job has reached a chosen point, and a gate then holds the
// job there while a second list is handed in. What was recorded, and in which order, shows whether
// that list replaced the rest, waited for a new job or was served by the running one.
BoxFileEntry Entry(const char* name) {
    BoxFileEntry entry;
    std::strncpy(entry.name, name, sizeof(entry.name) - 1);
    return entry;
}

// A gate the job body waits at until the test opens it.
class CGate {
public:
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void Pass() {
        std::unique_lock lock(m_mutex);
        // The predicate lets a gate that is already open pass at once. After ten seconds the wait
        // gives up and the body goes on, so a test that fails before opening the gate does not
        // hold the job for good.
        m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace

TEST(DownloadQueue, TakesInOrderAndRefusesAListOnceNothingIsTaken) {
    CDownloadQueue queue;
    EXPECT_EQ(queue.Replace({Entry("x.jpg")}), 0) << "no job takes requests yet";
    queue.Open({Entry("a.jpg"), Entry("b.jpg")});
    DownloadRequest got;
    ASSERT_TRUE(queue.TakeNext(got));
    EXPECT_STREQ(got.entry.name, "a.jpg");
    // The replacement drops b.jpg, which was still waiting: the next entry taken is c.jpg.
    EXPECT_EQ(queue.Replace({Entry("c.jpg")}), 1);
    // Reading the mark clears it, so one replacement is reported once.
    EXPECT_TRUE(queue.TakeReplaced());
    EXPECT_FALSE(queue.TakeReplaced());
    ASSERT_TRUE(queue.TakeNext(got));
    EXPECT_STREQ(got.entry.name, "c.jpg");
    // This failed take ends the serving of the queue. The Replace after it is therefore refused
    // with 0 and stores nothing.
    EXPECT_FALSE(queue.TakeNext(got));
    EXPECT_EQ(queue.Replace({Entry("d.jpg")}), 0);
    EXPECT_EQ(queue.Count(), 0u);
}

class DownloadJobTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        m_printerRoot.WriteFile("BOX/a.jpg", "a");
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs without a
        // printer and a login.
        ASSERT_TRUE(StartPrinter(m_printerRoot));
        ASSERT_EQ(LoginBox(m_server, "BOX", "box"), 1);
    }

    std::vector<std::string> Served() {
        std::lock_guard lock(m_servedMutex);
        return m_served;
    }
    void Record(const BoxFileEntry& entry) {
        std::lock_guard lock(m_servedMutex);
        m_served.push_back(entry.name);
    }

    // Guards m_served, which the job thread fills and the test thread reads as a copy.
    std::mutex m_servedMutex;
    std::vector<std::string> m_served;
};

TEST_F(DownloadJobTest, ListReplacedBetweenFilesIsServedInsteadOfTheRest) {
    CGate gate;
    std::promise<void> firstTaken;
    // The promise may be set only once, as a second set_value would throw, so only the first entry
    // signals and waits.
    bool first = true;
    m_session->SetDownloadBody([&](IJobHost&, CDownloadQueue& queue) {
        DownloadRequest request;
        while (queue.TakeNext(request)) {
            Record(request.entry);
            if (first) {
                first = false;
                firstTaken.set_value();
                gate.Pass();
            }
        }
        return 1;
    });
    m_finished = false;
    ASSERT_EQ(m_session->StartDownloadJob({Entry("A1.jpg"), Entry("A2.jpg"), Entry("A3.jpg")}), 1);
    // Makes sure A1 is taken before the second list arrives. Otherwise B1 and B2 could replace A1
    // as well.
    firstTaken.get_future().wait();
    ASSERT_EQ(m_session->StartDownloadJob({Entry("B1.jpg"), Entry("B2.jpg")}), 1);
    gate.Open();
    EXPECT_EQ(RunToEnd(10), 0);
    EXPECT_EQ(Served(), (std::vector<std::string>{"A1.jpg", "B1.jpg", "B2.jpg"}));
}

TEST_F(DownloadJobTest, ListHandedInWhileTheJobEndsGetsAJobOfItsOwn) {
    CGate gate;
    std::promise<void> ending;
    bool firstJob = true;
    m_session->SetDownloadBody([&](IJobHost&, CDownloadQueue& queue) {
        DownloadRequest request;
        while (queue.TakeNext(request)) {
            Record(request.entry);
        }
        // The take loop has already failed here, so the queue refuses new lists although the job
        // is still running. The second job runs this same body and skips the block.
        if (firstJob) {
            firstJob = false;
            ending.set_value();
            gate.Pass();
        }
        return 1;
    });
    ASSERT_EQ(m_session->StartDownloadJob({Entry("A1.jpg")}), 1);
    ending.get_future().wait();
    // The gate is opened from another thread because the test thread is inside StartDownloadJob by
    // then. The delay lets that call meet a job that is still ending.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.Open();
    });
    EXPECT_EQ(m_session->StartDownloadJob({Entry("C1.jpg"), Entry("C2.jpg")}), 1);
    opener.join();
    m_session->Worker().Wait(5);
    EXPECT_EQ(Served(), (std::vector<std::string>{"A1.jpg", "C1.jpg", "C2.jpg"}));
}

TEST(DownloadQueue, WholeListHandedOverKeepsTheQueueServed) {
    CDownloadQueue queue;
    std::vector<DownloadRequest> list;
    queue.Open({Entry("a.jpg"), Entry("b.jpg")});
    EXPECT_FALSE(queue.HasNewList()) << "the opening list is no replacement";
    ASSERT_TRUE(queue.TakeAll(list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[1].entry.name, "b.jpg");
    // The job works through its copy: a new list is still taken in.
    EXPECT_EQ(queue.Replace({Entry("c.jpg")}), 1);
    EXPECT_TRUE(queue.HasNewList());
    EXPECT_TRUE(queue.HasNewList()) << "peeking leaves the list waiting";
    ASSERT_TRUE(queue.TakeAll(list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].entry.name, "c.jpg");
    EXPECT_FALSE(queue.HasNewList());
    // An empty replacement is still a new list; after it nothing waits and
    // the queue stops being served in the same step.
    EXPECT_EQ(queue.Replace({}), 1);
    EXPECT_TRUE(queue.TakeAll(list));
    EXPECT_TRUE(list.empty());
    // An empty list was still handed over with true; only this call, with no new list waiting,
    // gives false and closes the queue.
    EXPECT_FALSE(queue.TakeAll(list));
    EXPECT_EQ(queue.Replace({Entry("d.jpg")}), 0);
}

TEST_F(DownloadJobTest, ListHandedInWhileTheJobWorksThroughItsCopyNeedsNoNewJob) {
    CGate gate;
    std::promise<void> copied;
    bool first = true;
    int lists = 0;
    m_session->SetDownloadBody([&](IJobHost&, CDownloadQueue& queue) {
        std::vector<DownloadRequest> list;
        while (queue.TakeAll(list)) {
            ++lists;
            for (const DownloadRequest& request : list) {
                // Checked before each file, so the rest of the copy is dropped when a new list
                // waits. After A1 the loop breaks before A2, and the next TakeAll brings B1 and
                // B2.
                if (queue.HasNewList())
                    break;
                Record(request.entry);
                if (first) {
                    first = false;
                    copied.set_value();
                    gate.Pass();
                }
            }
        }
        return 1;
    });
    const uint32_t serial = m_session->Worker().JobSerial();
    ASSERT_EQ(m_session->StartDownloadJob({Entry("A1.jpg"), Entry("A2.jpg"), Entry("A3.jpg")}), 1);
    copied.get_future().wait();
    // The queue is empty but served: the list is taken without a wait for
    // the job to end (the job is held at the gate until after this).
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(m_session->StartDownloadJob({Entry("B1.jpg"), Entry("B2.jpg")}), 1);
    // The job cannot get past the closed gate for ten seconds, so a call that waited for its end
    // would miss this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(m_session->IsJobRunning());
    gate.Open();
    EXPECT_EQ(RunToEnd(10), 0);
    EXPECT_EQ(m_session->Worker().JobSerial(), serial + 1) << "one job served both lists";
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(Served(), (std::vector<std::string>{"A1.jpg", "B1.jpg", "B2.jpg"}));
}
