// Shows each dialog on the display it is given and saves a screenshot of
// it: dialog_shots OUTPUT_FOLDER [RESOURCE_LIBRARY]. The dialogs are filled with sample data;
// nothing talks to a printer.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "backup/gui/BackupDialog.h"
#include "backup/gui/LogViewer.h"
#include "backup/gui/RestoreDialog.h"
#include "config/PrinterAddressBook.h"
#include "filelist/gui/RenameDlg.h"
#include "ui/controls/FolderBrowseDlg.h"
#include "ui/printer/ConnectDlg.h"
#include "ui/printer/PrinterSetupDlg.h"
#include "util/ResourceLibrary.h"

namespace {

// Makes the same three printers for each dialog that needs a book. An entry that MakeEntry turns
// down is left out.
CPrinterAddressBook SampleBook() {
    CPrinterAddressBook book;
    const char* const entries[][2] = {
        {"Office", "192.168.10.21"}, {"Lab", "printer-lab.local:2121"}, {"Archive", "10.0.0.7"}};
    for (const auto& entry : entries) {
        PrinterEntry printer;
        if (MakeEntry(printer, entry[0], entry[1]))
            // The names differ.
            (void)book.Add(printer);
    }
    book.Select(1);
    return book;
}

// Runs the event loop for at least the given time. Only the 10 ms sleeps are counted, so
// Settle(600) makes 60 rounds, and the event handling comes on top.
void Settle(int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}

// Shows the window at the top left of the screen and saves what the
// display shows of it.
bool Shoot(QWidget& window, const std::string& file) {
    window.move(0, 0);
    window.show();
    window.raise();
    window.activateWindow();
    // Showing a window only asks the display for it. The events must run until it is mapped and
    // painted, or the picture would catch an unfinished window.
    Settle(600);
    QScreen* screen = window.screen();
    if (screen == nullptr)
        return false;
    // This reads the pixels from the screen rather than rendering the widget, so the window must
    // still be visible and on top; it is hidden only afterwards.
    const QPixmap shot = screen->grabWindow(window.winId());
    window.hide();
    return !shot.isNull() && shot.save(QString::fromStdString(file), "PNG");
}

} // namespace

// Takes the pictures one by one and goes on after a failure. The exit code is 2 for a missing
// argument, 1 when at least one picture failed and 0 otherwise.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: dialog_shots OUTPUT_FOLDER [RESOURCE_LIBRARY]\n");
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/";
    CResourceLibrary texts;
    const std::string library =
        argc > 2 ? std::string(argv[2]) : std::string(ARK_PROGRAM_DIR) + "/libarkres.so";
    // A library that does not load does not stop the run; the dialogs are then shown without it
    // being set.
    if (texts.Load(library))
        SetActiveResourceLibrary(&texts);
    int failed = 0;
    // Names the picture file after the dialog and counts a failure instead of ending the program.
    const auto shoot = [&](QWidget& window, const char* name) {
        if (!Shoot(window, out + name + ".png")) {
            std::fprintf(stderr, "dialog_shots: no picture of %s\n", name);
            ++failed;
        }
    };
    {
        // Each dialog lives in its own block, so it is destroyed before the next one comes up.
        CPrinterSetupDlg dialog;
        dialog.SetAddressBook(SampleBook());
        dialog.InitDialog();
        shoot(dialog, "printer_setup");
    }
    {
        CConnectDlg dialog;
        dialog.SetAddressBook(SampleBook());
        dialog.InitDialog();
        shoot(dialog, "connect");
    }
    {
        CBackupDialog dialog;
        dialog.SetPrinters(SampleBook());
        dialog.SetInitialFolder("/home/alice/Backups");
        dialog.InitDialog();
        shoot(dialog, "backup");
    }
    {
        CRestoreDialog dialog;
        dialog.SetPrinters(SampleBook());
        dialog.SetInitialFolder("/home/alice/Backups/Office_20240105_1030_01");
        dialog.InitDialog();
        shoot(dialog, "restore");
    }
    {
        // The viewer loads its lines from a file, so a sample log is written into the output
        // folder first. Binary mode keeps the line ends exactly as written.
        const std::string log = out + "sample.log";
        std::ofstream file(log, std::ios::binary);
        file << "# sample\r\n";
        const char* const lines[] = {
            "000001, 2024/01/05, 10:30:01, [001]  Starting backup process.",
            "000002, 2024/01/05, 10:30:01, [401]  Acquiring User-Box list.",
            "000003, 2024/01/05, 10:30:02, [005]  1:SCAN01",
            "000004, 2024/01/05, 10:30:02, [005]  Backing up 2 files.",
            "000005, 2024/01/05, 10:30:03, [002]  Backup processing completed successfully.",
        };
        for (const char* line : lines)
            file << line << "\r\n";
        // Closing flushes the stream; the viewer opens the file by name and could otherwise find
        // it incomplete.
        file.close();
        CLogViewer viewer;
        if (viewer.Create(LoadText(2362).c_str(), nullptr) == 1 && viewer.LoadLog(log.c_str()) == 1)
            shoot(viewer, "log_viewer");
        else
            ++failed;
        // Removed whether or not the picture worked, so the sample does not stay among the
        // pictures.
        std::remove(log.c_str());
    }
    {
        CFolderBrowseDlg dialog("/usr/share", LoadText(2365), nullptr);
        shoot(dialog, "folder_browse");
    }
    {
        CRenameDlg dialog("Scan 2024-01-05 0001.pdf");
        shoot(dialog, "rename");
    }
    // The active library is a pointer to the local object above, so it is cleared before that
    // object goes out of scope.
    SetActiveResourceLibrary(nullptr);
    return failed == 0 ? 0 : 1;
}
