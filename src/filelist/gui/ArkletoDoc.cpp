#include "filelist/gui/ArkletoDoc.h"

#include <cstring>

#include "app/AppEvents.h"
#include "backup/JobLaunch.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/FoliantPdfPages.h"
#include "session/FtpSession.h"
#include "ui/frame/DocumentHost.h"
#include "util/ResourceLibrary.h"

namespace {

// The user name under which the Connect dialog reads the list of boxes.
constexpr const char* kBoxListUser = "BOXLIST";
constexpr uint32_t kNotAnsweringText = 2218;

// Copies a fixed-size array that may lack a terminating zero.
std::string Field(const char* text, std::size_t size) {
    return std::string(text, strnlen(text, size));
}

} // namespace

CArkletoDoc::CArkletoDoc(IDocumentHost& host) : m_host(host), m_model(host) {
    // The calls keep no state of their own: one object serves every document.
    static CFoliantPdfPages pdfPages;
    m_model.SetPdfPages(&pdfPages);
    m_model.Operations().SetOpsUi(&m_opsUi);
}

CArkletoDoc::~CArkletoDoc() = default;

int CArkletoDoc::OnEvent(int event, int a, int b) {
    bool toViews = true;
    // toViews is the model's veto: when it clears the flag its own result counts, otherwise the
    // view's answer replaces it.
    const int result = m_model.OnEvent(event, a, b, toViews);
    if (!toViews)
        return result;
    return m_view != nullptr ? m_view->OnEvent(event, a, b) : 0;
}

std::string CArkletoDoc::Title() const {
    CFtpSession& session = m_host.Session();
    // The Connect dialog's look at the boxes is no connection yet.
    if (session.IsLoggedIn() != 1 || session.LoggedInBox() == kBoxListUser)
        return std::string();
    // The session's own printer: a backup or restore logs in to another
    // printer than the one last connected.
    const PrinterEntry& printer = session.LoggedInPrinter();
    std::string title = Field(printer.name, sizeof printer.name) + " [" +
                        Field(printer.address, sizeof printer.address) + "]";
    // A job's administrator log-in is at the printer, not in a box.
    const std::string& box = session.LoggedInBox();
    if (!box.empty() && box != kAdminUser)
        title = box + " \u2013 " + title;
    if (m_model.LastListRead() == CFileListModel::ListRead::kGone)
        title += " (" + LoadText(kNotAnsweringText) + ")";
    return title;
}

int CArkletoDoc::SelectedCount() const {
    return m_model.SelectedCount();
}

bool CArkletoDoc::SelectedNameAndType(std::string& name, FileType& type) const {
    return m_model.SelectedNameAndType(name, type);
}

QWidget* CArkletoDoc::CreateView(QWidget* parent) {
    m_view = new CFileListView(m_model, m_host, parent);
    // Dialogs need a top-level window; without a parent the view itself serves as one.
    m_opsUi.SetMainWindow(parent != nullptr ? parent->window() : m_view.data());
    return m_view;
}

void CArkletoDoc::Close() {
    // The view drops its items while the model is still attached; only then is the model detached.
    if (m_view != nullptr)
        m_view->OnEvent(kEventClearItems, 0, 0);
    m_model.Detach();
}
