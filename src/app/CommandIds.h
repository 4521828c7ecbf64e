/*
 * Gives each command one unsigned compile-time number, which also serves as the ID of its status
 * bar and tool tip text in res/ArkResStrings.cpp. That table is checked for rising IDs when it is
 * compiled, so changing a value here can require moving its entry there.
 */
#pragma once

// The menu, tool bar and accelerator commands: the IDs the resource
// library's menus name and the command table handles.
inline constexpr unsigned kCmdConnect = 32771;
inline constexpr unsigned kCmdReconnect = 32772;
inline constexpr unsigned kCmdDisconnect = 32773;
inline constexpr unsigned kCmdSuspendThumbnails = 32774;
inline constexpr unsigned kCmdViewFile = 32781;
inline constexpr unsigned kCmdOpenFile = 32782;
inline constexpr unsigned kCmdRenameFile = 32783;
inline constexpr unsigned kCmdDeleteFile = 32784;
inline constexpr unsigned kCmdConvertPdf = 32785;
inline constexpr unsigned kCmdCopyToFolder = 32786;
// The value decides the place in the text table: 32790 puts this entry after kCmdCopyToFolder,
// 32786, and before kCmdDisplayIcons, 32801.
inline constexpr unsigned kCmdMakeSearchable = 32790;
inline constexpr unsigned kCmdDisplayIcons = 32801;
inline constexpr unsigned kCmdDisplayDetails = 32802;
inline constexpr unsigned kCmdDisplayThumbnails = 32803;
inline constexpr unsigned kCmdSortByName = 32810;
inline constexpr unsigned kCmdSortByDate = 32811;
inline constexpr unsigned kCmdSortBySize = 32812;
inline constexpr unsigned kCmdSortByType = 32813;
inline constexpr unsigned kCmdThumbnailLarge = 32820;
inline constexpr unsigned kCmdThumbnailMedium = 32821;
inline constexpr unsigned kCmdThumbnailSmall = 32822;
inline constexpr unsigned kCmdRefresh = 32830;
inline constexpr unsigned kCmdPrinterSetup = 32840;
inline constexpr unsigned kCmdOptions = 32841;
inline constexpr unsigned kCmdBackup = 32850;
inline constexpr unsigned kCmdRestore = 32851;
inline constexpr unsigned kCmdShowLastLog = 32852;
inline constexpr unsigned kCmdPdfSize = 32860;
// From here on the values exceed 57345, so these commands' texts follow the plain texts 57344 and
// 57345.
inline constexpr unsigned kCmdAbout = 57664;
inline constexpr unsigned kCmdExit = 57665;
inline constexpr unsigned kCmdToggleToolbar = 59392;
inline constexpr unsigned kCmdToggleStatusBar = 59393;
