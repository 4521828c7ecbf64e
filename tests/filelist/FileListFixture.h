/*
 * Sets up a file list model on a live session, with a host that records what the model sends out
 * and helpers to fill a box, refresh the list and queue notifications. Input reaches the model
 * through Event, Refresh and the session's queue; its events and commands end up in the host's
 * vectors for the test to compare. The model is built on the host and the host on the session, so
 * they are created in that order and released in reverse.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "SessionFixture.h"
#include "SetTestSupport.h"
#include "app/AppEvents.h"
#include "cache/LocalCache.h"
#include "config/AppSettings.h"
#include "filelist/FileListHost.h"
#include "filelist/FileListModel.h"
#include "session/NotifyRecord.h"

// The application as the model sees it: events and commands are recorded.
class CFakeHost : public IFileListHost {
public:
    explicit CFakeHost(CFtpSession& session) : m_session(session) {}
    CFtpSession& Session() override { return m_session; }
    CAppSettings& Settings() override { return settings; }
    CLocalCache& Cache() override { return cache; }
    int SendEvent(int code, int a, int b) override {
        // The result is 1 whatever the event, so the model never sees a send fail.
        events.emplace_back(code, a, b);
        return 1;
    }
    bool PostCommand(unsigned id) override {
        commands.push_back(id);
        return true;
    }
    int BuildViewerEnvironment(std::vector<char>& block) override {
        // One entry, V=1, ended by its own null; the second null ends the block.
        block = {'V', '=', '1', '\0', '\0'};
        return 1;
    }

    CAppSettings settings;
    CLocalCache cache;
    std::vector<std::tuple<int, int, int>> events;
    std::vector<unsigned> commands;

private:
    // Not owned, so the session has to outlive this host.
    CFtpSession& m_session;
};

// A model attached to the session of a started printer simulator, with a
// cache folder of its own.
class FileListModelTest : public SessionTest {
protected:
    void SetUp() override {
        // Must come first, because the base class provides the session and work folder used below.
        SessionTest::SetUp();
        SetDriveTypeSource(&m_drive);
        SetFreeSpaceSource(&m_space);
        m_cacheFolder = m_work.Path() + "/cache";
        std::filesystem::create_directories(m_cacheFolder);
        m_host = std::make_unique<CFakeHost>(*m_session);
        ASSERT_EQ(m_host->cache.SetFolder(m_cacheFolder), 1);
        m_host->cache.SetCurrent("MFP1", "SCAN01");
        m_model = std::make_unique<CFileListModel>(*m_host);
        ASSERT_EQ(Event(kEventStartup), 1);
        ASSERT_EQ(Event(kEventConnected), 1);
    }
    void TearDown() override {
        // The model goes before the host it was built on, and both go before the base class takes
        // down the session.
        m_model.reset();
        m_host.reset();
        SetDriveTypeSource(nullptr);
        SessionTest::TearDown();
    }

    int Event(int code, int a = 0, int b = 0) {
        // The model's wish to pass the event on to the views is dropped here; a test that needs it
        // calls OnEvent itself.
        bool toViews = false;
        return m_model->OnEvent(code, a, b, toViews);
    }
    // The printer with these files in box SCAN01, logged in to the box.
    void OpenBox(const std::vector<std::string>& files, const std::string& scenario = "") {
        m_printerRoot.MakeBox("SCAN01");
        for (const std::string& name : files)
            m_printerRoot.WriteFile("SCAN01/" + name, "x");
        ASSERT_TRUE(StartPrinter(m_printerRoot, scenario));
        ASSERT_EQ(LoginBox(m_server, "SCAN01", "box"), 1);
    }
    std::vector<std::string> Names(int key = 0, int order = 0, int force = 0) {
        std::vector<FileItem> items;
        // Starts at -1 so that a Refresh which never sets the count fails even for an empty list.
        int count = -1;
        EXPECT_EQ(m_model->Refresh(items, count, key, order, force), 1);
        EXPECT_EQ(count, static_cast<int>(items.size()));
        std::vector<std::string> names;
        for (const FileItem& item : items)
            names.emplace_back(item.entry.name);
        return names;
    }
    // Whether a command line starting with verb went to the printer.
    bool Sent(const std::string& verb) const {
        for (const std::string& line : m_server.Transcript()) {
            // True only for a match at the start of the line. A longer verb matches too: "RN"
            // would find "RNFR a".
            if (line.rfind(verb, 0) == 0)
                return true;
        }
        return false;
    }
    std::string SelectedName() const {
        std::string name;
        FileType type = FileType::kOther;
        m_model->SelectedNameAndType(name, type);
        return name;
    }
    // The cached copy's path of a file of box (under the test's cache).
    std::string CachedPath(const std::string& box, const std::string& name) const {
        // Works on a copy, so that choosing a box here does not change the current box of the
        // host's cache.
        CLocalCache cache(m_host->cache);
        cache.SetCurrent("MFP1", box.c_str());
        std::string path;
        EXPECT_EQ(cache.GetCachedPath(path, name, 1), 1);
        return path;
    }
    int Queue(int kind, int jobKind, uint32_t serial, int id, int code, int warnings = -1) {
        NotifyRecord record;
        record.kind = kind;
        record.jobKind = jobKind;
        record.jobSerial = serial;
        record.id = id;
        record.code = code;
        // Zero warnings is a real count and marks the numbers as present; only a negative value
        // leaves them out.
        if (warnings >= 0) {
            record.present = kHasNumbersB;
            record.numbersB[0] = warnings;
        }
        return m_session->Queue().Push(record);
    }

    CFakeDriveType m_drive;
    CFakeSpace m_space;
    std::string m_cacheFolder;
    std::unique_ptr<CFakeHost> m_host;
    std::unique_ptr<CFileListModel> m_model;
};
