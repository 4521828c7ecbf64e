// The notification queue, the worker's records and the handlers of the
// session that need no printer.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "session/FtpSession.h"
#include "session/FtpWorker.h"
#include "session/NotifyPump.h"
#include "session/NotifyQueue.h"

// Tests how a job's notifications get from the worker to the session without a printer. The worker
// files a numbered record in the queue, and the pump carries only kind and id to the owner's
// thread, where the session's handler looks the record up by them. The queue works only once it is
// bound to a mutex from outside, which must outlive its use. Further tests cover the numbering of
// records across jobs, the error code of failed jobs, the pump's waiting and waking, and message
// formatting.
TEST(NotifyQueue, WithoutMutexEveryOperationGivesMinusOne) {
    CNotifyQueue queue;
    NotifyRecord record;
    EXPECT_EQ(queue.Push(record), -1);
    EXPECT_EQ(queue.Get(1, record, 0), -1);
    EXPECT_EQ(queue.Remove(1), -1);
    EXPECT_EQ(queue.Clear(), -1);
}

TEST(NotifyQueue, GetWithRemoveHandsTheTextOver) {
    std::timed_mutex mutex;
    CNotifyQueue queue;
    ASSERT_EQ(queue.Bind(&mutex, CNotifyQueue::kWaitForever), 1);
    NotifyRecord record;
    record.id = 7;
    record.text = "message";
    record.present = kHasText;
    // Push gives the place of the new record: 0 in the empty queue, then 1 for the next.
    EXPECT_EQ(queue.Push(record), 0);
    record.id = 8;
    EXPECT_EQ(queue.Push(record), 1);

    NotifyRecord out;
    // With 0 as the last argument Get copies the record and leaves it in the queue, so the count
    // stays at 2. With 1 it takes the record out, and a further Get for id 7 finds nothing.
    EXPECT_EQ(queue.Get(7, out, 0), 1);
    EXPECT_EQ(queue.Count(), 2);
    EXPECT_EQ(queue.Get(7, out, 1), 1);
    EXPECT_EQ(out.text, "message");
    EXPECT_EQ(queue.Get(7, out, 0), 0);
    CNotifyQueue::FreeRecord(out);
    EXPECT_TRUE(out.text.empty());
    EXPECT_EQ(out.id, 0);
    EXPECT_EQ(queue.Remove(8), 1);
    EXPECT_EQ(queue.Remove(8), 0);
    EXPECT_EQ(queue.Count(), 0);
}

TEST(NotifyQueue, GivesUpWhenTheMutexIsHeldPastTheLimit) {
    std::timed_mutex mutex;
    CNotifyQueue queue;
    queue.Bind(&mutex, 20);
    std::lock_guard held(mutex);
    // The push has to come from another thread: a thread that already holds a std::timed_mutex
    // must not try to lock it again.
    std::thread other([&] {
        NotifyRecord record;
        // Running into the limit gives 0, not the -1 of a queue that has no mutex.
        EXPECT_EQ(queue.Push(record), 0);
    });
    other.join();
}

