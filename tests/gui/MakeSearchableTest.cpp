// File > Make Searchable PDF... against the printer simulator: the scan is
// fetched, recognised on the worker while the window goes on answering, and
// saved where the person says; a cancel ends the job at once and keeps
// nothing; a language without trained data is said before anything else.
#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <poppler-document.h>
#include <poppler-page.h>

#include "GuiFixture.h"
#include "MfpServer.h"
#include "OcrSamples.h"
#include "WhenShown.h"
#include "app/CommandIds.h"
#include "app/gui/ArkletoApp.h"
#include "config/AppSettings.h"
#include "config/SettingsPaths.h"
#include "filelist/gui/ArkletoDoc.h"
#include "filelist/gui/FileDialogEx.h"
#include "filelist/gui/FileListView.h"
#include "session/FtpSession.h"
#include "ui/dialogs/JobProgressDlg.h"
#include "ui/frame/MainFrame.h"
#include "ui/resource/ResourceQt.h"
#include "util/ResourceLibrary.h"

namespace {

// Runs the Make Searchable command in the whole program, from a box on a simulated printer to the
// PDF on disk. A test fills the box, connects and issues the command; where a job is expected, it
// then serves the event loop through WaitFor, since the command returns while the worker is still
// busy. Replies to the save dialog are armed before the command because the dialog appears from
// within that loop. The presenter collects message boxes, so an empty list means that nothing was
// reported. Results are judged by the saved pages and text and by what remains in the temporary
// folder.
struct PdfFacts {
    int pages = 0;
    std::string text;
};

// A file that is missing or cannot be parsed gives 0 pages and no text, so the caller's
// expectations fail instead of the program crashing. Poppler hands out raw pointers that the
// caller owns, hence the unique_ptr around the document and around every page.
PdfFacts ReadPdf(const std::string& path) {
    PdfFacts facts;
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc)
        return facts;
    facts.pages = doc->pages();
    for (int i = 0; i < facts.pages; ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (page) {
            // Poppler keeps its text in UTF-16; as UTF-8 it can be searched with plain strings.
            const poppler::byte_array bytes = page->text().to_utf8();
            facts.text.append(bytes.begin(), bytes.end());
            // Keeps the last word of a page from running into the first of the next.
            facts.text += '\n';
        }
    }
    return facts;
}

// The folders of TMPDIR that the job kept for itself.
int PrivateFolders(const std::string& tmp) {
    int count = 0;
    std::error_code ignored;
    // Finding the prefix at position 0 means that the name starts with it. With the error code
    // given, a folder that does not exist yields an empty walk and a count of 0 instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(tmp, ignored))
        count += entry.path().filename().string().rfind("arkleto-searchable-", 0) == 0 ? 1 : 0;
    return count;
}

// Turns away every save dialog that shows while it exists, counting them.
class CSaveDialogGuard {
public:
    CSaveDialogGuard() {
        // The timer is served by whichever event loop is running, including the nested one of a
        // modal dialog, so the dialog is found even while its caller is blocked.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (dialog != nullptr && dialog->isVisible()) {
                    // Counted just before the reject, which hides the dialog, so that the next
                    // tick does not count it again.
                    ++m_shown;
                    dialog->reject();
                }
            }
        });
        m_timer.start(10);
    }
    int Shown() const { return m_shown; }

private:
    QTimer m_timer;
    int m_shown = 0;
};

class MakeSearchableTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        m_printerRoot.MakeBox("SCAN01");
        m_saved = m_root / "saved";
        std::filesystem::create_directories(m_saved);
    }
    // A failed assertion can leave a job running, so it is stopped first. The program then goes
    // while the server still answers, and the server goes before the base class clears up. The
    // pointer is null when a test failed before the program was started.
    void TearDown() override {
        if (m_app != nullptr)
            m_app->Core().Session().StopJob();
        m_app.reset();
        m_server.Stop();
        GuiFixture::TearDown();
    }

    // Puts the scans (name, file) into the box and opens the box in the
    // program, which selects its first file.
    void OpenBoxWith(const std::vector<std::pair<std::string, std::string>>& scans) {
        // The files have to be in the box before the program connects and lists it.
        for (const auto& [name, scan] : scans)
            std::filesystem::copy_file(scan, m_printerRoot.Path() + "/SCAN01/" + name);
        MfpServerOptions options;
        options.root = m_printerRoot.Path();
        // A fatal failure leaves only this helper, not the test, which is why callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(m_server.Start(options)) << m_server.Error();
        m_app = StartApp({});
        ASSERT_NE(m_app->Frame(), nullptr);
        ASSERT_NO_FATAL_FAILURE(ConnectBox(*m_app, m_server.Address()));
        // Proves that a suitable file is selected, without which the command would have nothing to
        // work on.
        ASSERT_TRUE(m_app->Frame()->Action(kCmdMakeSearchable)->isEnabled());
    }
    void OpenBoxWith(const std::string& name, const std::string& scan) {
        OpenBoxWith(std::vector<std::pair<std::string, std::string>>{{name, scan}});
    }

    // Saves under name once the dialog shows, keeping the folder it started
    // in and the name it proposed.
    void SaveWhenShown(const std::string& name, std::string& folder, std::string& proposed) {
        // The reply runs later, from the event loop: name is copied into it, but folder and
        // proposed are written by reference and must live until the dialog has been answered. The
        // limit is two minutes because recognition comes before the dialog.
        WhenShown<CFileDialogEx>(
            [name, &folder, &proposed](CFileDialogEx* dialog) {
                folder = dialog->directory().absolutePath().toStdString();
                auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (field == nullptr) {
                    // Rejecting closes the dialog, so a missing field shows as a failed
                    // expectation and not as a test that hangs.
                    dialog->reject();
                    return;
                }
                proposed = field->text().toStdString();
                field->setText(QString::fromStdString(name));
                dialog->accept();
            },
            120000);
    }

    // Both conditions are needed: the worker may be idle while the progress window is still up.
    bool JobEnded() {
        return m_app->Core().Session().IsJobRunning() == 0 &&
               m_app->JobWindows().JobProgress() == nullptr;
    }

    // Members are destroyed in reverse order, so the program goes before the server it talks to
    // and the folder that is served.
    COcrSamples m_samples;
    CTempDir m_printerRoot;
    CMfpServer m_server;
    std::unique_ptr<CArkletoApp> m_app;
    std::string m_saved;
};

// The proposed name swaps the extension for .pdf, so scan.jpg gives scan.pdf. A source that is a
// PDF already gets scan.ocr.pdf, as the plain rule would propose its own name. The words are those
// looked for in the result, not its full text.
struct ScanCase {
    const char* name;
    const char* proposed;
    int pages;
    std::vector<std::string> words;
};

class MakeSearchableScanTest : public MakeSearchableTest,
                               public ::testing::WithParamInterface<ScanCase> {};

// The extension picks the kind of scan, and whatever is neither .jpg nor .tif becomes a PDF. The
// name must contain a dot, or substr throws. The TIFF gets one page for each string, which is
// where the two pages of the fax case come from.
std::string MakeScan(const COcrSamples& samples, const std::string& name) {
    const std::string ext = name.substr(name.rfind('.'));
    if (ext == ".jpg")
        return samples.Jpeg("in" + ext, "HARBOUR MEADOW CABLE");
    if (ext == ".tif")
        return samples.TiffG4("in" + ext, {"WALRUS QUARTZ", "CABLE FOLDER"});
    std::vector<uint8_t> jpeg;
    return samples.ImagePdf("in" + ext, "HARBOUR MEADOW", "Ledger", jpeg);
}

} // namespace

