#pragma once

#include <QPointer>

#include "filelist/FileListModel.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/FileOpsUiQt.h"
#include "ui/frame/FrameDocument.h"

class IDocumentHost;

// The frame's document: owns the file list model, routes the application's
// events to it and then to the view, names the connected printer in the
// title and tells the application about the selected file.
class CArkletoDoc : public IFrameDocument {
public:
    explicit CArkletoDoc(IDocumentHost& host);
    ~CArkletoDoc() override;

    // The model's part first; the events it passes on go to the view,
    // whose result counts (0 without a view).
    int OnEvent(int event, int a, int b) override;
    // "BOX – name [address]" of the box and printer the session is logged
    // in to ("name [address]" for a job's log-in at the printer), marked
    // when the printer stopped answering; "" while not logged in.
    std::string Title() const override;
    bool SelectedNameAndType(std::string& name, FileType& type) const override;
    int SelectedCount() const override;
    QWidget* CreateView(QWidget* parent) override;
    // Detaches the model from the session.
    void Close() override;

    CFileListModel& Model() { return m_model; }
    CFileOpsUiQt& OpsUi() { return m_opsUi; }
    CFileListView* View() const { return m_view; }

private:
    IDocumentHost& m_host;
    // Before the model, which keeps a pointer to it.
    CFileOpsUiQt m_opsUi;
    CFileListModel m_model;
    QPointer<CFileListView> m_view;
};