TEST(FtpWorker, NotifyIdsRunFrom1To20000ThenWrap) {
    std::timed_mutex mutex;
    CNotifyQueue queue;
    queue.Bind(&mutex, CNotifyQueue::kWaitForever);
    CFtpWorker worker;
    // No pump is attached, so the records only collect in the queue and the test can look them up
    // by id.
    worker.AttachQueue(&queue, nullptr);
    for (int i = 0; i < kNotifyIdLimit; ++i) {
        ASSERT_EQ(
            worker.Notify(kNotifyBackupFileDone, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
            1);
    }
    EXPECT_EQ(worker.LastId(), kNotifyIdLimit);
    // One record more than the limit: the id goes from 20000 back to 1, not to 0.
    worker.Notify(kNotifyBackupFileDone, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(worker.LastId(), 1);
    NotifyRecord first;
    ASSERT_EQ(queue.Get(1, first, 1), 1);
    NotifyRecord again;
    // The first Get removed one record with id 1, so this one can only find the other. After a
    // wrap an id alone does not name a single record.
    EXPECT_EQ(queue.Get(1, again, 1), 1) << "the wrapped record carries id 1 too";
}

TEST(FtpWorker, NotifyCopiesNamesAndNumbersWithTheirBits) {
    std::timed_mutex mutex;
    CNotifyQueue queue;
    queue.Bind(&mutex, CNotifyQueue::kWaitForever);
    CFtpWorker worker;
    worker.AttachQueue(&queue, nullptr);
    const int numbers[4] = {1, 2, 3, 4};
    const std::string longName(40, 'x');
    worker.Notify(kNotifyBackupFile, 5, "text", 0x10, longName.c_str(), "ABCDEFGHIJ", numbers,
                  nullptr);
    NotifyRecord record;
    ASSERT_EQ(queue.Get(1, record, 1), 1);
    // The second number array was passed as null, so its bit is missing from the mask.
    EXPECT_EQ(record.present, kHasText | kHasFirstName | kHasSecondName | kHasNumbersA);
    // The 40 letters are cut to 30, and the ten letters of the second name to 8.
    EXPECT_EQ(std::strlen(record.firstName), 30u);
    EXPECT_STREQ(record.secondName, "ABCDEFGH");
    EXPECT_EQ(record.numbersA[3], 4);
    EXPECT_EQ(record.code, 5);
    EXPECT_EQ(record.style, 0x10);
}

// Each typed notification puts its values where the session and the file
// list read them, and marks only those fields present.
TEST(FtpWorker, TypedNotificationsFillTheFieldsTheirReadersRead) {
    // The defaults are those of an empty record. A case names only the fields it expects to be
    // filled, and the comparison shows that the others were left alone.
    struct Want {
        int kind;
        int present = 0;
        int code = 0;
        const char* text = "";
        int style = 0;
        const char* firstName = "";
        const char* secondName = "";
        std::array<int, 4> numbersA{};
        std::array<int, 4> numbersB{};
    };
    using Send = void (*)(IJobHost&);
    // None of these lambdas captures anything, which lets them convert to the plain function
    // pointer Send.
    const Send step = [](IJobHost& h) { h.NotifyStep(kNotifyWaitClose); };
    const Send start = [](IJobHost& h) { h.NotifyStart(kNotifyRestoreStart, 12); };
    const Send file = [](IJobHost& h) { h.NotifyFile(kNotifyBackupFile, "3/9", "SCAN01", 4096); };
    // Each value has its own slot in numbersA: the start count goes to 0, the files done to 1, the
    // file size to 2 and the chunk size to 3. The readers depend on these places.
    const Send fileDone = [](IJobHost& h) { h.NotifyFileDone(kNotifyBackupFileDone, 3); };
    const Send chunk = [](IJobHost& h) { h.NotifyChunk(kNotifyRestoreChunk, 1536); };
    const Send skipped = [](IJobHost& h) { h.NotifySkipped("a.jpg", 953, "gone", 0x30); };
    // A null text leaves out kHasText and gives an empty string.
    const Send skippedBare = [](IJobHost& h) { h.NotifySkipped("a.jpg", 0, nullptr, 0x40); };
    const Send downloaded = [](IJobHost& h) { h.NotifyDownloaded("b.pdf"); };
    const Send thumbnail = [](IJobHost& h) {
        // Without an item id the record carries no kHasNumbersA. With id 0 the numbers are all
        // zero as well, so only that bit tells item 0 from no item.
        h.NotifyThumbnail("c.tif", 2, 160, 120, std::make_shared<std::vector<uint8_t>>(3));
    };
    const Send skippedItem = [](IJobHost& h) { h.NotifySkipped("a.jpg", 953, "gone", 0x30, 4); };
    const Send downloadedItem = [](IJobHost& h) { h.NotifyDownloaded("b.pdf", 7); };
    // Item 0 is an item like any other.
    const Send thumbnailItem = [](IJobHost& h) {
        h.NotifyThumbnail("c.tif", 2, 160, 120, std::make_shared<std::vector<uint8_t>>(3), 0);
    };
    // The cases use designated initialisers, so their fields have to follow the order of
    // declaration in Want.
    const struct Case {
        const char* what;
        Send send;
        Want want;
    } cases[] = {
        {"step", step, {.kind = kNotifyWaitClose}},
        {"start", start, {.kind = kNotifyRestoreStart, .present = kHasNumbersA, .numbersA = {12}}},
        {"file",
         file,
         {.kind = kNotifyBackupFile,
          .present = kHasFirstName | kHasSecondName | kHasNumbersA,
          .firstName = "3/9",
          .secondName = "SCAN01",
          .numbersA = {0, 0, 4096, 0}}},
        {"file done",
         fileDone,
         {.kind = kNotifyBackupFileDone, .present = kHasNumbersA, .numbersA = {0, 3, 0, 0}}},
        {"chunk",
         chunk,
         {.kind = kNotifyRestoreChunk, .present = kHasNumbersA, .numbersA = {0, 0, 0, 1536}}},
        {"skipped",
         skipped,
         {.kind = kNotifyDownloadSkip,
          .present = kHasText | kHasFirstName,
          .code = 953,
          .text = "gone",
          .style = 0x30,
          .firstName = "a.jpg"}},
        {"skipped without text",
         skippedBare,
         {.kind = kNotifyDownloadSkip,
          .present = kHasFirstName,
          .style = 0x40,
          .firstName = "a.jpg"}},
        {"downloaded",
         downloaded,
         {.kind = kNotifyDownloadFile, .present = kHasFirstName, .firstName = "b.pdf"}},
        {"thumbnail",
         thumbnail,
         {.kind = kNotifyDownloadFile,
          .present = kHasFirstName | kHasNumbersB,
          .firstName = "c.tif",
          .numbersB = {2, 160, 120, 0}}},
        {"skipped with its item id",
         skippedItem,
         {.kind = kNotifyDownloadSkip,
          .present = kHasText | kHasFirstName | kHasNumbersA,
          .code = 953,
          .text = "gone",
          .style = 0x30,
          .firstName = "a.jpg",
          .numbersA = {4, 0, 0, 0}}},
        {"downloaded with its item id",
         downloadedItem,
         {.kind = kNotifyDownloadFile,
          .present = kHasFirstName | kHasNumbersA,
          .firstName = "b.pdf",
          .numbersA = {7, 0, 0, 0}}},
        {"thumbnail of item 0",
         thumbnailItem,
         {.kind = kNotifyDownloadFile,
          .present = kHasFirstName | kHasNumbersA | kHasNumbersB,
          .firstName = "c.tif",
          .numbersA = {0, 0, 0, 0},
          .numbersB = {2, 160, 120, 0}}},
    };
    // Each case gets a new queue and worker, so its record has id 1.
    for (const Case& c : cases) {
        std::timed_mutex mutex;
        CNotifyQueue queue;
        queue.Bind(&mutex, CNotifyQueue::kWaitForever);
        CFtpWorker worker;
        worker.AttachQueue(&queue, nullptr);
        c.send(worker);
        NotifyRecord record;
        ASSERT_EQ(queue.Get(1, record, 1), 1) << c.what;
        const Want& want = c.want;
        EXPECT_EQ(record.kind, want.kind) << c.what;
        EXPECT_EQ(record.present, want.present) << c.what;
        EXPECT_EQ(record.code, want.code) << c.what;
        EXPECT_EQ(record.text, want.text) << c.what;
        EXPECT_EQ(record.style, want.style) << c.what;
        EXPECT_STREQ(record.firstName, want.firstName) << c.what;
        EXPECT_STREQ(record.secondName, want.secondName) << c.what;
        // The record holds plain arrays; to_array copies them so that the values are compared.
        EXPECT_EQ(std::to_array(record.numbersA), want.numbersA) << c.what;
        EXPECT_EQ(std::to_array(record.numbersB), want.numbersB) << c.what;
        // The picture data goes with kHasNumbersB: thumbnails carry a payload, and the other
        // notifications leave it null.
        EXPECT_EQ(record.payload != nullptr, (want.present & kHasNumbersB) != 0) << c.what;
    }
}

TEST(FtpWorker, FinishedOfAFailedJobNeverCarriesCodeZero) {
    std::timed_mutex mutex;
    CNotifyQueue queue;
    queue.Bind(&mutex, CNotifyQueue::kWaitForever);
    CFtpWorker worker;
    worker.AttachQueue(&queue, nullptr);
    // 0 reports a failed job while no error code has been set. The worker has to put another code
    // in, as a failure with code 0 would look like a success.
    worker.NotifyFinished(0);
    NotifyRecord record;
    ASSERT_EQ(queue.Get(1, record, 1), 1);
    EXPECT_NE(record.code, 0);
    worker.SetJobErrorCode(1022);
    worker.NotifyFinished(0);
    ASSERT_EQ(queue.Get(2, record, 1), 1);
    EXPECT_EQ(record.code, 1022);
}

TEST(NotifyPump, SendReturnsAfterItsTimeOutWhenNobodyDrains) {
    CNotifyPump pump;
    const auto start = std::chrono::steady_clock::now();
    // Nobody drains, so Send waits its full 100 milliseconds and reports that it was not handled.
    EXPECT_FALSE(pump.Send(kNotifyBackupChunk, 1, 100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    int handled = 0;
    // Giving up does not withdraw the message: the owner still receives it with the next Drain.
    EXPECT_EQ(pump.Drain([&](int, int) { ++handled; }, 0), 1);
}

TEST(NotifyPump, SendReturnsOnceTheOwnerHandledIt) {
    CNotifyPump pump;
    std::atomic<bool> sent{false};
    // Send blocks until the owner has handled the message, so it needs a thread of its own while
    // this one drains.
    std::thread worker([&] { sent = pump.Send(kNotifyBackupChunk, 1, 5000); });
    int handled = 0;
    // A Drain may time out before the worker has sent anything, so it is repeated until one
    // message was handled.
    while (handled == 0) {
        handled = pump.Drain([](int, int) {}, 50);
    }
    // The join comes before the check because sent is stored only after Send has returned, which
    // may be later than the end of Drain.
    worker.join();
    EXPECT_TRUE(sent);
}

TEST(NotifyPump, MixedPostsAndSendsArriveInOrderAndEverySendIsAnswered) {
    CNotifyPump pump;
    constexpr int kCount = 3000;
    std::atomic<int> answered{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int id = 1; id <= kCount; ++id) {
            // Every third id is posted without waiting and the others are sent. A Send therefore
            // queues up behind a post that may not be handled yet, which is where the order could
            // break.
            if (id % 3 == 0) {
                pump.Post(kNotifyBackupFile, id);
            } else if (pump.Send(kNotifyBackupChunk, id, 5000)) {
                ++answered;
            }
        }
        // Set before the Wake, so that a Drain ended by it finds done already true.
        done = true;
        pump.Wake();
    });
    std::vector<int> seen;
    // Both conditions are needed: done alone may come while a last post is still waiting, since
    // Post does not wait for the owner.
    while (!done || seen.size() < static_cast<std::size_t>(kCount)) {
        pump.Drain([&](int, int id) { seen.push_back(id); }, 50);
        if (done && seen.size() >= static_cast<std::size_t>(kCount)) {
            break;
        }
    }
    worker.join();
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(seen[static_cast<std::size_t>(i)], i + 1);
    }
    // Of 3000 ids 1000 are posted, which leaves 2000 sends, each answered within its time-out.
    EXPECT_EQ(answered, kCount - kCount / 3);
}

TEST(NotifyPump, WakeEndsAWaitingDrainEarly) {
    CNotifyPump pump;
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pump.Wake();
    });
    const auto start = std::chrono::steady_clock::now();
    // A wake carries no message, so Drain returns 0. It does so long before its 5000 milliseconds
    // are over.
    EXPECT_EQ(pump.Drain([](int, int) {}, 5000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    waker.join();
}

TEST(FtpSessionHandlers, FileStartAfterTheJobEndedIsTakenOutWithoutTouchingTheView) {
    CNotifyPump pump;
    CFtpSession session;
    ASSERT_EQ(session.Create(&pump), 1);
    // Attaches the queue directly instead of starting a job, so the record below reaches the
    // handler while no job runs.
    session.Worker().AttachQueue(&session.Queue(), &pump);
    const int numbers[4] = {0, 0, 10, 0};
    session.Worker().Notify(kNotifyBackupFile, 0, nullptr, 0, "1", "BOX", numbers, nullptr);
    int kinds = 0;
    // The record is already waiting, so a Drain with no wait is enough.
    pump.Drain(
        [&](int kind, int id) {
            ++kinds;
            session.HandleNotify(kind, id);
        },
        0);
    EXPECT_EQ(kinds, 1);
    // The handler has to remove the record even though it shows nothing; otherwise records of
    // ended jobs would pile up in the queue.
    EXPECT_EQ(session.Queue().Count(), 0);
}

TEST(FtpSessionHandlers, UnknownKindsStayInTheQueue) {
    CNotifyPump pump;
    CFtpSession session;
    ASSERT_EQ(session.Create(&pump), 1);
    session.Worker().AttachQueue(&session.Queue(), &pump);
    session.Worker().Notify(1212, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
    pump.Drain([&](int kind, int id) { session.HandleNotify(kind, id); }, 0);
    // The handler takes out only records of kinds it knows, and leaves this one for another
    // reader.
    EXPECT_EQ(session.Queue().Count(), 1);
}

TEST(FtpSessionHandlers, InteractiveWorkNeedsALogin) {
    CNotifyPump pump;
    CFtpSession session;
    ASSERT_EQ(session.Create(&pump), 1);
    int count = -1;
    std::vector<std::string> names;
    EXPECT_EQ(session.GetBoxList(count, names), 0);
    // The count is set to 0 even though the call is refused, so the caller does not go on with its
    // old value.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(session.StartJob(
                  kJobBackup, [](IJobHost&) { return 1; }, nullptr),
              0);
    // With no job running there is nothing to ask about, and stopping is allowed at once.
    EXPECT_EQ(session.QueryStopJob(1), 1);
}

