// arkmfp: a printer simulator that speaks the printer's FTP dialect over a
// folder tree whose top-level folders are the document boxes.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include "MfpListener.h"
#include "PrinterSettings.h"
#include "Scenario.h"
#include "Transcript.h"
#include "cifra/CifraCodec.h"
#include "util/VersionInfo.h"
#include "util/VersionReader.h"

ARK_VERSION_BLOCK(arkmfp_version_block, ARKLETO_VERSION, "Ark Toolkit printer simulator");

namespace {

// The handler only stores into this flag. Printing and shutting down stay in ordinary code,
// because few library calls are allowed inside a signal handler.
std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

// Splits at the last colon, or after the closing bracket when the text starts with one. port is
// written only on success, but host may already be changed when the result is false. An empty
// host, as in ":2121", is passed on.
bool SplitListen(const std::string& text, std::string& host, int& port) {
    std::string portText;
    if (!text.empty() && text.front() == '[') { // [::1]:2121
        // The length test comes before the look at the next character: in "[::1]" the bracket is
        // at 4 and the size is 5, so there is no port and the text is refused.
        auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        // For "[::1]:2121" close is 4, so three characters from 1 give "::1" and the rest from 6
        // gives "2121".
        host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
    } else {
        auto colon = text.rfind(':');
        if (colon == std::string::npos)
            return false;
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
    }
    char* end = nullptr;
    long value = std::strtol(portText.c_str(), &end, 10);
    // Empty text needs its own test, since strtol would give 0 with nothing left over and pass as
    // port 0. *end catches trailing characters as in "21x".
    if (portText.empty() || *end || value < 0 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

// Compares the text without looking names up, so "localhost" gives false. The result decides only
// whether main prints its warning.
bool IsLoopback(const std::string& host) {
    return host.rfind("127.", 0) == 0 || host == "::1";
}

// Written whole then renamed, so a waiting reader never sees half a number.
bool WritePortFile(const std::string& path, int port) {
    // The temporary file sits in the same folder as the target, because rename cannot move a file
    // across file systems.
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << port << "\n";
        // The flush brings a write error out while it can still be returned; the destructor would
        // swallow it. The inner scope closes the file before the rename.
        if (!out.flush())
            return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char may hold.
std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// Whatever escapes the program (a full disk, no memory) ends it with a word
// and exit 1, never with an abort.
int main(int argc, char** argv) try {
    CLI::App app{"arkmfp: printer simulator speaking the printer's FTP dialect"};
    std::string version;
    app.set_version_flag("--version", "arkmfp " + (GetOwnVersionString("ProductVersion", version)
                                                       ? DottedVersion(version)
                                                       : "unknown"));
    std::string root, listen = "127.0.0.1:2121", portFile, scenarioPath, transcriptPath;
    // An option that is not given leaves its variable as set here. The ones that start empty mean
    // "not given", so passing an empty value has the same effect as leaving the option out.
    std::string iniPath = PrinterSettings::DefaultIniPath(), deviceType, key = cifra::BuildKey();
    std::string adminPassword = "admin", boxPassword = "box";
    std::string boxListPassword, publicPassword;
    std::vector<std::string> accounts;
    int maxSeconds = 0;
    app.add_option("--root", root, "folder whose top-level folders are the boxes")->required();
    app.add_option("--listen", listen, "address:port to bind (port 0: any free port)");
    app.add_option("--port-file", portFile, "file that receives the bound port");
    app.add_option("--scenario", scenarioPath, "scenario file (see README.md)");
    app.add_option("--transcript", transcriptPath, "file that receives every command line");
    app.add_option("--max-seconds", maxSeconds,
                   "end after this many seconds (0: run until signalled)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--ini", iniPath, "program settings file to read [MFP] from");
    app.add_option("--device-type", deviceType, "device-type name answered to SITE SYSNAME");
    app.add_option("--key", key, "password encoder key (default: the build's)");
    app.add_option("--admin-password", adminPassword, "password of ADMIN");
    app.add_option("--boxlist-password", boxListPassword, "password of BOXLIST");
    app.add_option("--public-password", publicPassword, "password of PUBLIC");
    app.add_option("--box-password", boxPassword, "password of every other box");
    app.add_option("--account", accounts, "NAME=PASSWORD for one account (repeatable)");
    // Returns from main on a parse error, and also after --help or --version, so nothing below
    // runs then.
    CLI11_PARSE(app, argc, argv);

    struct stat st {};
    // From here through the account loop, unusable input ends with exit code 2; failing to listen
    // or to write the port file gives 1.
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::cerr << "arkmfp: root folder not found: " << root << "\n";
        return 2;
    }
    std::string host;
    int port = 0;
    if (!SplitListen(listen, host, port)) {
        std::cerr << "arkmfp: --listen wants ADDRESS:PORT, got " << listen << "\n";
        return 2;
    }

    PrinterSettings settings;
    settings.Load(iniPath);
    CScenario scenario;
    if (!scenarioPath.empty()) {
        std::string error;
        if (!scenario.Load(scenarioPath, error)) {
            std::cerr << "arkmfp: " << error << "\n";
            return 2;
        }
    }
    CTranscript transcript;
    if (!transcriptPath.empty() && !transcript.Open(transcriptPath)) {
        std::cerr << "arkmfp: cannot write transcript " << transcriptPath << "\n";
        return 2;
    }

    ServerConfig config;
    config.root = root;
    config.deviceType = deviceType.empty() ? settings.deviceType : deviceType;
    config.key = key;
    // A box password in the scenario wins over --box-password.
    config.boxPassword = scenario.BoxPassword() ? *scenario.BoxPassword() : boxPassword;
    config.accounts["ADMIN"] = adminPassword;
    config.accounts["BOXLIST"] =
        boxListPassword.empty() ? settings.boxListPassword : boxListPassword;
    config.accounts["PUBLIC"] = publicPassword.empty() ? settings.publicPassword : publicPassword;
    // Later entries replace earlier ones: the three fixed accounts, then --account, then the
    // scenario. So "admin=x" becomes ADMIN and overrides --admin-password. The split is at the
    // first '=', so "SCAN=a=b" gives the password "a=b"; an empty password is accepted, an empty
    // name is not.
    for (const std::string& account : accounts) {
        auto eq = account.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::cerr << "arkmfp: --account wants NAME=PASSWORD\n";
            return 2;
        }
        config.accounts[Upper(account.substr(0, eq))] = account.substr(eq + 1);
    }
    for (const auto& [name, password] : scenario.Accounts())
        config.accounts[name] = password;
    // config holds bare pointers to locals of main. They are declared before the listener and
    // therefore destroyed after it; keep that order.
    config.scenario = &scenario;
    // Null stands for no transcript, so users of the pointer must test it.
    config.transcript = transcriptPath.empty() ? nullptr : &transcript;

    // Writing to a connection the client has closed would otherwise end the whole process; with
    // the signal ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);

    CMfpListener listener(config);
    std::string error;
    if (!listener.Listen(host, port, error)) {
        std::cerr << "arkmfp: " << error << "\n";
        return 1;
    }
    if (!IsLoopback(host))
        std::cerr << "arkmfp: warning: listening beyond this machine on " << host << "\n";
    // Written only once Listen has succeeded, and with the listener's own port, since a requested
    // port 0 is not the number a client can connect to.
    if (!portFile.empty() && !WritePortFile(portFile, listener.Port())) {
        std::cerr << "arkmfp: cannot write port file " << portFile << "\n";
        return 1;
    }
    // endl flushes, so a program reading this through a pipe gets the line before Serve starts.
    std::cout << "arkmfp: listening on " << host << ":" << listener.Port() << " (device "
              << config.deviceType << ", root " << root << ")" << std::endl;
    listener.Serve(g_stop, maxSeconds);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "arkmfp: %s\n", e.what());
    return 1;
} catch (...) {
    std::fprintf(stderr, "arkmfp: failed\n");
    return 1;
}