TEST_P(MakeSearchableScanTest, TheSavedPdfHoldsTheWordsAndTheWindowKeepsAnswering) {
    const ScanCase& scan = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenBoxWith(scan.name, MakeScan(m_samples, scan.name)));
    // The dialog starts where the last one saved.
    ASSERT_TRUE(m_app->Core().Settings().SetLastSaveDir(m_saved.c_str()));
    std::string folder;
    std::string proposed;
    // A folder below the starting one, so that the folder the dialog opened in and the one
    // remembered after the save can be told apart.
    std::filesystem::create_directories(m_saved + "/kept");
    SaveWhenShown("kept/out.pdf", folder, proposed);
    // A timer of the window's own event loop, counted while the job runs.
    int ticksDuringJob = 0;
    QString title;
    QSet<QString> labels;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (m_app->Core().Session().IsJobRunning() == 1)
            ++ticksDuringJob;
        // Title and labels are gathered while the window exists, because it is gone by the time
        // they are checked.
        if (CJobProgressDlg* progress = m_app->JobWindows().JobProgress()) {
            title = progress->windowTitle();
            for (const QLabel* label : progress->findChildren<QLabel*>())
                labels.insert(label->text());
        }
    });
    ticker.start(5);

    m_app->OnCommand(kCmdMakeSearchable);
    EXPECT_EQ(m_app->Core().Session().IsJobRunning(), 1) << "the command returns while it runs";
    // The list asks for thumbnails meanwhile: no download job may take the
    // worker or the end of this one.
    auto* document = dynamic_cast<CArkletoDoc*>(m_app->Document());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->Model().Thumbnails().StartJob(-1), 1);
    const std::string saved = m_saved + "/kept/out.pdf";
    ASSERT_TRUE(WaitFor(
        [&] {
            // The end of the job is not enough, as the file is written only after the save dialog.
            // A message ends the wait too, so that a failure is reported at once and not after two
            // minutes.
            return JobEnded() && (std::filesystem::exists(saved) || !m_presenter.texts.empty());
        },
        120000))
        << "running " << m_app->Core().Session().IsJobRunning() << ", window "
        << (m_app->JobWindows().JobProgress() != nullptr) << ", frame enabled "
        << m_app->Frame()->isEnabled();
    ticker.stop();

    EXPECT_GT(ticksDuringJob, 0) << "the window answered during recognition";
    EXPECT_EQ(title, CResourceQt::Text(2260));
    EXPECT_TRUE(labels.contains(CResourceQt::Text(2262))) << "pages, not bytes";
    EXPECT_TRUE(labels.contains(CResourceQt::Text(2263)));
    EXPECT_EQ(proposed, scan.proposed);
    // Compares the folders themselves and not their spelling, so a symbolic link in the path does
    // no harm.
    EXPECT_TRUE(std::filesystem::equivalent(folder, m_saved)) << folder;
    EXPECT_TRUE(
        std::filesystem::equivalent(m_app->Core().Settings().GetLastSaveDir(), m_saved + "/kept"))
        << "the next save dialog starts where this one saved";
    const PdfFacts facts = ReadPdf(saved);
    EXPECT_EQ(facts.pages, scan.pages);
    for (const std::string& word : scan.words)
        EXPECT_NE(facts.text.find(word), std::string::npos) << word << " in " << facts.text;
    // The streamed text is evaluated only when the expectation fails, and then there is an element
    // 0.
    EXPECT_TRUE(m_presenter.texts.empty()) << m_presenter.texts[0];

    EXPECT_TRUE(m_app->Frame()->isEnabled());
    EXPECT_EQ(PrivateFolders(m_root / "tmp"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scans, MakeSearchableScanTest,
    ::testing::Values(ScanCase{"scan.jpg", "scan.pdf", 1, {"HARBOUR", "MEADOW", "CABLE"}},
                      ScanCase{"fax.tif", "fax.pdf", 2, {"WALRUS", "QUARTZ", "FOLDER"}},
                      ScanCase{"scan.pdf", "scan.ocr.pdf", 2, {"HARBOUR", "MEADOW", "Ledger"}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so the dot of
        // fax.tif has to go. The bare extension differs in each case, as the names must be unique.
        const std::string name = info.param.name;
        return name.substr(name.rfind('.') + 1);
    });

// Several selected scans are one job in one progress window; a save dialog
// for each follows, each proposing its own name.
TEST_F(MakeSearchableTest, SeveralSelectedScansAreOneJobAndEachIsSaved) {
    ASSERT_NO_FATAL_FAILURE(
        OpenBoxWith({{"a.jpg", m_samples.Jpeg("a.jpg", "HARBOUR MEADOW")},
                     {"b.tif", m_samples.TiffG4("b.tif", {"WALRUS QUARTZ", "CABLE FOLDER"})}}));
    auto* document = dynamic_cast<CArkletoDoc*>(m_app->Document());
    ASSERT_NE(document, nullptr);
    QAbstractItemView* view = document->View()->CurrentView();
    // The key goes to the view's own select-all, which gives the job its two files.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(document->Model().SelectedCount(), 2);
    ASSERT_TRUE(m_app->Frame()->Action(kCmdMakeSearchable)->isEnabled());
    ASSERT_TRUE(m_app->Core().Settings().SetLastSaveDir(m_saved.c_str()));
    std::vector<std::string> proposed;
    // The second reply is armed inside the first, before accept, so it cannot catch the first
    // dialog's showing and is ready when the next one comes. Both accept the proposed name
    // unchanged, which puts a.pdf and b.pdf straight into the saved folder.
    WhenShown<CFileDialogEx>(
        [&proposed, this](CFileDialogEx* first) {
            auto* field = first->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            proposed.push_back(field->text().toStdString());
            WhenShown<CFileDialogEx>(
                [&proposed](CFileDialogEx* second) {
                    auto* again = second->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    proposed.push_back(again->text().toStdString());
                    second->accept();
                },
                60000);
            first->accept();
        },
        120000);
    QSet<QString> counts;
    int windows = 0;
    const CJobProgressDlg* seen = nullptr;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        CJobProgressDlg* progress = m_app->JobWindows().JobProgress();
        // A pointer that differs from the last one seen counts as a new window; one window for the
        // whole job gives 1.
        if (progress != nullptr && progress != seen) {
            ++windows;
            seen = progress;
        }
        if (progress != nullptr)
            counts.insert(progress->CountText());
    });
    // A short interval, since 0/2 is shown only until the first scan is done.
    ticker.start(2);

    m_app->OnCommand(kCmdMakeSearchable);
    ASSERT_TRUE(
        WaitFor([&] { return JobEnded() && std::filesystem::exists(m_saved + "/b.pdf"); }, 120000))
        << (m_presenter.texts.empty() ? "" : m_presenter.texts[0]);
    ticker.stop();
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(counts.contains(QStringLiteral("0/2"))) << "both in the one window";
    EXPECT_EQ(proposed, (std::vector<std::string>{"a.pdf", "b.pdf"}));
    const PdfFacts a = ReadPdf(m_saved + "/a.pdf");
    const PdfFacts b = ReadPdf(m_saved + "/b.pdf");
    EXPECT_EQ(a.pages, 1);
    EXPECT_EQ(b.pages, 2);
    EXPECT_NE(a.text.find("MEADOW"), std::string::npos) << a.text;
    EXPECT_NE(b.text.find("FOLDER"), std::string::npos) << b.text;
    EXPECT_TRUE(m_presenter.texts.empty()) << m_presenter.texts[0];
}