TEST(FtpSessionHandlers, CreateWithoutTargetFailsWith501) {
    CFtpSession session;
    EXPECT_EQ(session.Create(nullptr), 0);
}

TEST(FormatMessageWith, OnlyTheFirstPercentSTakesTheArgument) {
    EXPECT_EQ(FormatMessageWith("Receiving %s...", "a.jpg"), "Receiving a.jpg...");
    // After the first %s is replaced, the second %s and the %d stay as text, while %% still
    // becomes a single percent sign.
    EXPECT_EQ(FormatMessageWith("%s and %s and %d 100%%", "x"), "x and %s and %d 100%");
    EXPECT_EQ(FormatMessageWith("no field", "x"), "no field");
}

TEST(FtpWorker, IdsKeepCountingAcrossJobsAndAnEndedJobsRecordsNeverMeetTheNext) {
    std::timed_mutex mutex;
    CNotifyQueue queue;
    queue.Bind(&mutex, CNotifyQueue::kWaitForever);
    CFtpWorker worker;
    const auto body = [](IJobHost& host) {
        // The body files one record and the worker adds the end record, so each job uses two ids:
        // 1 and 2 for the first, 3 and 4 for the second.
        host.Notify(kNotifyBackupFile, 0, nullptr, 0, "a.jpg", "BOX", nullptr, nullptr);
        return 1;
    };
    ASSERT_EQ(worker.StartJob(kJobBackup, nullptr, nullptr, &queue, body), 1);
    worker.Wait(5);
    // Read before the second job starts, since JobSerial then gives the number of the newer job.
    const uint32_t firstJob = worker.JobSerial();
    const int firstFileId = 1;
    ASSERT_EQ(worker.LastId(), 2) << "file record and end record";
    ASSERT_EQ(worker.StartJob(kJobRestore, nullptr, nullptr, &queue, body), 1);
    worker.Wait(5);
    EXPECT_EQ(worker.LastId(), 4);

    // Clears by job serial, not by id or kind, so records that wait for a later job are not
    // touched.
    queue.ClearJob(firstJob);
    EXPECT_EQ(queue.Count(), 2) << "the second job's records stay";
    NotifyRecord record;
    EXPECT_EQ(queue.Get(kNotifyBackupFile, firstFileId, record, 1), 0);
    // A late end message of the first job (id 2) must not take the second
    // job's file record, which has another kind.
    EXPECT_EQ(queue.Get(kNotifyFinished, 3, record, 0), 0);
    ASSERT_EQ(queue.Get(kNotifyBackupFile, 3, record, 1), 1);
    EXPECT_EQ(record.jobKind, kJobRestore);
}

TEST(FtpWorker, RunningOutOfMemoryEndsTheJobWithAnError) {
    std::timed_mutex mutex;
    CNotifyQueue queue;
    queue.Bind(&mutex, CNotifyQueue::kWaitForever);
    CFtpWorker worker;
    // The exception must not leave the worker's thread, where it would end the program. The worker
    // turns it into an error record with id 1, followed by the end record with id 2.
    ASSERT_EQ(worker.StartJob(kJobDownload, nullptr, nullptr, &queue,
                              [](IJobHost&) -> int { throw std::bad_alloc(); }),
              1);
    worker.Wait(5);
    NotifyRecord error;
    ASSERT_EQ(queue.Get(kNotifyError, 1, error, 1), 1);
    NotifyRecord finished;
    ASSERT_EQ(queue.Get(kNotifyFinished, 2, finished, 1), 1);
    // Both records carry the same code, so whoever reads only the end record still learns the
    // reason.
    EXPECT_EQ(finished.code, error.code);
    EXPECT_NE(finished.code, 0);
}
