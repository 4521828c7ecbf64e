/*
 * Lists the box names of a printer, as plain lines or JSON objects. Run logs in with a fixed user
 * and the box-list password from the settings, fetches the names, prints them and logs out. An
 * incomplete listing still prints what arrived but ends with kExitWarnings.
 */
#include "cli/commands/BoxesCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <vector>

#include "cli/CliApp.h"
#include "cli/CliJson.h"
#include "cli/CliOutput.h"
#include "util/BoxLogin.h"
#include "util/MessageReport.h"
#include "util/WipedLogin.h"

namespace {

constexpr const char* kBoxListUser = "BOXLIST";

} // namespace

void CBoxesCommand::Register(CLI::App& app) {
    m_command = app.add_subcommand("boxes", "list the boxes of a printer");
    m_command->add_option("ADDRESS", m_options.address, "host or host:port")->required();
    AddJsonFlag();
}

int CBoxesCommand::Run(CCliApp& context) {
    PrinterEntry printer;
    if (!context.MakePrinter(m_options.address, CCliApp::kInteractivePrinterName, printer)) {
        return kExitUsage;
    }
    CFtpSession& session = context.Session();
    CWipedLogin login;
    // If the login cannot be built, the || skips the connection attempt, and both failures share
    // one message path. No logout follows, as no login succeeded.
    if (!MakeBoxLogin(login.Get(), kBoxListUser, context.Settings().GetBoxListPassword().c_str()) ||
        session.Login(printer, login.Get()) != 1) {
        ShowMessage();
        return kExitFailure;
    }
    int count = 0;
    std::vector<std::string> names;
    if (session.GetBoxList(count, names) != 1) {
        ShowMessage();
        session.Logout();
        return kExitFailure;
    }
    for (const std::string& name : names) {
        if (CCliJson::On()) {
            CCliJson::Line({{"type", "box"}, {"name", name}});
        } else {
            std::printf("%s\n", OutputName(name.c_str()).c_str());
        }
    }
    CCliJson::Summary()["boxes"] = names.size();
    // The gaps belong to the session's last listing, so they are read before the logout.
    const bool gaps = WarnListingGaps(session.LastListingGaps(), "the box list");
    session.Logout();
    return gaps ? kExitWarnings : kExitOk;
}
