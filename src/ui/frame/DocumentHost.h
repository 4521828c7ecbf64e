#pragma once

#include "filelist/FileListHost.h"

// What the application gives its document and views beyond what the file
// list model needs: the PDF page library's going away and the command
// states.
class IDocumentHost : public IFileListHost {
public:
    // The PDF page library goes away: event 1051 with a, then with a = 1
    // the library is shut down; PDF pages are not shown from then on.
    virtual void PdfLibraryGoingAway(int a) = 0;
    // The selection or another input of the command states changed.
    virtual void UpdateCommandStates() = 0;
};
