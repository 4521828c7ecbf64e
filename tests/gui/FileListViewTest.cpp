// The file list of a connected box as a person meets it: the files in the
// large icons and details views, the title, the File commands following
// the selection, sorting by the column headers, and the item model checked
// by Qt's model tester through a refresh, a sort and a disconnect.
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTreeView>

#include <cstring>

#include <sys/stat.h>

#include "AccessibleNames.h"
#include "Corpus.h"
#include "GuiFixture.h"
#include "LocalTime.h"
#include "MfpServer.h"
#include "WhenShown.h"
#include "app/AppEvents.h"
#include "app/CommandIds.h"
#include "app/gui/ArkletoApp.h"
#include "config/AppSettings.h"
#include "filelist/gui/ArkletoDoc.h"
#include "filelist/gui/FileItemModel.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/FileTypeLook.h"
#include "filelist/gui/ThumbnailDelegate.h"
#include "session/FtpSession.h"
#include "ui/controls/FolderBrowseDlg.h"
#include "ui/dialogs/ProgressDlg.h"
#include "ui/frame/MainFrame.h"
#include "ui/printer/ConnectDlg.h"
#include "ui/resource/ResourceQt.h"
#include "util/ResourceLibrary.h"

namespace {

class FileListViewTest : public GuiFixture {
protected:
    explicit FileListViewTest(std::string scenario = "") : m_scenario(std::move(scenario)) {}

    void SetUp() override {
        GuiFixture::SetUp();
        m_printerRoot.MakeBox("SCAN01");
        // Sizes and dates in another order than the names.
        struct Sample {
            const char* name;
            std::size_t size;
            int day;
        };
        for (const Sample& file : {Sample{"b.jpg", 5000, 3}, Sample{"A.pdf", 3000, 9},
                                   Sample{"c.tif", 100000, 1}, Sample{"notes.txt", 10, 5}}) {
            const std::string path = std::string("SCAN01/") + file.name;
            m_printerRoot.WriteFile(path, std::string(file.size, 'x'));
            m_printerRoot.SetTime(path, LocalTime(2004, 3, file.day, 9, 7));
        }
        MfpServerOptions options;
        options.root = m_printerRoot.Path();
        options.scenario = m_scenario;
        ASSERT_TRUE(m_server.Start(options)) << m_server.Error();
        m_app = StartApp({});
        ASSERT_NE(m_app->Frame(), nullptr);
        m_document = dynamic_cast<CArkletoDoc*>(m_app->Document());
        ASSERT_NE(m_document, nullptr) << "the file list's document is the default";
        m_view = m_document->View();
        ASSERT_NE(m_view, nullptr);
    }
    void TearDown() override {
        m_app.reset();
        m_server.Stop();
        GuiFixture::TearDown();
    }

    void Connect() { ConnectBox(*m_app, m_server.Address()); }

    QString Cell(int row, int column) const {
        return m_view->ItemModel()->index(row, column).data().toString();
    }
    QStringList Names() const {
        QStringList names;
        for (int row = 0; row < m_view->ItemModel()->rowCount(); ++row)
            names.append(Cell(row, 0));
        return names;
    }
    bool Enabled(unsigned command) const { return m_app->Frame()->Action(command)->isEnabled(); }
    // Clicks a column header of the details view and lets the posted
    // command run.
    void ClickColumn(int column) {
        QHeaderView* header = m_view->DetailsView()->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(50);
    }
    // A press and release, then the second press as a double-click, as the
    // window system delivers them.
    static void DoubleClick(QAbstractItemView* view, const QPoint& at) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    QPoint RowCentre(QAbstractItemView* view, int row) const {
        return view->visualRect(m_view->ItemModel()->index(row, 0)).center();
    }

