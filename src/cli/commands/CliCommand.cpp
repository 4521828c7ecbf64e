/*
 * Answers through the parser object that Register stores; until then Parsed is false and Name is
 * empty instead of dereferencing null.
 */
#include "cli/commands/CliCommand.h"

#include <CLI/CLI.hpp>

bool ICliCommand::Parsed() const {
    return m_command != nullptr && m_command->parsed();
}

std::string ICliCommand::Name() const {
    return m_command != nullptr ? m_command->get_name() : std::string();
}

void ICliCommand::AddJsonFlag() {
    m_command->add_flag("--json", m_json,
                        "write for programs: JSON objects, one a line, and a summary at the end");
}
