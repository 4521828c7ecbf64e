#pragma once

class IJobView;
class INotifyTarget;

// What the start-up and shutdown of the application need from the windows
// of a front end. The GUI implements it with its main window and the PDF
// page library; the core never touches a window itself.
class IAppShell {
public:
    virtual ~IAppShell() = default;
    // The document template and the main window, shown at its saved
    // placement and painted. False ends the start-up.
    [[nodiscard]] virtual bool CreateMainWindow() = 0;
    // Starts the PDF page library; true when PDF pages can be shown.
    [[nodiscard]] virtual bool StartPdfLibrary() = 0;
    virtual void StopPdfLibrary() = 0;
    // Where the session's worker delivers its notifications and what its
    // handlers drive.
    virtual INotifyTarget* NotifyTarget() = 0;
    virtual IJobView* JobView() = 0;
    // Offers an application event to the application, the main window and
    // the document; 1 when the document's handler took it.
    [[nodiscard]] virtual int SendEvent(int code, int a, int b) = 0;
    // A wait cursor for the length of Disconnect.
    virtual void SetBusy(bool busy) = 0;
};
