#include "cli/commands/BackupAllCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/CliApp.h"
#include "cli/CliOutput.h"
#include "cli/FleetShard.h"
#include "config/SettingsPaths.h"
#include "util/FileSystem.h"
#include "util/Paths.h"
#include "util/WipedLogin.h"

namespace {

// A book file for backup-all may list far more printers than a person's book.
constexpr int kMaxFleetPrinters = 10000;

} // namespace

void CBackupAllCommand::Register(CLI::App& app) {
    FleetOptions& fleet = m_options.fleet;
    m_command = app.add_subcommand(
        "backup-all", "back up every printer of the address book, each into its own set");
    m_command->add_option("--to", fleet.baseFolder, "base folder of the new sets")->required();
    m_command->add_option("--book", m_options.bookFile, "address book file (default: your own)");
    m_command->add_option("--jobs", fleet.jobs, "printers backed up at once (default 2)")
        ->check(CLI::Range(1, 64));
    m_command
        ->add_option("--keep", fleet.keep,
                     "finished sets (warnings or not) kept per printer (default: all)")
        ->check(CLI::Range(1, 100000));
    m_command->add_option("--log-dir", fleet.logFolder,
                          "folder of the job logs, one NAME.log per printer");
    m_command->add_option("--password-dir", fleet.passwordDir,
                          "folder of password files named after the printers (mode 0600)");
    m_command->add_flag("--incremental", fleet.incremental,
                        "link each printer's unchanged files from its newest complete set");
    m_command->add_flag("--full", fleet.full, "download every file, even with --incremental");
    m_command
        ->add_option("--verify-linked", fleet.verifyLinked,
                     "with --incremental: download N random linked files of each printer "
                     "again and compare them")
        ->check(CLI::Range(0, 1000000));
    m_command->add_option("--shard", fleet.shard,
                          "K/N: only the printers whose name hashes to shard K of N (auto/N: K "
                          "from JOB_COMPLETION_INDEX)");
}

int CBackupAllCommand::Run(CCliApp& context) {
    const CliOptions& shared = context.Options();
    std::vector<PrinterEntry> printers;
    if (!ReadBook(context, printers) || !KeepShard(shared.quiet, printers)) {
        return kExitUsage;
    }
    FleetOptions fleet = m_options.fleet;
    if (!CheckFolders(fleet)) {
        return kExitUsage;
    }
    CWipedLogin admin;
    if (fleet.passwordDir.empty() && !context.ReadAdminLogin(admin)) {
        return kExitUsage;
    }
    fleet.quiet = shared.quiet;
    fleet.pauseMs = shared.pauseMs;
    fleet.timeout = shared.timeout;
    CFleetBackup runner(fleet, &CCliApp::Interrupted());
    const int code = runner.Run(printers, admin.Get().password);
    runner.PrintSummary(stdout);
    return code;
}

bool CBackupAllCommand::ReadBook(CCliApp& context, std::vector<PrinterEntry>& printers) const {
    CPrinterAddressBook book;
    const std::string& bookFile = m_options.bookFile;
    if (!bookFile.empty()) {
        if (!IsFile(bookFile) || !book.Load(bookFile, "MFP", kMaxFleetPrinters)) {
            Complain("cannot read the address book " + bookFile);
            return false;
        }
    } else {
        book.CopyFrom(context.Settings().AddressBook());
    }
    if (book.GetCount() == 0) {
        Complain("the address book holds no printer");
        return false;
    }
    printers = book.Entries();
    return true;
}

bool CBackupAllCommand::KeepShard(bool quiet, std::vector<PrinterEntry>& printers) const {
    if (m_options.fleet.shard.empty()) {
        return true;
    }
    CFleetShard shard;
    std::string why;
    if (!shard.Parse(m_options.fleet.shard, std::getenv(CFleetShard::kIndexEntry), why)) {
        Complain(why);
        return false;
    }
    const std::size_t all = printers.size();
    std::erase_if(printers, [&shard](const PrinterEntry& printer) {
        return !shard.Holds(std::string(printer.name, strnlen(printer.name, sizeof printer.name)));
    });
    if (!quiet) {
        std::fprintf(stderr, "shard %u/%u: %zu of %zu printers\n", shard.Index(), shard.Count(),
                     printers.size(), all);
    }
    return true;
}

bool CBackupAllCommand::CheckFolders(FleetOptions& fleet) {
    std::string base;
    if (!MakeAbsoluteFolder(fleet.baseFolder, base) || !IsFolder(base)) {
        Complain("not a folder: " + fleet.baseFolder);
        return false;
    }
    fleet.baseFolder = base;
    if (fleet.logFolder.empty()) {
        fleet.logFolder = GetJobLogFolder() + "backup-all";
    } else if (!MakeAbsoluteFolder(fleet.logFolder, fleet.logFolder)) {
        Complain("not a usable folder: " + fleet.logFolder);
        return false;
    }
    if (!fleet.passwordDir.empty() && !IsFolder(fleet.passwordDir)) {
        Complain("not a folder: " + fleet.passwordDir);
        return false;
    }
    return true;
}
