#pragma once

#include <QPointer>

#include <vector>

#include "ui/frame/FrameDocument.h"

class IDocumentHost;
class QListView;
class QStringListModel;

// The document of the frame until the file list joins: it answers the
// session-end and suspend queries (event 1050) through the session, keeps
// the viewer's environment block from start-up, names the connected
// printer in the title and shows the open box as a plain list of its file
// names. The events that need the file list of a box get a message saying
// that it is missing.
class CSessionDocument : public IFrameDocument {
public:
    explicit CSessionDocument(IDocumentHost& host);

    int OnEvent(int event, int a, int b) override;
    std::string Title() const override;
    bool SelectedNameAndType(std::string& name, FileType& type) const override;
    QWidget* CreateView(QWidget* parent) override;
    void Close() override;

    const std::vector<char>& ViewerEnvironment() const { return m_environment; }
    // The names the view shows.
    QStringList FileNames() const;

private:
    void ListBox();
    void ClearList();

    IDocumentHost& m_host;
    QPointer<QListView> m_view;
    QPointer<QStringListModel> m_names;
    std::vector<char> m_environment;
};
