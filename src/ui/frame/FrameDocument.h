#pragma once

#include <string>

#include "app/ViewModes.h"

class QWidget;

// The document of the single-document frame, as the application and the
// main frame see it: it takes the application's events, names the frame's
// document title and the selected file, and makes the view that fills the
// frame. The file list's document implements it.
class IFrameDocument {
public:
    virtual ~IFrameDocument() = default;
    // The event broadcast of the application (the document's part of
    // SendEvent); 1 when the document handled the event.
    virtual int OnEvent(int event, int a, int b) = 0;
    // The document title shown in brackets after the frame title; "" shows
    // the frame title alone.
    virtual std::string Title() const = 0;
    // The selected file's name and type; false without a selection.
    virtual bool SelectedNameAndType(std::string& name, FileType& type) const = 0;
    // How many files are selected.
    virtual int SelectedCount() const {
        std::string name;
        FileType type = FileType::kOther;
        return SelectedNameAndType(name, type) ? 1 : 0;
    }
    // The view in the frame's client area, made once, owned by parent.
    virtual QWidget* CreateView(QWidget* parent) = 0;
    // The document closes with the frame.
    virtual void Close() = 0;
};
