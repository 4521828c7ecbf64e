#pragma once

// The application events: what SendEvent offers the application, the main
// window and the document (the first argument of IAppShell::SendEvent).
inline constexpr int kEventPrinterSetup = 1001; // the address book changed
inline constexpr int kEventOptions = 1002;      // the cache settings changed
inline constexpr int kEventPdfSize = 1003;      // the PDF page size changed
inline constexpr int kEventStartup = 1004;      // the main window is up
inline constexpr int kEventView = 1011;         // show the selected file
inline constexpr int kEventOpen = 1012;         // open it in its program
inline constexpr int kEventRename = 1013;
inline constexpr int kEventRenamed = 1014; // a file of the box got a new name
inline constexpr int kEventDelete = 1015;
inline constexpr int kEventDeleted = 1016;      // a file of the box was deleted
inline constexpr int kEventConvert = 1017;      // convert the PDF
inline constexpr int kEventCopyToFolder = 1019; // copy the selected files out
// Recognise the selected scans; the end of that job (a: 1 succeeded).
inline constexpr int kEventMakeSearchable = 1018;
inline constexpr int kEventSearchableEnded = 1032;
inline constexpr int kEventRefresh = 1021;
inline constexpr int kEventDisplayMode = 1022;   // a: the mode
inline constexpr int kEventThumbnailType = 1023; // a: the size
inline constexpr int kEventSortKey = 1024;       // a: the key
inline constexpr int kEventSortOrder = 1025;     // a: 1 descending
inline constexpr int kEventBackupEnded = 1030;   // a: 1 succeeded, b: warnings
inline constexpr int kEventRestoreEnded = 1031;  // a: 1 succeeded, b: warnings
inline constexpr int kEventQueryStop = 1050;     // may the session end?
inline constexpr int kEventPdfGoing = 1051;      // the PDF library stops
inline constexpr int kEventItemChanged = 1101;   // a: the id of the file list item to redraw
inline constexpr int kEventClearItems = 1102;    // the views drop their items
inline constexpr int kEventConnecting = 1201;
inline constexpr int kEventConnected = 1202;
inline constexpr int kEventDisconnecting = 1203;
inline constexpr int kEventDisconnected = 1204;
inline constexpr int kEventSuspendThumbnails = 1205;
