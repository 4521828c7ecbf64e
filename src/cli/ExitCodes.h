#pragma once

// Exit codes of arkleto-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// A backup that ended but holds files that differ from the printer's list,
// a get that received a size other than the listed one, or a listing (files,
// boxes) with lines that could not be read or that may be incomplete.
inline constexpr int kExitWarnings = 3;
inline constexpr int kExitCancelled = 130;
