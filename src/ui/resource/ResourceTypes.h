#pragma once

#include <cstdint>

// Resource types of the language resource library beyond the cursors,
// bitmaps and icons of util/ResourceLibrary.h, with the values the other
// platform used. Their data is UTF-8 text.
inline constexpr uint32_t kResourceMenu = 4;
inline constexpr uint32_t kResourceDialog = 5;
inline constexpr uint32_t kResourceAccelerators = 9;
inline constexpr uint32_t kResourceToolbar = 241;

// The frame resource: menu, accelerators, tool bar and title string.
inline constexpr uint32_t kFrameResourceId = 128;
// The context menu of the file list is this popup of the frame's menu.
inline constexpr int kContextMenuIndex = 1;
