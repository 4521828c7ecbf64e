#include "filelist/gui/FileOpsUiQt.h"

#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QStyle>

#include "filelist/gui/FileDialogEx.h"
#include "filelist/gui/RenameDlg.h"
#include "ui/controls/FolderBrowseDlg.h"
#include "ui/dialogs/NotifyGate.h"
#include "ui/resource/ResourceQt.h"
#include "util/ResourceLibrary.h"

namespace {

constexpr uint32_t kReadOnlyText = 2602;
constexpr uint32_t kCopyFolderTitle = 2234;
// An exit code that means nothing special to the caller.
constexpr int kOpenerKilled = 1;

// An opener process that can be let go while it still runs: the opener
// may be the opened program itself, and ending it would close what the
// person asked to see.
class COpenerProcess : public QProcess {
public:
    ~COpenerProcess() override {
        if (state() != QProcess::NotRunning)
            setProcessState(QProcess::NotRunning);
    }
};

} // namespace

int CFileOpsUiQt::AskNewName(const std::string& name, std::string& newName) {
    CNotifyGate::CHold hold;
    CRenameDlg dialog(name, m_window);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    newName = dialog.NewName();
    return 1;
}

int CFileOpsUiQt::AskSavePath(const SaveDialogRequest& request, std::string& path) {
    CNotifyGate::CHold hold;
    CFileDialogEx dialog(request.folder, request.proposedName, request.filter, m_window);
    dialog.SetReadOnlyCheck(true, LoadText(kReadOnlyText));
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    path = dialog.ChosenPath();
    return path.empty() ? 0 : 1;
}

int CFileOpsUiQt::AskFolder(const std::string& start, std::string& folder) {
    CNotifyGate::CHold hold;
    return CFolderBrowseDlg::Browse(folder, start, LoadText(kCopyFolderTitle), m_window) ? 1 : 0;
}

int CFileOpsUiQt::StartDetached(const std::vector<std::string>& argv,
                                const std::vector<std::string>& environment) {
    if (argv.empty() || argv[0].empty())
        return 0;
    QProcess process;
    process.setProgram(CResourceQt::FromUtf8(argv[0]));
    QStringList arguments;
    for (std::size_t i = 1; i < argv.size(); ++i)
        arguments.append(CResourceQt::FromUtf8(argv[i]));
    process.setArguments(arguments);
    // The entries given replace the program's own of the same name.
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const std::string& entry : environment) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        variables.insert(CResourceQt::FromUtf8(entry.substr(0, equals)),
                         CResourceQt::FromUtf8(entry.substr(equals + 1)));
    }
    process.setProcessEnvironment(variables);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached() ? 1 : 0;
}

int CFileOpsUiQt::RunOpener(const std::string& path) {
    COpenerProcess process;
    process.setProgram(CResourceQt::FromUtf8(m_opener));
    process.setArguments({CResourceQt::FromUtf8(path)});
    // No pipes: an opener left running must not write into a closed one.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(kOpenerWaitMs))
        return kOpenerMissing;
    const int left = std::max(0, kOpenerWaitMs - static_cast<int>(clock.elapsed()));
    if (!process.waitForFinished(left))
        return process.state() == QProcess::NotRunning ? kOpenerMissing : kOpenerRunning;
    // A killed opener failed; its signal number is no exit code.
    if (process.exitStatus() != QProcess::NormalExit)
        return kOpenerKilled;
    return process.exitCode();
}

ScreenArea CFileOpsUiQt::Screen() {
    QScreen* screen = m_window != nullptr ? m_window->screen() : nullptr;
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return ScreenArea{};
    const QRect area = screen->availableGeometry();
    return ScreenArea{area.x(), area.y(), area.width(), area.height()};
}

int CFileOpsUiQt::CaptionHeight() {
    const QStyle* style = m_window != nullptr ? m_window->style() : QApplication::style();
    return style != nullptr ? style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, m_window) : 0;
}
