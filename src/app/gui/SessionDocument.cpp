/*
 * Answers the frame's events by number and keeps a string list model in step with the session.
 * Connected and refresh events fill the model through ListBox; connecting and disconnected events,
 * a failed listing and Close empty it. CreateView makes the model, so before it has run the list
 * methods do nothing and FileNames is empty. View and model are held by QPointer, which turns null
 * when Qt deletes them, hence the null tests on m_names.
 */
#include "app/gui/SessionDocument.h"

#include <QListView>
#include <QStringListModel>

#include <cstring>

#include "app/AppEvents.h"
#include "session/FtpSession.h"
#include "ui/frame/DocumentHost.h"
#include "util/MessageReport.h"

namespace {

constexpr uint32_t kNoFileListMessage = 6104;

// The length is bounded by the field size, so an array filled to its last byte without a NUL is
// not read past its end.
std::string Field(const char* text, std::size_t size) {
    return std::string(text, strnlen(text, size));
}

} // namespace

CSessionDocument::CSessionDocument(IDocumentHost& host) : m_host(host) {}

int CSessionDocument::OnEvent(int event, int a, int) {
    switch (event) {
    case kEventStartup:
        // Any result other than 1 is reduced to 0, so the caller sees just the two values.
        return m_host.BuildViewerEnvironment(m_environment) == 1 ? 1 : 0;
    case kEventQueryStop:
        return m_host.Session().QueryStopJob(a);
    case kEventConnected:
    case kEventRefresh:
        // ListBox deals with a failed listing itself, so the event counts as handled either way.
        ListBox();
        return 1;
    case kEventConnecting:
    case kEventDisconnected:
        ClearList();
        return 1;
    case kEventView:
    case kEventOpen:
        // The command shows the pending message when the event fails.
        SetMessageId(0, kNoFileListMessage, kStyleInformation);
        return 0;
    case kEventRename:
    case kEventDelete:
    case kEventConvert:
        // Unlike view and open, which leave a message pending and return 0, these events report it
        // here and return 1.
        ReportMessageId(0, kNoFileListMessage, kStyleInformation);
        return 1;
    default:
        return 0; // no view takes the event yet
    }
}

std::string CSessionDocument::Title() const {
    if (m_host.Session().IsLoggedIn() != 1)
        return std::string();
    // The session's own printer: a backup or restore logs in to another
    // printer than the last one connected.
    const PrinterEntry& printer = m_host.Session().LoggedInPrinter();
    return Field(printer.name, sizeof printer.name) + " : " +
           Field(printer.address, sizeof printer.address);
}

bool CSessionDocument::SelectedNameAndType(std::string& name, FileType& type) const {
    // The outputs are reset even though the result is false, so a caller never sees values from an
    // earlier call.
    name.clear();
    type = FileType::kOther;
    return false;
}

QWidget* CSessionDocument::CreateView(QWidget* parent) {
    auto* view = new QListView(parent);
    view->setObjectName(QStringLiteral("FileListView"));
    view->setViewMode(QListView::ListMode);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model is a child of the view, so deleting the view deletes it too and m_names becomes
    // null.
    m_names = new QStringListModel(view);
    view->setModel(m_names);
    m_view = view;
    return view;
}

QStringList CSessionDocument::FileNames() const {
    return m_names != nullptr ? m_names->stringList() : QStringList();
}

void CSessionDocument::ListBox() {
    if (m_names == nullptr || m_host.Session().IsLoggedIn() != 1)
        return;
    int count = 0;
    std::vector<BoxFileEntry> entries;
    if (m_host.Session().GetFileList(count, entries) != 1) {
        // The old names go first, so the view does not show an outdated list while the message is
        // up.
        ClearList();
        ShowMessage();
        return;
    }
    QStringList names;
    names.reserve(static_cast<int>(entries.size()));
    for (const BoxFileEntry& entry : entries)
        names.append(QString::fromUtf8(entry.name,
                                       static_cast<int>(strnlen(entry.name, sizeof entry.name))));
    m_names->setStringList(names);
}

void CSessionDocument::ClearList() {
    if (m_names != nullptr)
        m_names->setStringList({});
}

void CSessionDocument::Close() {
    ClearList();
    m_environment.clear();
}
