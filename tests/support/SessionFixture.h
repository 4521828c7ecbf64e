#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "FolderNames.h"
#include "MfpServer.h"
#include "backup/BackupSet.h"
#include "backup/RestoreSet.h"
#include "config/AppSettings.h"
#include "config/PrinterEntry.h"
#include "session/FtpSession.h"
#include "session/JobView.h"
#include "session/NotifyPump.h"
#include "util/DiskSpace.h"

// A job view that records what the handlers did and can cancel on demand.
class CRecordingView : public IJobView {
public:
    void OpenProgress(int mode, const std::string& title, int totalFiles) override {
        (void)title;
        open = true;
        progressMode = mode;
        total = totalFiles;
        events.push_back("open " + std::to_string(totalFiles));
    }
    bool HasProgress() const override { return open; }
    void SetFileText(const std::string& text) override { events.push_back("file " + text); }
    void SetFileSize(int64_t bytes) override { fileSize = bytes; }
    void SetFilePosition(int64_t bytes) override {
        position = bytes;
        ++chunks;
    }
    void FileDone(int filesDone) override { done = filesDone; }
    bool IsCancelled() const override { return cancel; }
    void MarkCancelled() override { cancel = true; }
    bool AskStop(const std::string&) override { return answerStop; }
    void CloseProgress() override { open = false; }
    void ShowWaitMessage(const std::string&) override { ++waitShown; }
    void CloseWaitMessage() override {}
    void OpenFetchProgress(const std::string&) override {}
    void ShowFetchProgress() override {}
    void SetFetchPercent(int) override {}
    bool FetchCancelled() const override { return cancel; }
    void CloseFetchProgress() override {}

    bool open = false;
    int progressMode = 0;
    int total = -1;
    int done = 0;
    int chunks = 0;
    int waitShown = 0;
    int64_t fileSize = 0;
    int64_t position = 0;
    bool cancel = false;
    bool answerStop = false;
    std::vector<std::string> events;
};

// A free-space source with fixed numbers (a disk of any size, 4 KiB
// clusters).
class CFixedSpace : public IFreeSpaceSource {
public:
    bool Query(const std::string&, DiskSpaceInfo& out) override {
        out.totalBytes = 1ULL << 40;
        out.freeBytes = freeBytes;
        out.availableBytes = freeBytes;
        out.blockSize = 4096;
        return true;
    }
    uint64_t freeBytes = 1ULL << 36;
};

// The file bytes under a printer root: "BOX/name" -> content, boxes as "BOX/".
std::vector<std::pair<std::string, std::string>> PrinterTree(const CTempDir& root);

// One printer simulator, one session with its pump and view, and a folder
// for sets and logs.
class SessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Starts arkmfp on root (the printer's disk).
    bool StartPrinter(const CTempDir& root, const std::string& scenario = "",
                      CMfpServer* server = nullptr);
    PrinterEntry Printer(const CMfpServer& server, const char* name = "MFP1") const;
    int LoginAdmin(const CMfpServer& server, const char* password = "admin");
    int LoginBox(const CMfpServer& server, const char* box, const char* password);
    // Drives notifications until the job's end; its finish code, or -1 when
    // the job did not end within the limit.
    int RunToEnd(int limitSeconds = 60);

    // A complete backup of the printer into work/sets; the set folder, or ""
    // with the finish code in code.
    std::string Backup(const CMfpServer& server, int& code);
    int LaunchBackupForTest(CBackupSet& set, const PrinterEntry& printer);
    // A complete restore of setFolder to the printer; the finish code.
    int Restore(const CMfpServer& server, const std::string& setFolder);

    std::vector<std::string> LogLines(const std::string& path) const;
    static bool HasLine(const std::vector<std::string>& lines, int code, const std::string& text);

    CTempDir m_printerRoot;
    CTempDir m_work;
    CMfpServer m_server;
    CNotifyPump m_pump;
    CRecordingView m_view;
    CAppSettings m_settings;
    std::unique_ptr<CFtpSession> m_session;
    bool m_finished = false;
    int m_finishCode = -1;
    int m_finishWarnings = 0;
    std::vector<int> m_kinds;
    std::string m_backupLog;
    std::string m_restoreLog;
};
