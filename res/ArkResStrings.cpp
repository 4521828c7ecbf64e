// English texts of the language resource library. Texts with printf
// arguments say so in the comment beside them; 2108 uses the placeholder %1
// that its caller replaces.

#include <iterator>

#include "ArkResInternal.h"
#include "app/CommandIds.h"

namespace {

// Entries stand in rising ID order, so a new text goes where its number falls, even if that splits
// a topic. The arguments a caller passes must match a text's placeholders in number, type and
// order: 2220 takes two strings, so its file count has to be formatted as text beforehand, while
// 2221 takes the size alone and fits only a count of one. In 2309 a single | parts each label from
// its pattern and || closes the list, so a translation may change the labels but not the bars. Two
// IDs may carry the same wording, as 2359 and 2409 do; only the numbers have to differ.
constexpr ArkResText kTexts[] = {
    // The main window's title
    {128, "Ark Toolkit"},
    // General
    {2000, "Not enough memory to complete the operation."},
    {2003, "The file was not found on the MFP. It may have been deleted already."},
    {2004, "Not enough system resources. Close other programs and try again."},
    {2005, "Could not get the information of the selected printer."},
    {2006, "The operation could not be completed."},
    {2008, "The application associated with this file type is not installed correctly."},
    {2009, "No application is associated with this file type."},
    {2010, "The file could not be opened."},
    {2011, "The file is empty and cannot be displayed."},
    {2050, "The viewer program was not found in the program folder."},
    {2051, "This operating system is not supported."},
    {2052, "The box name is not accepted by the MFP."},
    {2080, "Please enter the password."},
    // Printer address book
    {2100, "A printer name cannot contain any of the following characters:\n\\ / : , * ? < > \" |"},
    {2101, "A printer name can contain only printable ASCII characters without spaces."},
    {2102, "A printer with this name is already registered."},
    {2103, "The printer name must be %d characters or fewer."}, // %d: longest length
    {2104, "Please enter the printer name."},
    {2105, "Please enter the IP address or host name."},
    {2106, "The IP address or host name must be %d characters or fewer."}, // %d: longest length
    {2107, "The IP address or host name can contain only printable ASCII characters."},
    {2108, "Do you want to delete the printer \"%1\"?"}, // %1: printer name
    {2109, "Do you want to delete the selected printers?"},
    {2110, "No more printers can be registered. Up to 10 printers can be registered."},
    {2111, "Your changes will be lost. Do you want to close without saving them?"},
    // %d: longest length
    {2112, "At most %d characters, without spaces or \\ / : , * ? < > \" |"},
    // Connection and FTP replies
    {2150, "No printer is registered. Please register a printer first."},
    {2151, "Could not connect to the MFP. Check the address and the network connection."},
    {2153, "Login failed. Check the box name and the password."},
    {2154, "The MFP cannot accept a login now. Please try again later."},
    {2155, "Too many users are connected to the MFP. Please try again later."},
    {2156, "The MFP is busy. Please wait a moment and try again."},
    {2157, "The box is locked. Ask the administrator of the MFP to release it."},
    {2158, "The MFP answered with an unreadable system name."},
    {2159, "The connected device is not a supported MFP Controller."},
    {2160, "A communication error occurred with the MFP."},
    {2161, "Could not read the list of boxes from the MFP."},
    {2162, "The MFP closed the connection. The service is not available."},
    {2163, "The MFP did not respond in time."},
    {2165, "The MFP returned an unexpected reply."},
    {2166, "The connection to the MFP has expired. Please connect again."},
    {2167, "The hard disk of the MFP is not ready."},
    {2168, "The file is in use on the MFP and cannot be deleted now."},
    {2169, "The file is in use on the MFP and cannot be renamed now."},
    {2170, "The FTP service of the MFP is not available."},
    {2171, "The hard disk of the MFP cannot be used."},
    {2172, "The MFP refused the login."},
    {2200, "Could not read the list of files from the MFP."},
    {2201, "The file does not exist on the MFP."},
    {2203, "Could not receive the file from the MFP."},
    {2204, "Could not send the file to the MFP."},
    {2205, "%d lines of the file list could not be read."}, // %d: how many
    {2206, "The file list may be incomplete: the connection to the MFP broke before its end."},
    {2207, "1 line of the file list could not be read."},
    // Waits of the interactive operations
    {2211, "Connecting to %s..."}, // %s: printer name
    {2212, "Reading the list of boxes..."},
    {2213, "Reading the list of files..."},
    {2214, "Renaming %s..."}, // %s: file name
    {2215, "Deleting %s..."}, // %s: file name
    {2216, "Cancelled."},
    {2217, "The list of files was not read. Press F5 to read it again."},
    {2218, "not answering"}, // the window title's word for a printer that went away
    // The status bar's summary of the file list
    {2220, "%s files, %s"},         // %s: how many, %s: their total size
    {2221, "1 file, %s"},           // %s: its size
    {2222, "%s of %s files shown"}, // %s: shown, %s: all of the box
    {2223, "1 file of the box is not listed"},
    {2224, "%s files of the box are not listed"}, // %s: how many
    {2225, "Not listed (a type the list does not show, or a name too long):"},
    {2226, "... and %s more"}, // %s: how many names the tip leaves out
    {2227, "Filter names (Ctrl+F)"},
    {2228, "Filter the file names"},
    {2229, "No box is open.\nChoose Printer > Connect... (Ctrl+O) to open a box of a printer."},
    {2230, "%s (file %s of %s)"},              // %s: the step's text, %s: which file, %s: how many
    {2231, "Do you want to delete %s files?"}, // %s: how many
    {2232, "%s could not be deleted."},
    {2233, "A file named %s is already in the folder %s.\nDo you want to replace it?"},
    {2234, "Choose the folder to copy the files to:"},
    {2235, "%s could not be copied."},
    {2236, "No preview: colour and greyscale TIFF files are not shown as thumbnails."},
    {2237,
     "No box is open.\nChoose Printer > Connect... (Ctrl+O) to open a box of the printer %s."},
    {2238, "No box is open, and no printer is set up yet.\nAdd one in Tools > Printer Setup..., "
           "then choose Printer > Connect... (Ctrl+O)."},
    // Searchable PDFs
    {2260, "Making Searchable PDFs"},
    {2261, "Recognising %s"}, // %s: file name
    {2262, "Pages:"},
    {2263, "All documents:"},
    {2264, "No searchable PDF could be made of %s:"},             // %s: file name
    {2265, "The searchable PDF of %s could not be saved:"},       // %s: file name
    {2266, "%s: page %s keeps no text; it could not be read."},   // %s: file name, %s: page
    {2267, "%s: pages %s keep no text; they could not be read."}, // %s: file name, %s: pages
    {2268, "%s already holds text on every page; it was saved as it was."}, // %s: file name
    // Files of a box
    {2300, "This file name cannot be used."},
    {2301, "The file cannot be created. A file with the same name may already exist."},
    {2303, "A file name cannot contain any of the following characters:\n\\ / : , * ? < > \" |"},
    {2304, "The file name must be %d characters or fewer."}, // %d: longest length
    {2306, "Do you want to delete \"%s\"?"},                 // %s: file name
    {2307, "There is not enough free disk space to receive the file."},
    {2308, "Not enough system resources to make the thumbnail."},
    {2309, "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||"},
    {2310, "The name of the printer, the box or the file holds a control character that cannot be "
           "written in a local folder name. The file cannot be copied to this computer."},
    // Backup
    {2350, "The backup folder must be a full path on a local disk (not a network drive, CD-ROM or "
           "RAM disk)."},
    {2353, "Copying %s"}, // %s: file name
    {2354, "Do you want to cancel the backup?"},
    {2355, "An error occurred during the backup."},
    {2356, "There is not enough free disk space."},
    {2357, "Could not create the backup log file."},
    {2358, "Could not write to the backup log file."},
    {2359, "Please enter the administrator password."},
    {2360, "Please choose the backup folder."},
    {2361, "Preparing the backup. Please wait..."},
    {2362, "The backup has completed."},
    {2363, "Backup"},
    {2364, "The backup folder does not exist. Do you want to create it?"},
    {2365, "Select the folder in which the backup set is created."},
    {2366, "The log file could not be read:\n%s"},
    // %s: the log asked for, %s: the log this job writes
    {2367, "The log file %s is being written by another backup or restore.\n\nThis job writes "
           "its log to:\n%s"},
    {2368, "The log of the last backup"},
    {2369, "No backup or restore has written a log on this computer yet."},
    {2370, "Backup cancelled; nothing was kept."},
    {2371, "The backup has completed with warnings."},
    // Restore
    {2400, "Do you want to cancel the restore?"},
    {2401, "An error occurred during the restore."},
    {2402, "No more boxes can be created on the MFP."},
    {2404, "Sending %s"}, // %s: file name
    {2405, "Could not create the restore log file."},
    {2406, "Could not write to the restore log file."},
    {2407, "The selected folder cannot be used as a backup set folder."},
    {2409, "Please enter the administrator password."},
    {2411, "Preparing the restore. Please wait..."},
    {2412, "The restore has completed."},
    {2413, "Restore"},
    {2414, "Select the backup set folder to restore from."},
    // %s: why the set may lack files
    {2415, "This backup set may not be complete: %s.\n\nDo you want to restore the files it "
           "holds?"},
    {2420, "Restore cancelled; the files sent before the cancel stay on the printer."},
    {2421, "The log of the last restore"},
    {2422, "The restore has completed with warnings."},
    // Cache options
    {2550, "The cache folder must be on a local fixed disk."},
    {2551, "The folder name must be fewer than %d characters."}, // %d: limit
    {2552, "The folder does not exist. Do you want to create it?"},
    {2553, "Could not create the folder."},
    // File operations
    {2600, "The file could not be processed."},
    {2601, "Converting %s"}, // %s: document title
    {2602, "The file is read-only. Please choose another file name."},
    // Date order and type names
    {3000, "YMD"},
    {3100, "PDF Document"},
    {3101, "JPEG Image"},
    {3102, "TIFF Image"},
    // Controls and titles
    {5001, "Address"},
    {5002, "Printer Name"},
    {5021, "Select the cache folder"},
    {5022, "Toolbar"},
    {5023, "More Toolbar Buttons"},
    {5100, "Name"},
    {5101, "Date Modified"},
    {5102, "Size"},
    {5103, "Type"},
    {5104, "Files of the box"},
    {5150, "Name"},
    {5151, "Size"},
    {5152, "Type"},
    {5153, "Dimensions"},
    {5154, "Pages"},
    {5155, "Date"},
    {5170, "Backing Up"},
    {5171, "Restoring"},
    {5180, "Connect - Select a Printer"},
    {5181, "Connect - Select a Box"},
    // Parts of the program that later versions add
    // Why the program holds off a suspend
    {6110, "A backup or restore of a printer is running."},
    // Commands: the status bar text, a line break, the tool tip
    {kCmdConnect, "Connect to a printer and open one of its boxes\nConnect"},
    {kCmdReconnect, "Connect again to the printer and box in use\nReconnect"},
    {kCmdDisconnect, "Close the connection to the printer\nDisconnect"},
    {kCmdSuspendThumbnails, "Stop making thumbnails\nStop Thumbnails"},
    {kCmdViewFile, "Show the selected file in the viewer\nView"},
    {kCmdOpenFile, "Open the selected file with the program associated with its type\nOpen"},
    {kCmdRenameFile, "Rename the selected file on the printer\nRename"},
    {kCmdDeleteFile, "Delete the selected file from the printer\nDelete"},
    {kCmdConvertPdf, "Convert the selected PDF file and save it on this computer\nConvert PDF"},
    {kCmdCopyToFolder, "Copy the selected files into a folder on this computer\nCopy to Folder"},
    {kCmdMakeSearchable, "Recognise the text of the selected scans and save them as searchable "
                         "PDF files on this computer\nMake Searchable PDF"},
    {kCmdDisplayIcons, "Show the files as large icons\nLarge Icons"},
    {kCmdDisplayDetails, "Show the files in a detailed list\nDetails"},
    {kCmdDisplayThumbnails, "Show the files as thumbnails\nThumbnails"},
    {kCmdSortByName, "Arrange the files by name\nBy Name"},
    {kCmdSortByDate, "Arrange the files by date\nBy Date"},
    {kCmdSortBySize, "Arrange the files by size\nBy Size"},
    {kCmdSortByType, "Arrange the files by type\nBy Type"},
    {kCmdThumbnailLarge, "Show large thumbnails\nLarge Thumbnails"},
    {kCmdThumbnailMedium, "Show medium thumbnails\nMedium Thumbnails"},
    {kCmdThumbnailSmall, "Show small thumbnails\nSmall Thumbnails"},
    {kCmdRefresh, "Read the file list of the box again\nRefresh"},
    {kCmdPrinterSetup, "Register the printers you work with\nPrinter Setup"},
    {kCmdOptions,
     "Choose where and how long files of the printer are kept on this computer\nOptions"},
    {kCmdBackup, "Back up every box of a printer into a folder on this computer\nBackup"},
    {kCmdRestore, "Restore a backup set to a printer\nRestore"},
    {kCmdShowLastLog, "Show the log of the last backup or restore\nShow Last Log"},
    {kCmdPdfSize, "Limit the PDF files whose pages are drawn\nPDF Display Size"},
    {57344, "Ark Toolkit"},
    {57345, "Ready"},
    {kCmdAbout, "Show the versions of the program and of its language resources\nAbout"},
    {kCmdExit, "Quit the program\nExit"},
    {kCmdToggleToolbar, "Show or hide the toolbar\nToggle Toolbar"},
    {kCmdToggleStatusBar, "Show or hide the status bar\nToggle Status Bar"},
};

// Proves the order of the table by comparing each entry with the one before it. Neighbours are
// enough: if every ID is larger than its predecessor, it is also larger than all earlier ones, so
// a duplicate is found even when its two entries were typed far apart. For example, a second 2050
// placed after 2052 fails on the pair 2052 and 2050, although the two equal numbers never meet.
// Being constexpr, the function can be evaluated by the static_assert below, and it therefore may
// read only constants: the table and the command IDs that it contains.
constexpr bool IsSorted() {
    // The index names the right-hand entry of a pair, so it starts at 1 and kTexts[i - 1] never
    // reaches before the array. The first pass compares 128 with 2000, and the last one compares
    // kCmdToggleToolbar, 59392, with kCmdToggleStatusBar, 59393. A table of n entries gives n - 1
    // comparisons; with a single entry the loop would not run at all and the table would count as
    // sorted.
    for (std::size_t i = 1; i < std::size(kTexts); ++i) {
        // Equality counts as a failure, because a search by ID could return either of two equal
        // entries and one of the texts might never be seen. Tracing the start of the general
        // texts: 2000 >= 2003 is false, so the loop goes on. If 2004 were written before 2003, the
        // test 2004 >= 2003 would be true and the result false. With > in place of >=, the pair
        // 2003 and 2003 would pass unnoticed. Gaps between the numbers, such as the one from 2011
        // to 2050, are of no concern here.
        if (kTexts[i - 1].id >= kTexts[i].id)
            return false;
    }
    // Reached only after every neighbouring pair has risen strictly, which establishes both halves
    // of the assertion's message at once: the order and the absence of duplicates.
    return true;
}
// Stops the build when an entry is out of place, so a running program never has to check the order
// or cope with a table that breaks it. The check also covers the numbers in app/CommandIds.h,
// because the command entries take their IDs from there. If kCmdCopyToFolder were changed from
// 32786 to 32791, its entry would still stand before kCmdMakeSearchable with 32790, and this file
// would no longer compile until the two entries were swapped. The assertion has to follow both the
// table and IsSorted, since a constant expression can use only what is already defined.
static_assert(IsSorted(), "texts must be sorted by ID without duplicates");

} // namespace

// Hands out the table itself, not a copy, and is the one way to it from other files, since kTexts
// lies in an unnamed namespace. The array and the string literals it points to last as long as the
// program's code stays loaded, so a caller has nothing to free and may keep the pointers for that
// time, but not beyond the unloading of a library that contains them. Nothing is written after
// compilation, so several threads may read the table at once without a lock.
const ArkResText* ArkResTexts(std::size_t& count) {
    // The previous value of count is overwritten and plays no part, so the caller need not set it.
    // std::size takes the length from the array's type, which means that adding or removing a text
    // changes the count without a number to maintain by hand.
    count = std::size(kTexts);
    // The array turns into a pointer to its first entry here, the one with ID 128, and its length
    // is lost in the process; that is why the count travels separately. No end marker follows the
    // last text, so valid indexes run from 0 to count - 1 and a search has to stop there by
    // itself.
    return kTexts;
}
