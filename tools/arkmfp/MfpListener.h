#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "MfpConnection.h"
#include "ServerConfig.h"
#include "util/UniqueFd.h"

// The listening side of the simulator: accepts control connections and
// serves each on a thread of its own until Stop.
class CMfpListener {
public:
    explicit CMfpListener(const ServerConfig& config) : m_config(config) {}
    ~CMfpListener();

    // host: an IPv4 or IPv6 address; port 0 picks a free one.
    bool Listen(const std::string& host, int port, std::string& error);
    int Port() const { return m_port; }
    // Serves until the stop flag is set or the deadline (seconds, 0 none) passes.
    void Serve(const std::atomic<bool>& stop, int maxSeconds);

private:
    struct Worker {
        std::unique_ptr<CMfpConnection> connection;
        std::thread thread;
    };
    void ReapFinished();
    void StopAll();

    const ServerConfig& m_config;
    CUniqueFd m_listener;
    int m_port = 0;
    std::list<Worker> m_workers;
};
