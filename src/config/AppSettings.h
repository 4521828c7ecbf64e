#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "config/PrinterAddressBook.h"
#include "config/PrinterEntry.h"
#include "util/ErrorInfo.h"
#include "util/ResourceLibrary.h"

// The TEMPFILE section's values, with the default load rules: a folder that
// is not an existing folder becomes the default ($XDG_CACHE_HOME), a mode
// outside 0..2 becomes 2, the max size (MiB) is kept as read. The local
// cache (src/cache) applies its own bounds by installing an
// ITempFileSection on CAppSettings.
struct TempFileSettings {
    std::string dir;
    int cacheMode = 2;
    int maxAvailSize = 300;
};

// The hook through which the local cache loads and saves section TEMPFILE
// itself. Both calls get the per-user settings path and "TEMPFILE".
class ITempFileSection {
public:
    virtual ~ITempFileSection() = default;
    virtual bool Load(const std::string& settingsPath, const char* section) = 0;
    [[nodiscard]] virtual bool Save(const std::string& settingsPath, const char* section) = 0;
};

// The current connection record: the chosen printer and box (8 characters
// at most, zero-terminated in 9 bytes).
struct ConnectionRecord {
    PrinterEntry printer;
    char box[9];
};

inline constexpr int kFtpTimeoutCount = 5;
inline constexpr int kMaxFtpTimeout = 3600;
inline constexpr int kMaxFtpPauseMs = 1000;

// The in-memory copy of every setting. Loaded once at start-up, saved once
// at exit. bool results: true = success; int switches hold 0/1.
class CAppSettings {
public:
    CAppSettings();
    virtual ~CAppSettings();
    CAppSettings(const CAppSettings&) = delete;
    CAppSettings& operator=(const CAppSettings&) = delete;

    // Reads the program, per-user and window settings files, the address
    // book and TEMPFILE; sets the loaded flag. Missing keys keep defaults.
    bool LoadAll();
    // Creates the per-user folder when needed; only when loaded writes the
    // per-user and window keys, the address book and TEMPFILE. Never
    // writes the program settings file. False when there is no per-user
    // path or its folder cannot be created.
    [[nodiscard]] bool SaveAll();
    // Writes only section MFP of the per-user file.
    [[nodiscard]] bool SaveAddressBook();

    // Start-up: reads Application/Resource.Lib.Arkleto of the program
    // settings file, loads that library relative to the program folder and
    // makes it the active one. Failures set the pending message (119
    // "Resource library name is invalid.", 118 "Cound not load resource
    // library.", style 0x10).
    bool LoadResourceLibrary();
    void FreeResourceLibrary();
    const CResourceLibrary& ResourceLibrary() const { return m_resources; }
    const std::string& GetProgramVersion() const { return m_programVersion; }
    const std::string& GetLibraryVersion() const { return m_libraryVersion; }

    // Program settings (Arkleto.ini).
    int GetAutoDelete() const { return m_autoDelete; }
    int GetFtpTrace() const { return m_ftpTrace; }
    // Copies the five time-outs (connect, control send, control receive,
    // data send, data receive), seconds.
    void GetFtpTimeouts(int out[kFtpTimeoutCount]) const;
    // FTP.Pause.Ms: 0..1000, default 10 (outside the range: the default).
    int GetFtpPauseMs() const { return m_ftpPauseMs; }
    // MFP.Device.Type: the 12-character device-type name; default
    // "ARKMFP-C1000".
    const std::string& GetDeviceType() const { return m_deviceType; }
    // The two fixed passwords of the printer (defaults "boxlist", "public").
    const std::string& GetBoxListPassword() const { return m_boxListPassword; }
    const std::string& GetPublicPassword() const { return m_publicPassword; }

