#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakeFileOpsUi.h"
#include "FileListFixture.h"
#include "RecordingPresenter.h"
#include "app/AppEvents.h"
#include "app/CommandIds.h"
#include "filelist/FileListModel.h"
#include "util/MessageReport.h"

namespace fs = std::filesystem;

namespace {

// A model over a box of the simulator, with the fake dialogs and a
// recording presenter installed.
class FileOpsTest : public FileListModelTest {
protected:
    void SetUp() override {
        FileListModelTest::SetUp();
        m_model->SetOpsUi(&m_ui);
        SetMessagePresenter(&m_presenter);
    }
    void TearDown() override {
        SetMessagePresenter(nullptr);
        FileListModelTest::TearDown();
    }
    // Opens the box, lists it and selects name.
    void SelectIn(const std::vector<std::string>& files, const std::string& name) {
        OpenBox(files);
        ASSERT_EQ(Names().size(), files.size());
        ASSERT_EQ(m_model->Select(m_model->IdByName(name.c_str())), 1);
        m_server.ClearTranscript();
    }
    bool Sent(const std::string& verb) const {
        for (const std::string& line : m_server.Transcript()) {
            if (line.rfind(verb, 0) == 0)
                return true;
        }
        return false;
    }
    int SendEvent(int code) {
        bool toViews = true;
        const int result = m_model->OnEvent(code, 0, 0, toViews);
        EXPECT_FALSE(toViews);
        return result;
    }

    CFakeFileOpsUi m_ui;
    CRecordingPresenter m_presenter;
};

TEST_F(FileOpsTest, DeleteMovesTheSelectionToANeighbour) {
    // One box emptied step by step; each step lists it again.
    const struct {
        std::string deleted;
        std::string next; // "" for none
    } steps[] = {
        {"e.jpg", "d.jpg"}, // the last of five selects the fourth
        {"b.jpg", "c.jpg"}, {"a.jpg", "c.jpg"},
        {"d.jpg", "c.jpg"}, {"c.jpg", ""}, // the only one selects none
    };
    OpenBox({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    for (const auto& step : steps) {
        SCOPED_TRACE(step.deleted);
        Names();
        ASSERT_EQ(m_model->Select(m_model->IdByName(step.deleted.c_str())), 1);
        m_server.ClearTranscript();
        m_host->events.clear();
        m_presenter.Clear();
        EXPECT_EQ(SendEvent(kEventDelete), 1);
        EXPECT_EQ(m_server.Transcript(), std::vector<std::string>{"DELE " + step.deleted});
        EXPECT_EQ(m_presenter.styles, std::vector<uint32_t>{kStyleOkCancel});
        EXPECT_TRUE(m_presenter.Saw(step.deleted));
        EXPECT_EQ(SelectedName(), step.next);
        EXPECT_EQ(m_model->NeedsReload(), 1);
        EXPECT_EQ(m_host->events, (std::vector<std::tuple<int, int, int>>{{kEventDeleted, 0, 0}}));
        EXPECT_FALSE(m_printerRoot.Exists("SCAN01/" + step.deleted));
    }
}

TEST_F(FileOpsTest, DeleteAnsweredWithCancelSendsNothing) {
    SelectIn({"a.jpg", "b.jpg"}, "a.jpg");
    m_presenter.answer = kButtonCancel;
    EXPECT_EQ(SendEvent(kEventDelete), 1);
    EXPECT_FALSE(Sent("DELE"));
    EXPECT_EQ(SelectedName(), "a.jpg");
    EXPECT_TRUE(m_host->events.empty());
}

TEST_F(FileOpsTest, DeleteWithoutSelectionFailsQuietly) {
    OpenBox({"a.jpg"});
    Names();
    m_model->Select(-1);
    int changed = -1;
    EXPECT_EQ(m_model->Delete(changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(m_presenter.texts.empty());
}

} // namespace
