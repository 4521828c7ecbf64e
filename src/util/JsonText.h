#pragma once

#include <nlohmann/json.hpp>
#include <string>

// JSON as arkleto-cli writes it for programs: the values are built with
// nlohmann::ordered_json (fields keep the order they were set in) and each
// object is written on one line. Strings are written by our own rule, which
// stays valid JSON whatever bytes a printer sent: control characters and
// DEL as \u00XX, bytes that are not UTF-8 as \ufffd, UTF-8 kept as it is.

// A JSON string literal of text.
std::string JsonStringLiteral(const std::string& text);
// The value on one line, without a line end.
std::string JsonLineText(const nlohmann::ordered_json& value);
