// arkleto-cli: the command-line front end of Arkleto.
#include <string>

#include "cli/CommandLine.h"
#include "cli/StopSignals.h"
#include "util/VersionInfo.h"
#include "util/VersionReader.h"

ARK_VERSION_BLOCK(arkleto_cli_version_block, ARKLETO_VERSION, "Ark Toolkit command line");

namespace {

std::string OwnProductVersion() {
    // When the version resource cannot be read the text is "unknown", so the name handed to
    // CCommandLine is complete either way.
    std::string version;
    // The resource keeps its "1, 0, 0, 0"; a person reads "1.0.0".
    return GetOwnVersionString("ProductVersion", version) ? DottedVersion(version)
                                                          : std::string("unknown");
}

} // namespace

int main(int argc, char** argv) {
    CStopSignals::IgnoreBrokenPipe();
    CCommandLine commandLine("arkleto-cli " + OwnProductVersion());
    int exitCode = 0;
    // A false result ends the program with the code Parse put in exitCode; Run is reached only
    // after a command line that parsed.
    if (!commandLine.Parse(argc, argv, exitCode)) {
        return exitCode;
    }
    return commandLine.Run();
}
