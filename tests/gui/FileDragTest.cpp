// Dragging a file out of the list: the drag offers a copy only, the file
// is fetched when the drop asks for it and not while a target merely
// looks, once however often the target asks, and a failed fetch hands over
// nothing and says why. The drag loop is a seam (the offscreen platform
// has none); the printer is the simulator.
#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "GuiFixture.h"
#include "MfpServer.h"
#include "app/CommandIds.h"
#include "app/gui/ArkletoApp.h"
#include "filelist/gui/ArkletoDoc.h"
#include "filelist/gui/FileDragSource.h"
#include "filelist/gui/FileItemModel.h"
#include "filelist/gui/FileListView.h"

namespace {

class FileDragTest : public GuiFixture {
protected:
    // The box's files, each holding its own name, behind the scenario.
    void Start(const std::vector<std::string>& files, const std::string& scenario = "") {
        m_printerRoot.MakeBox("SCAN01");
        for (const std::string& name : files)
            m_printerRoot.WriteFile("SCAN01/" + name, name);
        MfpServerOptions options;
        options.root = m_printerRoot.Path();
        options.scenario = scenario;
        ASSERT_TRUE(m_server.Start(options)) << m_server.Error();
        m_app = StartApp({});
        auto* document = dynamic_cast<CArkletoDoc*>(m_app->Document());
        ASSERT_NE(document, nullptr);
        m_view = document->View();
        ASSERT_NE(m_view, nullptr);
        m_view->DragSource().SetButtonsHeld([this] { return m_held; });
        m_view->DragSource().SetExec(
            [this](QDrag& drag, Qt::DropActions allowed, Qt::DropAction preferred) {
                ++m_drags;
                m_allowed = allowed;
                m_preferred = preferred;
                return m_target ? m_target(*drag.mimeData()) : Qt::IgnoreAction;
            });

        ASSERT_NO_FATAL_FAILURE(ConnectBox(*m_app, m_server.Address()));
        ASSERT_EQ(m_view->ItemModel()->rowCount(), static_cast<int>(files.size()));
    }
    void TearDown() override {
        m_app.reset();
        m_server.Stop();
        GuiFixture::TearDown();
    }

