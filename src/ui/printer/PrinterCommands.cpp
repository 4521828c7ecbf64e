#include "ui/printer/PrinterCommands.h"

#include <QDialog>

#include <cstring>
#include <string>
#include <vector>

#include "app/AppCore.h"
#include "app/AppEvents.h"
#include "app/AppShell.h"
#include "app/CommandIds.h"
#include "app/ViewModes.h"
#include "cache/LocalCache.h"
#include "ui/dialogs/NotifyGate.h"
#include "ui/printer/ConnectDlg.h"
#include "ui/printer/PrinterSetupDlg.h"
#include "util/CommandSink.h"
#include "util/MessageReport.h"
#include "util/OsVersion.h"

namespace {

constexpr uint32_t kEmptyBookCode = 250;
constexpr uint32_t kEmptyBookMessage = 2150;
constexpr uint32_t kLowResourcesCode = 116;
constexpr uint32_t kLowResourcesMessage = 2004;

} // namespace

CPrinterCommands::CPrinterCommands(CAppCore& core, IAppShell& shell,
                                   std::function<QWidget*()> owner)
    : m_core(core), m_shell(shell), m_owner(std::move(owner)) {}

QWidget* CPrinterCommands::Owner() const {
    return m_owner ? m_owner() : nullptr;
}

int CPrinterCommands::PrinterSetup() {
    CPrinterSetupDlg dialog(Owner());
    dialog.SetAddressBook(m_core.Settings().AddressBook());
    {
        CNotifyGate::CHold hold;
        if (dialog.exec() != QDialog::Accepted)
            return 0;
    }
    m_core.Settings().AddressBook().CopyFrom(dialog.AddressBook());
    // A book that cannot be saved stays in effect for this run.
    (void)m_core.Settings().SaveAddressBook();
    m_shell.SendEvent(kEventPrinterSetup, 0, 0);
    return 1;
}

int CPrinterCommands::Connect() {
    // The old connection ends before anything is asked, so an empty book or a cancelled dialog
    // leaves the program disconnected, with kEventConnecting sent and no kEventConnected after it.
    m_core.Disconnect(m_shell);
    m_shell.SendEvent(kEventConnecting, 0, 0);
    CAppSettings& settings = m_core.Settings();
    if (settings.AddressBook().GetCount() == 0) {
        ReportMessageId(kEmptyBookCode, kEmptyBookMessage, kStyleInformation);
        PostCommand(kCmdPrinterSetup);
        return 0;
    }
    CConnectDlg dialog(Owner());
    dialog.SetAddressBook(settings.AddressBook());
    dialog.SetSession(&m_core.Session());
    long width = -1;
    long height = -1;
    settings.GetConnectSize(width, height);
    dialog.SetBoxStageSize(width, height);
    dialog.SetFixedPasswords(settings.GetBoxListPassword(), settings.GetPublicPassword());
    {
        // The hold covers just the run of the dialog; it ends with this block, before settings
        // change and events go out.
        CNotifyGate::CHold hold;
        if (dialog.exec() != QDialog::Accepted)
            return 0;
    }
    dialog.GetBoxStageSize(width, height);
    settings.SetConnectSize(width, height);
    // Must come before AfterConnect, which reads the printer and box for the cache from the
    // settings.
    settings.Connection() = dialog.Connection();
    AfterConnect(dialog.ChosenIndex(), dialog.BoxNames());
    m_shell.SendEvent(kEventConnected, 0, 0);
    return 1;
}

void CPrinterCommands::AfterConnect(int chosenIndex, const std::vector<std::string>& boxes) {
    CAppSettings& settings = m_core.Settings();
    settings.AddressBook().Select(chosenIndex);
    // A book that cannot be saved stays in effect for this run.
    (void)settings.SaveAddressBook();
    CLocalCache& cache = m_core.Cache();
    const ConnectionRecord& connection = settings.Connection();
    cache.SetCurrent(connection.printer.name, connection.box);
    cache.PurgeBoxes(boxes);
    std::vector<std::string> printers;
    for (const PrinterEntry& entry : settings.AddressBook().Entries())
        printers.emplace_back(entry.name, strnlen(entry.name, sizeof entry.name));
    cache.PurgeDevices(printers);
    m_core.Session().SetCacheSettings(&cache);
    if (!HasEnoughResources() &&
        DisplayModeFrom(settings.GetDisplayMode()) == DisplayMode::kThumbnails) {
        ReportMessageId(kLowResourcesCode, kLowResourcesMessage, kStyleInformation);
        settings.SetDisplayMode(ToInt(DisplayMode::kIcons));
    }
}