    std::string m_scenario;
    CTempDir m_printerRoot;
    CMfpServer m_server;
    std::unique_ptr<CArkletoApp> m_app;
    CArkletoDoc* m_document = nullptr;
    CFileListView* m_view = nullptr;
};

TEST_F(FileListViewTest, TheItemModelStaysValidThroughARefreshASortAndADisconnect) {
    QAbstractItemModelTester tester(m_view->ItemModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    Connect();
    EXPECT_EQ(Names(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
    m_app->OnCommand(kCmdRefresh);
    EXPECT_EQ(Names(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
    m_app->OnCommand(kCmdSortBySize);
    EXPECT_EQ(Names(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
    m_app->OnCommand(kCmdSortByDate);
    EXPECT_EQ(Names(), (QStringList{"c.tif", "b.jpg", "A.pdf"}));
    m_app->OnCommand(kCmdDisconnect);
    EXPECT_EQ(m_view->ItemModel()->rowCount(), 0);
    EXPECT_TRUE(m_presenter.texts.empty()) << m_presenter.texts[0];
    ASSERT_NE(m_view->SummaryLabel(), nullptr);
    EXPECT_TRUE(m_view->SummaryLabel()->text().isEmpty()) << "no box, no summary";
    EXPECT_TRUE(m_view->ConnectHint()->isVisibleTo(m_view));
    EXPECT_TRUE(m_view->SummaryLabel()->toolTip().isEmpty());
}

TEST_F(FileListViewTest, AfterConnectTheFilesTheTitleAndTheFileCommandsFollowTheSelection) {
    EXPECT_EQ(m_app->Frame()->windowTitle().toStdString(), m_app->Frame()->FrameTitle());
    // The empty window says how to open a box, until one is open.
    ASSERT_NE(m_view->ConnectHint(), nullptr);
    EXPECT_TRUE(m_view->ConnectHint()->isVisibleTo(m_view));
    // Without a printer it says how to add one; with one it names it.
    EXPECT_EQ(m_view->ConnectHint()->text(), CResourceQt::Text(2238));
    PrinterEntry printer{};
    std::strcpy(printer.name, "DemoMFP");
    std::strcpy(printer.address, "127.0.0.1:9");
    ASSERT_TRUE(m_app->Core().Settings().AddressBook().Add(printer));
    m_app->SendEvent(kEventPrinterSetup, 0, 0);
    EXPECT_EQ(m_view->ConnectHint()->text().toStdString(),
              FormatMessageWith(LoadText(2237), "DemoMFP"));
    EXPECT_NE(m_view->ConnectHint()->text().indexOf(QStringLiteral("Connect")), -1);
    ASSERT_TRUE(m_app->Core().Settings().AddressBook().RemoveAt(0));
    Connect();
    EXPECT_FALSE(m_view->ConnectHint()->isVisibleTo(m_view));
    // The text file is not a document of the box; the first file is
    // selected.
    ASSERT_EQ(Names(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
    EXPECT_EQ(m_app->Frame()->windowTitle().toStdString(), "SCAN01 \u2013 MFP1 [" +
                                                               m_server.Address() + "] \u2013 " +
                                                               m_app->Frame()->FrameTitle());
    // The box in numbers, and what the list leaves out of it.
    QLabel* summary = m_view->SummaryLabel();
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text().toStdString(), "3 files, 106 KB; 1 file of the box is not listed");
    EXPECT_EQ(summary->toolTip().toStdString(), LoadText(2225) + "\nnotes.txt");
    EXPECT_TRUE(summary->isVisibleTo(m_app->Frame()));
    EXPECT_EQ(m_view->CurrentView(), m_view->IconView());
    EXPECT_TRUE(Enabled(kCmdViewFile));
    EXPECT_TRUE(Enabled(kCmdConvertPdf));

    // What the details show and a screen reader reads.
    EXPECT_EQ(Cell(1, 1), QStringLiteral("5 KB"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("2004/03/09 09:07"));
    EXPECT_FALSE(Cell(2, 2).isEmpty()) << "a type name";
    const QModelIndex size = m_view->ItemModel()->index(1, 1);
    EXPECT_EQ(size.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    const QString tip = m_view->ItemModel()->index(1, 0).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains(QStringLiteral("b.jpg"))) << tip.toStdString();
    EXPECT_EQ(m_view->ItemModel()->index(1, 0).data(Qt::AccessibleDescriptionRole).toString(), tip);
    EXPECT_FALSE(m_view->IconView()->accessibleName().isEmpty());
    EXPECT_EQ(UnnamedControls(m_app->Frame()).join(", ").toStdString(), "")
        << "a screen reader names every control of the main window";
    // One accessible item per file in the icon and thumbnail modes, not
    // one per column, described by the file's tip.
    for (unsigned mode : {kCmdDisplayThumbnails, kCmdDisplayIcons}) {
        m_app->OnCommand(mode);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_view->IconView());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->role(), QAccessible::List);
        ASSERT_EQ(list->childCount(), 3) << mode;
        for (int row = 0; row < 3; ++row) {
            QAccessibleInterface* item = list->child(row);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->role(), QAccessible::ListItem);
            EXPECT_EQ(item->text(QAccessible::Name), Cell(row, 0));
            EXPECT_EQ(item->text(QAccessible::Description),
                      m_view->ItemModel()->index(row, 0).data(Qt::ToolTipRole).toString());
            EXPECT_EQ(list->indexOfChild(item), row);
        }
    }

    // A click on the JPEG: no conversion.
    QListView* icons = m_view->IconView();
    QTest::mouseClick(icons->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(icons, 1));
    std::string name;
    FileType type = FileType::kOther;
    ASSERT_TRUE(m_document->SelectedNameAndType(name, type));
    EXPECT_EQ(name, "b.jpg");
    EXPECT_TRUE(Enabled(kCmdViewFile));
    EXPECT_FALSE(Enabled(kCmdConvertPdf));

    // The right button on empty space clears the selection.
    QTest::mousePress(icons->viewport(), Qt::RightButton, Qt::NoModifier,
                      QPoint(icons->viewport()->width() - 3, icons->viewport()->height() - 3));
    EXPECT_FALSE(m_document->SelectedNameAndType(name, type));
    EXPECT_FALSE(Enabled(kCmdViewFile));
    EXPECT_FALSE(Enabled(kCmdDeleteFile));
    QTest::mouseRelease(icons->viewport(), Qt::RightButton, Qt::NoModifier,
                        QPoint(icons->viewport()->width() - 3, icons->viewport()->height() - 3));

    // The right button on the TIFF selects it; the refresh keeps it.
    QTest::mousePress(icons->viewport(), Qt::RightButton, Qt::NoModifier, RowCentre(icons, 2));
    ASSERT_TRUE(m_document->SelectedNameAndType(name, type));
    EXPECT_EQ(name, "c.tif");
    EXPECT_TRUE(Enabled(kCmdRenameFile));
    m_app->OnCommand(kCmdSortBySize);
    m_app->OnCommand(kCmdSortBySize);
    ASSERT_TRUE(m_document->SelectedNameAndType(name, type));
    EXPECT_EQ(name, "c.tif") << "kept across the reload by its name";
    const QModelIndexList selected = m_view->Selection()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(Cell(selected.front().row(), 0), QStringLiteral("c.tif"));
}

// Ink in the box of a row: pixels that are neither the list's background nor
// white nor the frame's grey.
int InkInBox(CFileListView* view, int row) {
    QListView* icons = view->IconView();
    const QImage shot = icons->viewport()->grab().toImage();
    const QRect box = view->Thumbnails()
                          ->BoxRect(icons->visualRect(view->ItemModel()->index(row, 0)))
                          .adjusted(3, 3, -3, -3);
    const QRgb background = icons->palette().color(QPalette::Base).rgb();
    int ink = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y) | 0xFF000000u;
            if (pixel != background && pixel != qRgb(255, 255, 255))
                ++ink;
        }
    }
    return ink;
}

TEST_F(FileListViewTest, InThumbnailModeTheJpegAndTiffItemsShowTheirPictures) {
    // Real pictures in place of the placeholder bytes.
    auto write = [this](CorpusKind kind, const char* name) -> const CorpusFile* {
        for (const CorpusFile& file : StandardCorpusFiles()) {
            if (file.kind != kind)
                continue;
            std::vector<uint8_t> bytes;
            std::string error;
            if (MakeCorpusFile(file, bytes, error) != 1)
                return nullptr;
            m_printerRoot.WriteFile(std::string("SCAN01/") + name,
                                    std::string(bytes.begin(), bytes.end()));
            return &file;
        }
        return nullptr;
    };
    ASSERT_NE(write(CorpusKind::Jpeg, "b.jpg"), nullptr);
    const CorpusFile* sampleTiff = write(CorpusKind::Tiff, "c.tif");
    ASSERT_NE(sampleTiff, nullptr);
    m_app->OnCommand(kCmdDisplayThumbnails);
    m_app->OnCommand(kCmdThumbnailLarge);
    m_app->Frame()->show();
    Connect();
    ASSERT_EQ(Names(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
    ASSERT_EQ(m_view->Thumbnails()->BoxSize(), 160);

    CFileListModel& files = m_document->Model();
    auto done = [&files](const char* name) {
        const FileItem* item = files.ItemById(files.IdByName(name));
        return item != nullptr && item->jobState != kJobStateNew;
    };
    ASSERT_TRUE(WaitFor([&] { return done("b.jpg") && done("c.tif"); }, 20000));
    for (const char* name : {"b.jpg", "c.tif"}) {
        const FileItem* item = files.ItemById(files.IdByName(name));
        EXPECT_EQ(item->jobState, kJobStateDone) << name;
        EXPECT_EQ(item->hasThumbnail, 1) << name;
    }
    QTest::qWait(50);
    // A type icon leaves at most 32 x 32 pixels of ink.
    EXPECT_GT(InkInBox(m_view, 1), 3000) << "the JPEG's picture";
    EXPECT_GT(InkInBox(m_view, 2), 3000) << "the TIFF's picture";
    // The placeholder PDF cannot be opened: its icon is drawn, not its page.
    EXPECT_LT(InkInBox(m_view, 0), 32 * 32);
    // One scaled picture per drawn item, dropped when the size changes.
    EXPECT_GE(m_view->Thumbnails()->CachedPictures(), 2);
    m_app->OnCommand(kCmdThumbnailSmall);
    EXPECT_EQ(m_view->Thumbnails()->BoxSize(), 80);
    EXPECT_EQ(m_view->Thumbnails()->CachedPictures(), 0);
    QTest::qWait(50);
    EXPECT_GT(InkInBox(m_view, 1), 32 * 32) << "the JPEG's picture at 80";
    // The tip adds the full size and the pages of the TIFF.
    const QModelIndex tiff = m_view->ItemModel()->index(2, 0);
    const QString tip = tiff.data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(
        tip.contains(QStringLiteral(" : %1x%2\n").arg(sampleTiff->width).arg(sampleTiff->height)))
        << tip.toStdString();
    EXPECT_TRUE(tip.endsWith(QStringLiteral(" : %1").arg(sampleTiff->pages))) << tip.toStdString();
    EXPECT_EQ(tiff.data(Qt::AccessibleDescriptionRole).toString(), tip);
}

TEST_F(FileListViewTest, ColumnClicksSendTheSortCommandsAndQtNeverSorts) {
    const unsigned expected[] = {kCmdSortByName, kCmdSortBySize, kCmdSortByType, kCmdSortByDate};
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(CFileListView::CommandForColumn(column), expected[column]) << column;
    EXPECT_EQ(CFileListView::CommandForColumn(4), 0u);

    Connect();
    m_app->OnCommand(kCmdDisplayDetails);
    ASSERT_EQ(m_view->CurrentView(), m_view->DetailsView());
    QTreeView* details = m_view->DetailsView();
    EXPECT_FALSE(details->isSortingEnabled());
    EXPECT_EQ(details->header()->sectionSize(0), 248);
    EXPECT_EQ(details->header()->sectionSize(1), 100);
    EXPECT_EQ(details->header()->sectionSize(2), 178);
    EXPECT_EQ(details->header()->sectionSize(3), 178);
    const CAppSettings& settings = m_app->Core().Settings();

    ClickColumn(1);
    EXPECT_EQ(settings.GetSortKey(), 2);
    EXPECT_EQ(Names(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
    const auto arrow = [&](int column) {
        return m_view->ItemModel()->headerData(column, Qt::Horizontal, Qt::DecorationRole);
    };
    EXPECT_TRUE(arrow(1).isValid());
    EXPECT_FALSE(arrow(0).isValid());
    // The same column again turns the order in the details view.
    ClickColumn(1);
    EXPECT_EQ(settings.GetSortMode(), 1);
    EXPECT_EQ(Names(), (QStringList{"c.tif", "b.jpg", "A.pdf"}));
    ClickColumn(3);
    EXPECT_EQ(settings.GetSortKey(), 1);
    EXPECT_EQ(settings.GetSortMode(), 0);
    EXPECT_EQ(Names(), (QStringList{"c.tif", "b.jpg", "A.pdf"}));
    ClickColumn(2);
    EXPECT_EQ(settings.GetSortKey(), 3);
    EXPECT_EQ(Names(), (QStringList{"b.jpg", "c.tif", "A.pdf"}));
    ClickColumn(0);
    EXPECT_EQ(settings.GetSortKey(), 0);
    EXPECT_EQ(Names(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));

    // A double-click on empty space sends nothing; on a file, the view
    // command, which hands a PDF to the desktop's opener (here a script
    // that keeps what it is given).
    CTempDir opener;
    const std::string seen = opener.Path() + "/seen.pdf";
    const std::string script =
        opener.WriteFile("opener", "#!/bin/sh\ncp \"$1\" '" + seen + ".tmp' && mv '" + seen +
                                       ".tmp' '" + seen + "'\n");
    ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
    m_document->OpsUi().SetOpenerProgram(script);
    const QPoint empty(details->viewport()->width() - 3, details->viewport()->height() - 3);
    DoubleClick(details, empty);
    // Far enough apart that the next click is not taken for a third one.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_TRUE(m_presenter.texts.empty()) << m_presenter.texts[0];
    EXPECT_FALSE(opener.Exists("seen.pdf"));
    DoubleClick(details, RowCentre(details, 0));
    ASSERT_TRUE(WaitFor([&] { return opener.Exists("seen.pdf"); }, 10000));
    EXPECT_EQ(opener.ReadFile("seen.pdf"), std::string(3000, 'x'));
    EXPECT_TRUE(m_presenter.texts.empty()) << m_presenter.texts[0];
}

// From the keyboard: Enter does what the double-click does; Shift+F10 and
// the Menu key open the context menu at the selected file, and nothing
// without one.
TEST_F(FileListViewTest, EnterViewsTheFileAndShiftF10OrTheMenuKeyOpenTheContextMenu) {
    Connect();
    m_app->OnCommand(kCmdDisplayDetails);
    QTreeView* details = m_view->DetailsView();
    ASSERT_EQ(m_view->CurrentView(), details);
    ASSERT_EQ(Cell(0, 0), QStringLiteral("A.pdf"));
    CTempDir opener;
    const std::string seen = opener.Path() + "/seen.pdf";
    const std::string script =
        opener.WriteFile("opener", "#!/bin/sh\ncp \"$1\" '" + seen + ".tmp' && mv '" + seen +
                                       ".tmp' '" + seen + "'\n");
    ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
    m_document->OpsUi().SetOpenerProgram(script);
    details->setFocus();
    QTest::mouseClick(details->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(details, 0));
    QTest::keyClick(details, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return opener.Exists("seen.pdf"); }, 10000));
    EXPECT_EQ(opener.ReadFile("seen.pdf"), std::string(3000, 'x'));

    QMenu* menu = m_app->Frame()->SubMenu(1);
    ASSERT_NE(menu, nullptr);
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
                {"Menu", Qt::Key_Menu, Qt::NoModifier}};
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(details),
                                    static_cast<QAbstractItemView*>(m_view->IconView())}) {
        m_app->OnCommand(view == details ? kCmdDisplayDetails : kCmdDisplayIcons);
        ASSERT_EQ(m_view->CurrentView(), view);
        view->setFocus();
        for (const auto& key : keys) {
            QTest::keyClick(view, key.key, key.modifiers);
            ASSERT_TRUE(WaitFor([menu] { return menu->isVisible(); }, 2000)) << key.what;
            const QRect item = view->visualRect(view->currentIndex());
            EXPECT_TRUE(QRect(view->viewport()->mapToGlobal(item.topLeft()), item.size())
                            .contains(menu->pos()))
                << key.what << ": the menu opens at the file";
            EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("&View"));
            menu->close();
        }
    }
    m_view->Selection()->clearSelection();
    std::string name;
    FileType type = FileType::kOther;
    ASSERT_FALSE(m_document->SelectedNameAndType(name, type));
    QTest::keyClick(m_view->CurrentView(), Qt::Key_F10, Qt::ShiftModifier);
    QTest::qWait(50);
    EXPECT_FALSE(menu->isVisible()) << "no file, no menu";
    EXPECT_TRUE(m_presenter.texts.empty()) << m_presenter.texts[0];
}

// A printer that lists its boxes and the box once, then refuses every
// listing.
class FileListRefusedTest : public FileListViewTest {
protected:
    FileListRefusedTest() : FileListViewTest("when LIST at 3 always do reply 550 4||Refused.") {}
};

TEST_F(FileListRefusedTest, AFailedReloadShowsThePendingMessageAndAnEmptyList) {
    Connect();
    ASSERT_EQ(Names(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
    ASSERT_TRUE(m_presenter.texts.empty()) << m_presenter.texts[0];
    m_app->OnCommand(kCmdRefresh);
    EXPECT_EQ(m_view->ItemModel()->rowCount(), 0);
    ASSERT_EQ(m_presenter.texts.size(), 1u) << "shown once";
    // The client's message for the refused listing, left pending by the
    // session.
    EXPECT_TRUE(m_presenter.Saw("(650)")) << m_presenter.texts[0];
    // The printer answered: still connected, and a sort asks again.
    EXPECT_EQ(m_app->Core().Session().IsLoggedIn(), 1);
    m_app->OnCommand(kCmdSortBySize);
    EXPECT_EQ(m_view->ItemModel()->rowCount(), 0);
    EXPECT_EQ(m_presenter.texts.size(), 2u);
}

// A printer whose first file list holds two lines that cannot be read, whose
// second loses its data connection before 250, whose third holds one line
// that cannot be read and whose fourth is whole.
class FileListGapsTest : public FileListViewTest {
protected:
    FileListGapsTest()
        : FileListViewTest("when LIST at 2 do addline garbage\n"
                           "when LIST at 2 do addline more garbage\n"
                           "when LIST at 3 do reset 100000\n"
                           "when LIST at 4 do addline garbage\n") {}
    std::string StatusText() const {
        return m_app->Frame()->statusBar()->currentMessage().toStdString();
    }
};

TEST_F(FileListGapsTest, TheStatusBarSaysWhatTheListingCouldNotTakeIn) {
    Connect();
    EXPECT_EQ(Names(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
    EXPECT_EQ(StatusText(), FormatText(2205, 2));
    EXPECT_EQ(StatusText(), "2 lines of the file list could not be read.");
    // A hovered item or button without a tip clears the bar's message as
    // the mouse passes; the word stays.
    QStatusTipEvent noTip{QString()};
    QApplication::sendEvent(m_app->Frame(), &noTip);
    EXPECT_EQ(StatusText(), "2 lines of the file list could not be read.");
    m_app->OnCommand(kCmdRefresh);
    EXPECT_EQ(Names(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
    EXPECT_EQ(StatusText(), LoadText(2206));
    m_app->OnCommand(kCmdRefresh);
    EXPECT_EQ(StatusText(), "1 line of the file list could not be read.");
    m_app->OnCommand(kCmdRefresh);
    EXPECT_EQ(StatusText(), "") << "a whole list takes the word back";
    EXPECT_TRUE(m_presenter.texts.empty()) << m_presenter.texts[0];
}

TEST_F(FileListViewTest, WithoutTheHeaderArrowsTheViewDoesNotStartAndSays418) {
    CResourceLibrary noArrows;
    ASSERT_TRUE(noArrows.Load(ARK_NO_ARROWS_RESOURCES));
    const CResourceLibrary* programs = GetActiveResourceLibrary();
    const std::string expected = LoadText(2006) + " (418)";
    m_presenter.Clear();
    SetActiveResourceLibrary(&noArrows);
    CFileListView view(m_document->Model(), *m_app, nullptr);
    const int started = view.OnEvent(kEventStartup, 0, 0);
    SetActiveResourceLibrary(programs);
    EXPECT_EQ(started, 0);
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_EQ(m_presenter.texts[0], expected);
    EXPECT_EQ(m_presenter.styles[0], 0x30u);
}

} // namespace

namespace {

// Every download takes a while, so that the thumbnail job is still running
// while the view scrolls.
class FileListFollowTest : public FileListViewTest {
protected:
    FileListFollowTest() : FileListViewTest("when RETR always do stall 0.3\n") {}
};

TEST_F(FileListFollowTest, ScrollingInThumbnailModeStartsTheJobFromTheTopmostVisibleItem) {
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "SCAN01/f%02d.jpg", i);
        m_printerRoot.WriteFile(name, std::string(100, 'x'));
    }
    m_app->OnCommand(kCmdDisplayThumbnails);
    m_app->OnCommand(kCmdThumbnailSmall);
    m_app->Frame()->resize(500, 400);
    m_app->Frame()->show();
    Connect();
    CFileListModel& files = m_document->Model();
    QListView* icons = m_view->IconView();
    QScrollBar* bar = icons->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "more items than fit";

    // A scroll that comes to rest: the job now starts at the topmost item
    // in sight.
    bar->setValue(bar->maximum() / 2);
    ASSERT_TRUE(WaitFor([&] { return m_view->FollowedId() == m_view->TopmostVisibleId(); }, 3000));
    const int followed = m_view->FollowedId();
    const int row = m_view->ItemModel()->RowOf(followed);
    ASSERT_GT(row, 0);
    const QRect bounds = icons->visualRect(m_view->ItemModel()->index(row, 0));
    EXPECT_GT(bounds.bottom(), 0);
    EXPECT_LT(bounds.top(), icons->viewport()->height() / 2);
    EXPECT_EQ(files.Thumbnails().JobStartId(), followed);
    EXPECT_EQ(files.Thumbnails().IsSuspended(), 0);

    // Suspended, the view still follows but starts nothing.
    m_app->OnCommand(kCmdSuspendThumbnails);
    ASSERT_EQ(files.Thumbnails().IsSuspended(), 1);
    bar->setValue(bar->maximum());
    ASSERT_TRUE(WaitFor([&] { return m_view->FollowedId() != followed; }, 3000));
    EXPECT_EQ(files.Thumbnails().JobStartId(), followed);

    // Applying thumbnail mode forgets the item; the large icons never follow.
    m_app->OnCommand(kCmdDisplayIcons);
    m_app->OnCommand(kCmdDisplayThumbnails);
    EXPECT_EQ(m_view->FollowedId(), 0);
    m_app->OnCommand(kCmdDisplayIcons);
    bar->setValue(bar->maximum());
    QTest::keyClick(icons, Qt::Key_End);
    QTest::qWait(300);
    EXPECT_EQ(m_view->FollowedId(), 0);
}

} // namespace

namespace {

class FileListFailedFileTest : public FileListViewTest {
protected:
    FileListFailedFileTest()
        : FileListViewTest("when RETR arg b.jpg always do reply 550 2||File not found.\n") {}
};

TEST_F(FileListFailedFileTest, AFileWhoseJobFailedShowsItsTypeIconInGrey) {
    m_app->OnCommand(kCmdDisplayThumbnails);
    m_app->OnCommand(kCmdThumbnailLarge);
    m_app->Frame()->show();
    Connect();
    CFileListModel& files = m_document->Model();
    const int id = files.IdByName("b.jpg");
    ASSERT_TRUE(WaitFor(
        [&] {
            const FileItem* item = files.ItemById(id);
            return item != nullptr && item->jobState == kJobStateFailed;
        },
        10000));
    EXPECT_TRUE(m_presenter.texts.empty()) << "a file that fails alone is not reported";
    QTest::qWait(50);
    QListView* icons = m_view->IconView();
    const QImage shot = icons->viewport()->grab().toImage();
    const QRect box = m_view->Thumbnails()
                          ->BoxRect(icons->visualRect(m_view->ItemModel()->index(1, 0)))
                          .adjusted(3, 3, -3, -3);
    int drawn = 0;
    int coloured = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            if (pixel.rgb() == qRgb(255, 255, 255))
                continue;
            ++drawn;
            if (pixel.red() != pixel.green() || pixel.green() != pixel.blue())
                ++coloured;
        }
    }
    EXPECT_GT(drawn, 20) << "the icon is drawn";
    EXPECT_EQ(coloured, 0);
}

// The printer goes quiet while the program waits for it: a window with a
// Cancel appears after about a second and its Cancel ends the wait at once,
// with no message; an empty list says why it is empty.
struct WaitStallCase {
    const char* name;
    const char* scenario;
};
// A case prints as its name in test listings, not as its bytes.
void PrintTo(const WaitStallCase& c, std::ostream* os) {
    *os << c.name;
}

class FileListStallTest : public FileListViewTest,
                          public ::testing::WithParamInterface<WaitStallCase> {
protected:
    FileListStallTest() : FileListViewTest(GetParam().scenario) {}
    std::string StatusText() const {
        return m_app->Frame()->statusBar()->currentMessage().toStdString();
    }
    std::string Title() const { return m_app->Frame()->windowTitle().toStdString(); }
    // Presses Escape in the wait window once it shows; the press's time.
    void CancelWhenShown() {
        WhenShown<CProgressDlg>([this](CProgressDlg* dialog) {
            m_hintWhileWaiting = m_view->ConnectHint()->isVisibleTo(m_view);
            m_pressed.start();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
    }
    QElapsedTimer m_pressed;
    bool m_hintWhileWaiting = true;
};

TEST_P(FileListStallTest, AStalledListIsCancelledWithinASecondAndReadAgainOnRefresh) {
    CancelWhenShown();
    Connect();
    ASSERT_TRUE(m_pressed.isValid()) << "the wait window showed";
    EXPECT_LT(m_pressed.elapsed(), 1000);
    EXPECT_TRUE(m_presenter.texts.empty()) << m_presenter.texts[0];
    EXPECT_EQ(m_view->ItemModel()->rowCount(), 0);
    EXPECT_EQ(StatusText(), LoadText(2217));
    EXPECT_EQ(m_app->Core().Session().IsLoggedIn(), 1);
    EXPECT_NE(Title().find("MFP1"), std::string::npos) << Title();
    EXPECT_FALSE(m_hintWhileWaiting) << "a box being listed is no window without a box";
    EXPECT_TRUE(m_app->Frame()->isEnabled());
    m_app->OnCommand(kCmdRefresh);
    EXPECT_EQ(Names(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
    EXPECT_EQ(StatusText(), "");
}

INSTANTIATE_TEST_SUITE_P(Waits, FileListStallTest,
                         ::testing::Values(WaitStallCase{"NoAnswer", "when LIST at 2 do stall 60"},
                                           WaitStallCase{"DataStops",
                                                         "when LIST at 2 do datastall 60"}),
                         [](const auto& info) { return std::string(info.param.name); });

class ConnectStallTest : public FileListStallTest {};

// The log-in of the Connect dialog (its look at the boxes) stalls: the
// Cancel leaves the dialog in its printer stage, with no message, and the
// title names no printer.
TEST_P(ConnectStallTest, AStalledLoginIsCancelledWithinASecond) {
    ASSERT_TRUE(m_app->Core().Settings().AddressBook().Add([this] {
        PrinterEntry printer{};
        std::strcpy(printer.name, "MFP1");
        std::strncpy(printer.address, m_server.Address().c_str(), sizeof printer.address - 1);
        return printer;
    }()));
    CancelWhenShown();
    bool boxStage = true;
    WhenShown<CConnectDlg>([&](CConnectDlg* dialog) {
        boxStage = dialog->PasswordEdit()->isVisible();
        dialog->reject();
    });
    m_app->OnCommand(kCmdConnect);
    ASSERT_TRUE(m_pressed.isValid()) << "the wait window showed";
    EXPECT_LT(m_pressed.elapsed(), 1000);
    EXPECT_FALSE(boxStage);
    EXPECT_TRUE(m_presenter.texts.empty()) << m_presenter.texts[0];
    EXPECT_EQ(m_app->Core().Session().IsLoggedIn(), 0);
    EXPECT_EQ(Title().find("MFP1"), std::string::npos) << Title();
    EXPECT_TRUE(m_app->Frame()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Waits, ConnectStallTest,
                         ::testing::Values(WaitStallCase{"NoAnswerToPass", "when PASS do stall 60"},
                                           WaitStallCase{"NoAnswerToSysname",
                                                         "when SITE do stall 60"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The printer goes away while connected: the status bar says so and the
// title marks the printer, rather than an empty box passing for one.
TEST_F(FileListViewTest, APrinterThatVanishedSaysSoInTheStatusBarAndTheTitle) {
    Connect();
    ASSERT_EQ(Names(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
    m_server.Stop();
    m_app->OnCommand(kCmdRefresh);
    EXPECT_EQ(m_view->ItemModel()->rowCount(), 0);
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    const std::string status = m_app->Frame()->statusBar()->currentMessage().toStdString();
    EXPECT_FALSE(status.empty());
    EXPECT_EQ(m_presenter.texts[0].rfind(status, 0), 0u) << status << " / " << m_presenter.texts[0];
    const std::string title = m_app->Frame()->windowTitle().toStdString();
    EXPECT_NE(title.find("MFP1"), std::string::npos) << title;
    EXPECT_NE(title.find("(" + LoadText(2218) + ")"), std::string::npos) << title;
}

// The filter field narrows the list as one types, without case, says how
// many files it shows, keeps the file commands on a file in sight, and
// Escape brings every file back.
TEST_F(FileListViewTest, TheFilterNarrowsTheListAsOneTypesAndEscapeClearsIt) {
    // The tool bar's width at the window's first size, with room for the field.
    m_app->Frame()->resize(640, 480);
    Connect();
    QLineEdit* field = m_view->FilterField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisibleTo(m_app->Frame()));
    const auto summary = [this] { return m_view->SummaryLabel()->text().toStdString(); };
    m_app->Frame()->activateWindow();
    QApplication::setActiveWindow(m_app->Frame());
    QTest::keyClick(m_app->Frame(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(field->hasFocus()) << "Ctrl+F goes to the filter";

    m_app->OnCommand(kCmdSortByName);
    QTest::keyClicks(field, "C");
    EXPECT_EQ(Names(), (QStringList{"c.tif"}));
    EXPECT_EQ(summary(), "1 of 3 files shown; 1 file of the box is not listed");
    std::string name;
    FileType type{};
    ASSERT_TRUE(m_document->SelectedNameAndType(name, type));
    EXPECT_EQ(name, "c.tif") << "the selection follows into sight";
    EXPECT_TRUE(Enabled(kCmdViewFile));
    QTest::keyClicks(field, ".TIFF");
    EXPECT_EQ(Names(), QStringList{});
    EXPECT_EQ(summary(), "0 of 3 files shown; 1 file of the box is not listed");
    EXPECT_FALSE(m_document->SelectedNameAndType(name, type));
    EXPECT_FALSE(Enabled(kCmdViewFile));

    // A refresh or a sort keeps the filter.
    field->setText(QStringLiteral("p"));
    EXPECT_EQ(Names(), (QStringList{"A.pdf", "b.jpg"}));
    m_app->OnCommand(kCmdSortBySize);
    EXPECT_EQ(Names(), (QStringList{"A.pdf", "b.jpg"}));
    m_app->OnCommand(kCmdRefresh);
    EXPECT_EQ(Names(), (QStringList{"A.pdf", "b.jpg"}));
    EXPECT_EQ(summary(), "2 of 3 files shown; 1 file of the box is not listed");

    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(Names(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
    EXPECT_EQ(summary(), "3 files, 106 KB; 1 file of the box is not listed");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(m_view->CurrentView()->hasFocus()) << "a second Escape goes back to the list";

    field->setText(QStringLiteral("b"));
    m_app->OnCommand(kCmdDisconnect);
    EXPECT_TRUE(field->text().isEmpty()) << "another box is another search";
    EXPECT_TRUE(m_presenter.texts.empty()) << m_presenter.texts[0];
}

// Several files at once, as in a file manager: Shift and Ctrl with the
// mouse, Shift with the arrows and Ctrl+A, in each of the three modes; the
// commands for one file wait for exactly one.
TEST_F(FileListViewTest, ExtendedSelectionWorksInEveryModeAndKeepsSingleFileCommandsForOne) {
    Connect();
    m_app->OnCommand(kCmdSortByName);
    ASSERT_EQ(Names(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
    const auto selectedNames = [this] {
        QStringList names;
        for (const int id : m_document->Model().SelectedInOrder())
            names.append(Cell(m_view->ItemModel()->RowOf(id), 0));
        return names;
    };
    for (const unsigned mode : {kCmdDisplayIcons, kCmdDisplayDetails, kCmdDisplayThumbnails}) {
        SCOPED_TRACE(mode);
        m_app->OnCommand(mode);
        QAbstractItemView* view = m_view->CurrentView();
        view->setFocus();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(view, 0));
        EXPECT_EQ(selectedNames(), (QStringList{"A.pdf"}));
        EXPECT_TRUE(Enabled(kCmdConvertPdf));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowCentre(view, 2));
        EXPECT_EQ(selectedNames(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
        for (const unsigned one : {kCmdViewFile, kCmdOpenFile, kCmdRenameFile, kCmdConvertPdf})
            EXPECT_FALSE(Enabled(one)) << one;
        EXPECT_TRUE(Enabled(kCmdDeleteFile));
        EXPECT_TRUE(Enabled(kCmdCopyToFolder));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          RowCentre(view, 1));
        EXPECT_EQ(selectedNames(), (QStringList{"A.pdf", "c.tif"}));
        // A plain click on one of several selects it alone.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(view, 2));
        EXPECT_EQ(selectedNames(), (QStringList{"c.tif"}));
        EXPECT_TRUE(Enabled(kCmdViewFile));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(view, 0));
        const Qt::Key next = mode == kCmdDisplayDetails ? Qt::Key_Down : Qt::Key_Right;
        QTest::keyClick(view, next, Qt::ShiftModifier);
        EXPECT_EQ(selectedNames(), (QStringList{"A.pdf", "b.jpg"}));
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(selectedNames(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
        // The context menu keeps them all.
        ASSERT_EQ(selectedNames().size(), 3);
        QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, RowCentre(view, 1));
        EXPECT_EQ(selectedNames(), (QStringList{"A.pdf", "b.jpg", "c.tif"}));
        QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::NoModifier, RowCentre(view, 1));
        QMenu* menu = m_app->Frame()->SubMenu(1);
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(WaitFor([menu] { return menu->isVisible(); }, 2000));
        const QList<QAction*> items = menu->actions();
        EXPECT_NE(std::find(items.begin(), items.end(), m_app->Frame()->Action(kCmdCopyToFolder)),
                  items.end())
            << "Copy to Folder is in the context menu";
        menu->hide();
    }
    // A filter never leaves files out of sight selected for a delete.
    QTest::keyClick(m_view->CurrentView(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(selectedNames().size(), 3);
    m_view->SetFilterText(QStringLiteral("tif"));
    EXPECT_EQ(selectedNames(), (QStringList{"c.tif"}));
    m_view->SetFilterText(QString());
    EXPECT_TRUE(m_presenter.texts.empty()) << m_presenter.texts[0];
}

// Delete with several files asks once, then deletes them one after the
// other; with one file the question names it as before.
TEST_F(FileListViewTest, DeletingSeveralFilesAsksOnceForAllAndDeletesThemInOrder) {
    Connect();
    m_app->OnCommand(kCmdSortByName);
    QAbstractItemView* view = m_view->CurrentView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(view, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowCentre(view, 1));
    m_presenter.answer = kButtonCancel;
    m_app->OnCommand(kCmdDeleteFile);
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_EQ(m_presenter.texts[0], "Do you want to delete 2 files?");
    EXPECT_EQ(m_presenter.styles[0], 0x21u);
    EXPECT_EQ(Names(), (QStringList{"A.pdf", "b.jpg", "c.tif"})) << "Cancel deletes nothing";

    m_presenter.Clear();
    m_presenter.answer = kButtonOk;
    m_server.ClearTranscript();
    m_app->OnCommand(kCmdDeleteFile);
    EXPECT_EQ(m_presenter.texts, (std::vector<std::string>{"Do you want to delete 2 files?"}));
    std::vector<std::string> deletes;
    for (const std::string& line : m_server.Transcript()) {
        if (line.rfind("DELE ", 0) == 0)
            deletes.push_back(line);
    }
    EXPECT_EQ(deletes, (std::vector<std::string>{"DELE A.pdf", "DELE b.jpg"}));
    EXPECT_EQ(Names(), (QStringList{"c.tif"}));
    EXPECT_FALSE(m_printerRoot.Exists("SCAN01/A.pdf"));
    EXPECT_FALSE(m_printerRoot.Exists("SCAN01/b.jpg"));
    EXPECT_TRUE(m_printerRoot.Exists("SCAN01/c.tif"));

    m_presenter.Clear();
    m_presenter.answer = kButtonCancel;
    m_app->OnCommand(kCmdDeleteFile);
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_EQ(m_presenter.texts[0], FormatMessageWith(LoadText(2306), "c.tif"));
}

// A refusal in the middle names the file and stops: what was deleted is
// gone, the rest stays.
class FileListDeleteRefusedTest : public FileListViewTest {
protected:
    FileListDeleteRefusedTest() : FileListViewTest("when DELE at 2 do reply 550 4||Refused") {}
};

TEST_F(FileListDeleteRefusedTest, ARefusedFileIsNamedAndTheRestStays) {
    Connect();
    m_app->OnCommand(kCmdSortByName);
    QAbstractItemView* view = m_view->CurrentView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    m_app->OnCommand(kCmdDeleteFile);
    ASSERT_EQ(m_presenter.texts.size(), 2u);
    EXPECT_EQ(m_presenter.texts[1].rfind("b.jpg could not be deleted.\n", 0), 0u)
        << m_presenter.texts[1];
    EXPECT_EQ(Names(), (QStringList{"b.jpg", "c.tif"}));
    EXPECT_TRUE(m_printerRoot.Exists("SCAN01/c.tif")) << "nothing after the refusal";
}

// The printer stops answering in the middle: the one window's Cancel ends
// the wait within a second; the files deleted before it are gone from the
// list, the others stay.
class FileListDeleteStallTest : public FileListStallTest {};

TEST_P(FileListDeleteStallTest, ACancelStopsTheDeletesWithinASecond) {
    Connect();
    m_app->OnCommand(kCmdSortByName);
    QAbstractItemView* view = m_view->CurrentView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    int windows = 0;
    CProgressDlg* shown = nullptr;
    WhenShown<CProgressDlg>([&](CProgressDlg* dialog) {
        ++windows;
        shown = dialog;
        m_pressed.start();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    m_app->OnCommand(kCmdDeleteFile);
    ASSERT_TRUE(m_pressed.isValid()) << "the wait window showed";
    EXPECT_LT(m_pressed.elapsed(), 1000);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(m_presenter.texts, (std::vector<std::string>{"Do you want to delete 3 files?"}));
    EXPECT_FALSE(m_printerRoot.Exists("SCAN01/A.pdf"));
    EXPECT_EQ(Names(), (QStringList{"b.jpg", "c.tif"}));
    EXPECT_TRUE(m_printerRoot.Exists("SCAN01/c.tif"));
    EXPECT_TRUE(m_app->Frame()->isEnabled());
}

// The copy out stalls on the second file: the one window's Cancel ends the
// wait within a second; the first file is there, nothing of the others.
class FileListCopyStallTest : public FileListStallTest {};

TEST_P(FileListCopyStallTest, ACancelStopsTheCopiesWithinASecond) {
    Connect();
    m_app->OnCommand(kCmdSortByName);
    CTempDir target;
    QAbstractItemView* view = m_view->CurrentView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    WhenShown<CFolderBrowseDlg>([&](CFolderBrowseDlg* dialog) {
        EXPECT_TRUE(dialog->SelectFolder(target.Path()));
        dialog->accept();
    });
    int windows = 0;
    WhenShown<CProgressDlg>([&](CProgressDlg* dialog) {
        ++windows;
        m_pressed.start();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    m_app->OnCommand(kCmdCopyToFolder);
    ASSERT_TRUE(m_pressed.isValid()) << "the wait window showed";
    EXPECT_LT(m_pressed.elapsed(), 1000);
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(m_presenter.texts.empty()) << m_presenter.texts[0];
    EXPECT_EQ(target.ReadFile("A.pdf"), std::string(3000, 'x'));
    EXPECT_FALSE(target.Exists("b.jpg")) << "no part of a cancelled copy";
    EXPECT_FALSE(target.Exists("c.tif"));
    EXPECT_TRUE(m_app->Frame()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Waits, FileListCopyStallTest,
                         ::testing::Values(WaitStallCase{"SecondFetchStalls",
                                                         "when RETR at 2 do datastall 60"}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Waits, FileListDeleteStallTest,
                         ::testing::Values(WaitStallCase{"SecondDeleteStalls",
                                                         "when DELE at 2 do stall 60"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Copy to Folder: three files into a folder that holds one of them already;
// that one is asked about and, refused, stays as it was.
TEST_F(FileListViewTest, CopyToFolderCopiesTheSelectedFilesAndAsksBeforeReplacing) {
    Connect();
    m_app->OnCommand(kCmdSortByName);
    CTempDir target;
    target.WriteFile("b.jpg", "mine");
    QAbstractItemView* view = m_view->CurrentView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    WhenShown<CFolderBrowseDlg>([&](CFolderBrowseDlg* dialog) {
        EXPECT_TRUE(dialog->SelectFolder(target.Path()));
        dialog->accept();
    });
    m_presenter.answer = kButtonNo;
    m_app->OnCommand(kCmdCopyToFolder);
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_NE(m_presenter.texts[0].find("b.jpg"), std::string::npos) << m_presenter.texts[0];
    EXPECT_EQ(m_presenter.styles[0], 0x124u) << "No is the default";
    EXPECT_EQ(target.ReadFile("A.pdf"), std::string(3000, 'x'));
    EXPECT_EQ(target.ReadFile("c.tif"), std::string(100000, 'x'));
    EXPECT_EQ(target.ReadFile("b.jpg"), "mine") << "not replaced without a yes";

    // Yes replaces it.
    m_presenter.Clear();
    m_presenter.answer = kButtonYes;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(view, 1));
    WhenShown<CFolderBrowseDlg>([&](CFolderBrowseDlg* dialog) {
        EXPECT_TRUE(dialog->SelectFolder(target.Path()));
        dialog->accept();
    });
    m_app->Frame()->activateWindow();
    QApplication::setActiveWindow(m_app->Frame());
    view->setFocus();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::qWait(50);
    EXPECT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_EQ(target.ReadFile("b.jpg"), std::string(5000, 'x'));
}

// The details fill the width of the window: the name column takes what the
// other columns leave, as the window grows and shrinks.
TEST_F(FileListViewTest, TheDetailsColumnsFillTheWindowWithTheNameStretching) {
    Connect();
    m_app->OnCommand(kCmdDisplayDetails);
    QTreeView* details = m_view->DetailsView();
    QHeaderView* header = details->header();
    for (const int width : {1200, 900}) {
        m_app->Frame()->resize(width, 600);
        QApplication::processEvents();
        int sum = 0;
        for (int column = 0; column < header->count(); ++column)
            sum += header->sectionSize(column);
        EXPECT_EQ(sum, details->viewport()->width()) << width;
        EXPECT_EQ(header->sectionSize(1), 100) << width;
        EXPECT_EQ(header->sectionSize(2), 178) << width;
        EXPECT_EQ(header->sectionSize(3), 178) << width;
        EXPECT_GT(header->sectionSize(0), 248) << width;
    }
}

// The thumbnails' download is a worker job like any other: the commands that
// wait for no job wait for it too, and only it can be suspended.
class FileListThumbnailsLoadingTest : public FileListViewTest {
protected:
    FileListThumbnailsLoadingTest() : FileListViewTest("when RETR do stall 3") {}
};

TEST_F(FileListThumbnailsLoadingTest, TheCommandsThatWaitForNoJobWaitForTheThumbnails) {
    Connect();
    m_app->OnCommand(kCmdDisplayThumbnails);
    ASSERT_TRUE(WaitFor([this] { return m_app->Core().Session().IsJobRunning() == 1; }, 5000));
    m_app->UpdateCommandStates();
    for (const unsigned id : {kCmdAbout, kCmdPrinterSetup, kCmdOptions, kCmdPdfSize})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(kCmdSuspendThumbnails));
}

TEST(FileListFilterTest, NamesHoldTheNeedleWithoutCaseOfLetters) {
    const struct {
        const char* name;
        const char* needle;
        bool holds;
    } cases[] = {
        {"Scan0001.PDF", "", true},
        {"Scan0001.PDF", "scan", true},
        {"Scan0001.PDF", "01.p", true},
        {"Scan0001.PDF", "0002", false},
        {"a.jpg", "a.jpg ", false},
        {"Meeting notes.pdf", "g n", true},
        {"\xc3\x84rger.pdf", "\xc3\x84", true},
        {"x", "xx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFileListModel::NameHolds(c.name, c.needle), c.holds)
            << c.name << " / " << c.needle;
}

// JPEG, TIFF and PDF each get a picture of their own, also where the
// desktop theme has none for the type (as without a desktop session).
TEST_F(FileListViewTest, EachFileTypeHasAPictureOfItsOwn) {
    CFileTypeLook look;
    ASSERT_EQ(look.Load(), 0u);
    std::vector<QImage> pictures;
    for (int type = 0; type < 3; ++type) {
        ASSERT_FALSE(look.Icon(type).isNull()) << type;
        pictures.push_back(
            look.Icon(type).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_NE(pictures[0], pictures[1]) << "JPEG and TIFF";
    EXPECT_NE(pictures[0], pictures[2]) << "JPEG and PDF";
    EXPECT_NE(pictures[1], pictures[2]) << "TIFF and PDF";
    for (const uint32_t id : {184u, 185u, 186u})
        EXPECT_FALSE(CResourceQt::Icon(id).isNull()) << id;
}

} // namespace
