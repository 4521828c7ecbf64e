#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The length of the valid UTF-8 sequence that starts at text[at], 0 when
// there is none (a lone or overlong sequence, a surrogate, a value past
// U+10FFFF, a sequence cut by the end). value, when given, gets the code
// point.
[[nodiscard]] std::size_t Utf8SequenceLength(std::string_view text, std::size_t at,
                                             uint32_t* value = nullptr);