// Cancel in the middle of long pages: the job ends within a second, no save
// dialog follows and nothing of it is left, beside the saved folder or in
// the temporary one.
TEST_F(MakeSearchableTest, CancelEndsTheJobWithinASecondAndKeepsNothing) {
    // Six dense pages keep recognition busy long enough for the cancel to meet a running job.
    ASSERT_NO_FATAL_FAILURE(OpenBoxWith("long.tif", m_samples.DenseTiffG4("long.tif", 6)));
    // In place before the command, so that a dialog showing at any moment up to the end of the
    // test is counted.
    const CSaveDialogGuard saveDialogs;
    m_app->OnCommand(kCmdMakeSearchable);
    ASSERT_TRUE(WaitFor([&] { return m_app->JobWindows().JobProgress() != nullptr; }, 60000));
    // The pages are under way once the first of them has been handed out.
    QTest::qWait(300);
    CJobProgressDlg* progress = m_app->JobWindows().JobProgress();
    ASSERT_NE(progress, nullptr) << "the job ended before the cancel";
    EXPECT_NE(progress->MessageText().toStdString().find("long.tif"), std::string::npos);
    QElapsedTimer clock;
    // Started right before the cancel, so fetching and the pages already read are not in the
    // measured time. The wait allows ten seconds, so a slow cancel still shows how long it took.
    clock.start();
    progress->AskCancel();
    ASSERT_TRUE(WaitFor([&] { return JobEnded(); }, 10000));
    EXPECT_LT(clock.elapsed(), 1000);

    // Leaves time for a late dialog: the guard looks every 10 ms, so about 20 times in this pause.
    QTest::qWait(200);
    EXPECT_EQ(saveDialogs.Shown(), 0);
    EXPECT_TRUE(m_presenter.texts.empty()) << "a cancel asks and tells nothing";
    EXPECT_TRUE(std::filesystem::is_empty(m_saved));
    EXPECT_EQ(PrivateFolders(m_root / "tmp"), 0);
    EXPECT_TRUE(m_app->Frame()->isEnabled());
    EXPECT_EQ(m_app->Core().Session().IsLoggedIn(), 1) << "the box stays open";
}

