#include "cli/commands/CliCommand.h"

#include <CLI/CLI.hpp>

bool ICliCommand::Parsed() const {
    return m_command != nullptr && m_command->parsed();
}