    // A left press on the file's row and a move away, as a person starts
    // a drag.
    void DragRow(const std::string& name) {
        QAbstractItemView* view = m_view->CurrentView();
        int row = 0;
        while (row < m_view->ItemModel()->rowCount() &&
               m_view->ItemModel()->index(row, 0).data().toString().toStdString() != name)
            ++row;
        const QPoint from = view->visualRect(m_view->ItemModel()->index(row, 0)).center();
        const QPoint to = from + QPoint(0, 3 * QApplication::startDragDistance());
        QWidget* viewport = view->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    int Retrs(const std::string& name) const {
        const std::vector<std::string> lines = m_server.Transcript();
        return static_cast<int>(std::count(lines.begin(), lines.end(), "RETR " + name));
    }

    CTempDir m_printerRoot;
    CMfpServer m_server;
    std::unique_ptr<CArkletoApp> m_app;
    CFileListView* m_view = nullptr;
    bool m_held = true;
    // What the drop target does while the drag loop runs.
    std::function<Qt::DropAction(const QMimeData&)> m_target;
    int m_drags = 0;
    Qt::DropActions m_allowed;
    Qt::DropAction m_preferred = Qt::IgnoreAction;
};

TEST_F(FileDragTest, TheDropFetchesOnceAndHandsOverACopy) {
    ASSERT_NO_FATAL_FAILURE(Start({"a.jpg", "b scan.jpg"}));
    EXPECT_FALSE(m_view->CurrentView()->viewport()->acceptDrops()) << "no drops on its own list";
    m_server.ClearTranscript();
    QList<QUrl> first;
    QByteArray asBytes;
    QList<QUrl> second;
    m_target = [&](const QMimeData& data) {
        EXPECT_EQ(data.formats(), QStringList{QStringLiteral("text/uri-list")});
        EXPECT_TRUE(data.hasUrls());
        // Passing over a target with the button held: nothing is fetched.
        EXPECT_TRUE(data.urls().isEmpty());
        EXPECT_TRUE(data.data(QStringLiteral("text/uri-list")).isEmpty());
        EXPECT_EQ(Retrs("b scan.jpg"), 0);
        m_held = false;
        first = data.urls();
        asBytes = data.data(QStringLiteral("text/uri-list"));
        second = data.urls();
        return Qt::CopyAction;
    };
    DragRow("b scan.jpg");
    ASSERT_EQ(m_drags, 1);
    EXPECT_EQ(m_allowed, Qt::DropActions(Qt::CopyAction)) << "never a move or link of our copy";
    EXPECT_EQ(m_preferred, Qt::CopyAction);
    EXPECT_EQ(Retrs("b scan.jpg"), 1);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(second, first);
    EXPECT_EQ(asBytes.trimmed(), first.front().toEncoded());
    EXPECT_EQ(first.front().fileName(), QStringLiteral("b scan.jpg"));
    QFile copy(first.front().toLocalFile());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("b scan.jpg"));
    EXPECT_TRUE(m_presenter.texts.empty());
}

TEST_F(FileDragTest, ADragEndedWithoutADropFetchesNothing) {
    ASSERT_NO_FATAL_FAILURE(Start({"a.jpg"}));
    m_server.ClearTranscript();
    m_target = [](const QMimeData& data) {
        EXPECT_TRUE(data.urls().isEmpty());
        return Qt::IgnoreAction;
    };
    DragRow("a.jpg");
    ASSERT_EQ(m_drags, 1);
    EXPECT_EQ(Retrs("a.jpg"), 0);
    // A press beside the items starts no drag.
    QWidget* viewport = m_view->CurrentView()->viewport();
    const QPoint empty(viewport->width() - 2, viewport->height() - 2);
    QMouseEvent press(QEvent::MouseButtonPress, empty, viewport->mapToGlobal(empty), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    const QPoint away = empty - QPoint(40, 40);
    QMouseEvent move(QEvent::MouseMove, away, viewport->mapToGlobal(away), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(m_drags, 1);
}

TEST_F(FileDragTest, AFailedFetchHandsOverNothingAndSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(Start({"a.jpg"}, "when RETR always do reply 550 4||Refused"));
    m_server.ClearTranscript();
    QList<QUrl> first;
    QList<QUrl> second;
    m_target = [&](const QMimeData& data) {
        m_held = false;
        first = data.urls();
        second = data.urls();
        return Qt::CopyAction;
    };
    DragRow("a.jpg");
    EXPECT_TRUE(first.isEmpty());
    EXPECT_TRUE(second.isEmpty());
    EXPECT_EQ(Retrs("a.jpg"), 1) << "a second request does not try again";
    ASSERT_EQ(m_presenter.texts.size(), 1u);
}

TEST_F(FileDragTest, TheThumbnailJobRunsAgainWhenTheDragEnds) {
    // The job's first download stalls, so the job is still at work when
    // the drag stops it.
    ASSERT_NO_FATAL_FAILURE(Start({"a.jpg", "b.jpg", "c.jpg"}, "when RETR arg a.jpg do stall 2"));
    m_app->OnCommand(kCmdDisplayThumbnails);
    ASSERT_TRUE(WaitFor([&] { return Retrs("a.jpg") == 1; }, 10000));
    m_target = [&](const QMimeData& data) {
        m_held = false;
        EXPECT_EQ(data.urls().size(), 1);
        return Qt::CopyAction;
    };
    DragRow("c.jpg");
    ASSERT_EQ(m_drags, 1);
    EXPECT_GE(Retrs("c.jpg"), 1);
    EXPECT_TRUE(WaitFor([&] { return Retrs("b.jpg") >= 1; }, 10000));
}

TEST_F(FileDragTest, ADragThatEndsWhileTheFetchRunsLeavesNoDanglingData) {
    // A target that gives up on a slow fetch ends the drag, and with it
    // the drag data, while the data is still being made.
    ASSERT_NO_FATAL_FAILURE(Start({"a.jpg"}, "when RETR always do datastall 3"));
    QPointer<QMimeData> ended;
    QList<QUrl> urls{QUrl(QStringLiteral("file:///unset"))};
    m_target = [&](const QMimeData&) {
        m_held = false;
        return Qt::CopyAction;
    };
    m_view->DragSource().SetExec([&](QDrag& drag, Qt::DropActions, Qt::DropAction) {
        m_held = false;
        ended = drag.mimeData();
        QTimer::singleShot(1500, &drag, [&drag] { drag.setMimeData(nullptr); });
        urls = drag.mimeData()->urls();
        return Qt::CopyAction;
    });
    DragRow("a.jpg");
    EXPECT_TRUE(ended.isNull()) << "the data went while it was being made";
    EXPECT_TRUE(urls.isEmpty());
    EXPECT_EQ(Retrs("a.jpg"), 1);
}

// Several selected files dragged by one of them go in one drop: each is
// fetched once and the target gets all of them together.
TEST_F(FileDragTest, SeveralSelectedFilesDropTogetherEachFetchedOnce) {
    ASSERT_NO_FATAL_FAILURE(Start({"a.jpg", "b.jpg", "c.jpg"}));
    QAbstractItemView* view = m_view->CurrentView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    m_server.ClearTranscript();
    QList<QUrl> first;
    QList<QUrl> second;
    m_target = [&](const QMimeData& data) {
        m_held = false;
        first = data.urls();
        second = data.urls();
        return Qt::CopyAction;
    };
    DragRow("b.jpg");
    ASSERT_EQ(m_drags, 1);
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(second, first);
    QStringList names;
    for (const QUrl& url : first) {
        names.append(url.fileName());
        QFile copy(url.toLocalFile());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << url.toString().toStdString();
        EXPECT_EQ(copy.readAll(), url.fileName().toUtf8());
    }
    EXPECT_EQ(names, (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        EXPECT_EQ(Retrs(name), 1) << name;
    EXPECT_EQ(m_view->Selection()->selectedRows().size(), 3) << "the drag keeps the selection";
    EXPECT_TRUE(m_presenter.texts.empty());
}

} // namespace
