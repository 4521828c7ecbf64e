#pragma once

// What the platform answers to start-up's checks.

// The platform class start-up checks; on Linux always a supported value
// with bit 0x100 (0x107).
inline constexpr int kOsSupportedBit = 0x100;
[[nodiscard]] int GetOsVersion();
// 99: the free-resource measure does not exist here.
[[nodiscard]] int GetFreeResourcePercent();
// GetFreeResourcePercent() above 10.
[[nodiscard]] bool HasEnoughResources();