// A page that cannot be read is saved without text, and the message that
// follows the save names it.
TEST_F(MakeSearchableTest, APageThatKeptNoTextIsNamedAfterTheSave) {
    ASSERT_NO_FATAL_FAILURE(OpenBoxWith("huge.pdf", m_samples.HugePdf("in.pdf")));
    ASSERT_TRUE(m_app->Core().Settings().SetLastSaveDir(m_saved.c_str()));
    std::string folder;
    std::string proposed;
    SaveWhenShown("huge.ocr.pdf", folder, proposed);
    m_app->OnCommand(kCmdMakeSearchable);
    // The message comes after the save, so waiting for it covers the file as well.
    ASSERT_TRUE(WaitFor([&] { return JobEnded() && !m_presenter.texts.empty(); }, 60000));
    EXPECT_EQ(proposed, "huge.ocr.pdf");
    EXPECT_TRUE(std::filesystem::exists(m_saved + "/huge.ocr.pdf"));
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_EQ(m_presenter.texts[0], FormatText(2266, "huge.pdf", "1"));
    EXPECT_EQ(m_presenter.styles[0], 0x30u) << "a warning";
}

// A language without trained data is named with its Debian package in a
// message box, and no job starts.
TEST_F(MakeSearchableTest, AMissingLanguageNamesItsPackage) {
    std::string userSettings;
    // The settings file is written before OpenBoxWith because the program is started in there.
    ASSERT_TRUE(GetUserSettingsPath(userSettings));
    std::filesystem::create_directories(std::filesystem::path(userSettings).parent_path());
    {
        // Appending keeps what the file already holds, and the block closes the stream so that the
        // text is on disk before the program reads it.
        std::ofstream settings(userSettings, std::ios::app);
        settings << "[OTHER]\nOther.Ocr.Languages=eng+zzz\n";
        ASSERT_TRUE(settings.good());
    }
    ASSERT_NO_FATAL_FAILURE(OpenBoxWith("scan.jpg", m_samples.Jpeg("in.jpg", "HARBOUR")));
    ASSERT_EQ(m_app->Core().Settings().GetOcrLanguages(), "eng+zzz");
    m_app->OnCommand(kCmdMakeSearchable);
    // Checked without waiting: the languages are tested inside the command itself, before any work
    // is given to the worker.
    ASSERT_EQ(m_presenter.texts.size(), 1u);
    EXPECT_NE(m_presenter.texts[0].find("tesseract-ocr-zzz"), std::string::npos)
        << m_presenter.texts[0];
    EXPECT_EQ(m_app->Core().Session().IsJobRunning(), 0);
    EXPECT_EQ(m_app->JobWindows().JobProgress(), nullptr);
    // The refusal comes before the job makes its private folder, so there is none to clear away.
    EXPECT_EQ(PrivateFolders(m_root / "tmp"), 0);
}
