#pragma once

#include <functional>
#include <string>
#include <vector>

class CAppCore;
class IAppShell;
class QWidget;

// The printer setup (32840) and connect (32771) commands of the program.
//
//   PrinterSetup: the setup dialog on a copy of the address book; after OK
//   the book is taken over, section "MFP" saved and event 1001 sent.
//   Connect: disconnect, event 1201; with an empty book message 250 and
//   command 32840 posted instead; otherwise the connect dialog, which logs
//   in. After OK the printer becomes the last connected one, the cache
//   forgets boxes the printer no longer has and printers no longer in the
//   book, the session gets the cache settings, and event 1202 is sent.
class CPrinterCommands {
public:
    // owner: the main window (may give null).
    CPrinterCommands(CAppCore& core, IAppShell& shell, std::function<QWidget*()> owner);

    // 1 when the dialog closed with OK.
    [[nodiscard]] int PrinterSetup();
    // 1 when a box was opened.
    [[nodiscard]] int Connect();

private:
    QWidget* Owner() const;
    void AfterConnect(int chosenIndex, const std::vector<std::string>& boxes);

    CAppCore& m_core;
    IAppShell& m_shell;
    std::function<QWidget*()> m_owner;
};