    // DISPLAY
    int GetPdfSize() const { return m_pdfSize; }
    void SetPdfSize(int size) { m_pdfSize = size; }
    // BACKUP / RESTORE
    // The backup folder when it exists, else the user's home folder.
    std::string GetBackupDir() const;
    const std::string& GetStoredBackupDir() const { return m_backupDir; }
    void SetBackupDir(const char* dir) { m_backupDir = dir ? dir : ""; }
    // The restore folder when it exists, else the user's home folder.
    std::string GetRestoreDir() const;
    const std::string& GetStoredRestoreDir() const { return m_restoreDir; }
    void SetRestoreDir(const char* dir) { m_restoreDir = dir ? dir : ""; }
    const std::string& GetCurrentBackupSetFolder() const { return m_currentBackupSet; }
    void SetCurrentBackupSetFolder(const char* dir) { m_currentBackupSet = dir ? dir : ""; }
    // The stored name, or $XDG_STATE_HOME/arkleto/Backup.log when empty.
    std::string GetBackupLogFileName() const;
    void SetBackupLogFileName(const char* name) { m_backupLogName = name ? name : ""; }
    // Backup.Allow.Network.Folder: 1 lets a backup set be made on a network
    // file system (NFS, CIFS, sshfs, ...). Read only: an admin sets it.
    int GetAllowNetworkFolder() const { return m_allowNetworkFolder; }
    void SetAllowNetworkFolder(int on) { m_allowNetworkFolder = on ? 1 : 0; }
    int GetBackupLog() const { return m_backupLog; }
    void SetBackupLog(int on) { m_backupLog = on ? 1 : 0; }
    // The stored name, or $XDG_STATE_HOME/arkleto/Restore.log when empty.
    std::string GetRestoreLogFileName() const;
    void SetRestoreLogFileName(const char* name) { m_restoreLogName = name ? name : ""; }
    int GetRestoreLog() const { return m_restoreLog; }
    void SetRestoreLog(int on) { m_restoreLog = on ? 1 : 0; }
    // OTHER: initially the home folder.
    const std::string& GetLastSaveDir() const { return m_lastSaveDir; }
    // Tesseract's languages for Make Searchable PDF, joined by '+' as the
    // command line's --ocr-lang takes them (OTHER, Other.Ocr.Languages; set
    // by hand, never written back).
    const std::string& GetOcrLanguages() const { return m_ocrLanguages; }
    bool SetLastSaveDir(const char* dir);
    // VIEW: setters refuse values outside their ranges.
    int GetDisplayMode() const { return m_displayMode; }
    bool SetDisplayMode(int mode);
    int GetSortKey() const { return m_sortKey; }
    bool SetSortKey(int key);
    int GetSortMode() const { return m_sortMode; }
    bool SetSortMode(int mode);
    int GetThumbnailType() const { return m_thumbnailType; }
    bool SetThumbnailType(int type);
    // 80, 120, 160 for types 0, 1, 2; false otherwise.
    [[nodiscard]] static bool GetThumbnailSize(int type, int& pixels);
    // Window settings file: connect dialog size, -1 = as designed.
    void SetConnectSize(long width, long height);
    void GetConnectSize(long& width, long& height) const;
    // Not saved.
    int GetPdfLibraryStarted() const { return m_pdfStarted; }
    void SetPdfLibraryStarted(int on) { m_pdfStarted = on ? 1 : 0; }
    bool IsLoaded() const { return m_loaded != 0; }

    CPrinterAddressBook& AddressBook() { return m_addressBook; }
    const CPrinterAddressBook& AddressBook() const { return m_addressBook; }
    ConnectionRecord& Connection() { return m_connection; }
    const ConnectionRecord& Connection() const { return m_connection; }
    void ClearConnection();

    // TEMPFILE: the plain fields, used while no section handler is set.
    TempFileSettings& TempFile() { return m_tempFile; }
    const TempFileSettings& TempFile() const { return m_tempFile; }
    // The local cache installs itself here; nullptr removes it. The
    // caller keeps ownership.
    void SetTempFileSection(ITempFileSection* section) { m_tempSection = section; }
    // The default TEMPFILE folder ($XDG_CACHE_HOME with trailing '/').
    static std::string DefaultTempDir();

    // Pieces of LoadAll, for tests and tools.
    void LoadProgramSettings(const std::string& path);
    void LoadUserSettings(const std::string& path);
    void LoadWindowSettings(const std::string& path);
    void LoadTempFileSettings(const std::string& path);
    void ResetToDefaults();

private:
    void SaveUserSettings(const std::string& path) const;
    void SaveWindowSettings(const std::string& path) const;
    void SaveTempFileSettings(const std::string& path) const;

    CResourceLibrary m_resources;
    std::string m_programVersion;
    std::string m_libraryVersion;
    std::string m_lastSaveDir;
    std::string m_ocrLanguages = "eng";
    std::string m_backupDir;
    std::string m_currentBackupSet;
    std::string m_backupLogName;
    int m_backupLog = 1;
    int m_allowNetworkFolder = 0;
    std::string m_restoreDir;
    std::string m_restoreLogName;
    int m_restoreLog = 1;
    int m_pdfStarted = 0;
    int m_pdfSize = -1;
    int m_autoDelete = 1;
    int m_ftpTrace = 0;
    int m_timeouts[kFtpTimeoutCount] = {5, 10, 10, 10, 10};
    int m_ftpPauseMs = 10;
    std::string m_deviceType;
    std::string m_boxListPassword;
    std::string m_publicPassword;
    int m_displayMode = 0;
    int m_sortKey = 0;
    int m_sortMode = 0;
    int m_thumbnailType = 1;
    int m_loaded = 0;
    long m_connectWidth = -1;
    long m_connectHeight = -1;
    CPrinterAddressBook m_addressBook;
    TempFileSettings m_tempFile;
    ITempFileSection* m_tempSection = nullptr;
    ConnectionRecord m_connection{};
};
