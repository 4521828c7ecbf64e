#pragma once

#include <string>

namespace CLI {
class App;
}

// One subcommand of arkleto-cli: its options struct, how it declares them
// on the program's parser and, in the interfaces derived from this one, how
// it runs.
class ICliCommand {
public:
    virtual ~ICliCommand() = default;

    // Declares the subcommand and its options on app.
    virtual void Register(CLI::App& app) = 0;
    // True when the command line named this subcommand.
    [[nodiscard]] bool Parsed() const;
    // The name of the subcommand.
    [[nodiscard]] std::string Name() const;
    // True when --json was given (see CCliJson).
    [[nodiscard]] bool Json() const { return m_json; }

protected:
    // Declares --json on the subcommand; after Register has made it.
    void AddJsonFlag();

    // The subcommand Register declared.
    CLI::App* m_command = nullptr;
    bool m_json = false;
};
