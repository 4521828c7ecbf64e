#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "BoxStore.h"
#include "Scenario.h"
#include "ServerConfig.h"
#include "util/UniqueFd.h"

// One control connection of the simulated printer, served on its own thread.
class CMfpConnection {
public:
    CMfpConnection(int controlFd, const ServerConfig& config);
    CMfpConnection(const CMfpConnection&) = delete;
    CMfpConnection& operator=(const CMfpConnection&) = delete;

    void Run();
    // From another thread: ends a blocked Run promptly.
    void Shutdown();
    bool Finished() const { return m_finished.load(); }

private:
    enum class Role { None, Admin, BoxList, Box };

    bool ReadCommand(std::string& line);
    bool Reply(const std::string& text);
    bool DripReply(const std::string& text);
    bool DripReplyLines(const std::string& text);
    // False when the server stops during the pause.
    bool Pause(double seconds);
    bool SendGreeting();
    void SendEndlessReply(const std::string& code);
    void SendEndlessData(int dataFd, bool listing);
    // A file whose first byte is changed by actions.vary, the rest as it is.
    bool SendVariedFile(int dataFd, int fileFd, int64_t size, const ScenarioActions& actions);
    // Runs one command by the command table; false when the connection ends.
    bool Dispatch(const std::string& verb, const std::string& argument,
                  const ScenarioActions& actions);

    // A handler of the command table: every command gets its argument and
    // the scenario's actions for it, whether it looks at them or not.
    using Handler = void (CMfpConnection::*)(const std::string& argument,
                                             const ScenarioActions& actions);
    // A verb with its handler and how Dispatch treats it.
    struct CommandRow;
    // The row of an upper-case verb; null for a verb the printer does not know.
    static const CommandRow* FindCommand(const std::string& verb);

    void OnQuit(const std::string& argument, const ScenarioActions& actions);
    void OnUser(const std::string& argument, const ScenarioActions& actions);
    void OnPass(const std::string& argument, const ScenarioActions& actions);
    void OnNoop(const std::string& argument, const ScenarioActions& actions);
    void OnSite(const std::string& argument, const ScenarioActions& actions);
    void OnType(const std::string& argument, const ScenarioActions& actions);
    void OnPasv(const std::string& argument, const ScenarioActions& actions);
    void OnList(const std::string& argument, const ScenarioActions& actions);
    void OnRetr(const std::string& argument, const ScenarioActions& actions);
    void OnStor(const std::string& argument, const ScenarioActions& actions);
    void OnMkbox(const std::string& argument, const ScenarioActions& actions);
    void OnCwd(const std::string& argument, const ScenarioActions& actions);
    void OnCdup(const std::string& argument, const ScenarioActions& actions);
    void OnDele(const std::string& argument, const ScenarioActions& actions);
    void OnRnfr(const std::string& argument, const ScenarioActions& actions);
    void OnRnto(const std::string& argument, const ScenarioActions& actions);
    void OnPwd(const std::string& argument, const ScenarioActions& actions);
    void OnSyst(const std::string& argument, const ScenarioActions& actions);
    void OnSize(const std::string& argument, const ScenarioActions& actions);
    void OnMdtm(const std::string& argument, const ScenarioActions& actions);
    void OnRest(const std::string& argument, const ScenarioActions& actions);

    // A file argument: "name" inside the current box or "/BOX/name".
    bool ResolveFile(const std::string& argument, std::string& box, std::string& name);
    // An existing file this login may change; otherwise replies (550 or
    // denied) and gives false.
    bool ResolveChangeableFile(const std::string& argument, std::string& box, std::string& name);
    bool MayUseBox(const std::string& box) const;
    bool MayChange() const { return m_role == Role::Admin || m_role == Role::Box; }
    CUniqueFd AcceptData();
    bool SendBytes(int fd, const char* data, std::size_t size);
    bool SendDataBlock(int dataFd, const std::string& body, const ScenarioActions& actions);
    bool SendDataFile(int dataFd, int fileFd, int64_t offset, int64_t size,
                      const ScenarioActions& actions);
    // The data part of LIST, RETR and STOR: accept the data connection (425
    // without one, after noData), the opening reply, the final reply first
    // where the scenario asks and finalMayLead allows, transfer(dataFd), then
    // the data connection closes. False when no data connection came.
    bool TransferData(const ScenarioActions& actions, bool finalMayLead,
                      const std::function<void(int dataFd)>& transfer,
                      const std::function<void()>& noData = {});
    void FinishTransfer(const ScenarioActions& actions, bool early);

    const ServerConfig& m_config;
    CBoxStore m_store;
    CUniqueFd m_control;
    std::mutex m_fdLock; // guards the descriptors Shutdown touches
    CUniqueFd m_pasv;
    int m_dataFd = -1; // the data connection while a transfer runs
    std::atomic<bool> m_stopping{false};
    std::mutex m_wakeLock; // with m_wake, ends a scenario pause on Shutdown
    std::condition_variable m_wake;
    // Seconds between the bytes (lines) of the replies to the current command.
    double m_dripSeconds = 0;
    double m_dripLineSeconds = 0;
    std::atomic<bool> m_finished{false};

    std::string m_inbox; // bytes received past the last command line
    std::string m_user;
    Role m_role = Role::None;
    std::string m_cwd; // "" root, else the box
    std::string m_renameFrom;
    std::string m_renameBox;
    int64_t m_restart = 0;
};
