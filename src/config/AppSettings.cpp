/*
 * Holds the application's settings in memory and moves them between that copy and the settings
 * files. The constructor fills in defaults; LoadAll then reads the program, per-user and window
 * files over them, and many out-of-range numbers are corrected on the way in. SaveAll writes only
 * after LoadAll has set m_loaded, so the defaults of an object that was not loaded do not
 * overwrite a user's file. The address book and section TEMPFILE share the per-user file with the
 * plain keys, and an installed section handler takes over TEMPFILE for both loading and saving.
 */
#include "config/AppSettings.h"

#include <algorithm>
#include <cstring>

#include "config/ProfileIO.h"
#include "config/SettingsPaths.h"
#include "util/FileSystem.h"
#include "util/MessageReport.h"
#include "util/Paths.h"
#include "util/VersionReader.h"

namespace {

constexpr const char* kUnknownVersion = "0, 0, 0, 0";
constexpr const char* kDefaultDeviceType = "ARKMFP-C1000";
constexpr const char* kDefaultBoxListPassword = "boxlist";
constexpr const char* kDefaultPublicPassword = "public";
// Matched by index with kTimeoutKeys: slot 0, connect, waits 5 seconds and the other four 10. A
// new slot needs an entry in both arrays and in the header's initializer.
constexpr int kDefaultTimeouts[kFtpTimeoutCount] = {5, 10, 10, 10, 10};
constexpr const char* kTimeoutKeys[kFtpTimeoutCount] = {
    "FTP.Timeout.Connect", "FTP.Timeout.Ctrl.Send", "FTP.Timeout.Ctrl.Recv",
    "FTP.Timeout.Data.Send", "FTP.Timeout.Data.Recv"};
constexpr int kDefaultPauseMs = 10;
constexpr const char* kTempSection = "TEMPFILE";

int OneIfNonzero(int value) {
    return value != 0 ? 1 : 0;
}

// Both ends count as inside. A value outside gives the fallback, not the nearest end: a pause of
// 2000 in 0..1000 becomes 10, where std::clamp would give 1000.
int InRangeOr(int value, int low, int high, int fallback) {
    return value < low || value > high ? fallback : value;
}

// The user's own folder for a default log, made on first need.
std::string DefaultLogPath(const char* name) {
    const std::string folder = GetJobLogFolder();
    // A folder that cannot be made fails the opening of the log.
    (void)CreateFolderPath(folder);
    return JoinPath(folder, name);
}

} // namespace

CAppSettings::CAppSettings() {
    ResetToDefaults();
}

CAppSettings::~CAppSettings() {
    FreeResourceLibrary();
}

// Clears m_loaded as well, so after a reset SaveAll writes no settings until LoadAll has run
// again. An installed TEMPFILE handler and the loaded resource library stay in place.
void CAppSettings::ResetToDefaults() {
    m_programVersion = kUnknownVersion;
    m_libraryVersion = kUnknownVersion;
    m_lastSaveDir = GetHomeFolder();
    m_ocrLanguages = "eng";
    m_backupDir.clear();
    m_currentBackupSet.clear();
    m_backupLogName.clear();
    m_backupLog = 1;
    m_restoreDir.clear();
    m_restoreLogName.clear();
    m_restoreLog = 1;
    m_pdfStarted = 0;
    m_pdfSize = -1;
    m_autoDelete = 1;
    m_ftpTrace = 0;
    std::copy(std::begin(kDefaultTimeouts), std::end(kDefaultTimeouts), m_timeouts);
    m_ftpPauseMs = kDefaultPauseMs;
    m_deviceType = kDefaultDeviceType;
    m_boxListPassword = kDefaultBoxListPassword;
    m_publicPassword = kDefaultPublicPassword;
    m_displayMode = 0;
    m_sortKey = 0;
    m_sortMode = 0;
    m_thumbnailType = 1;
    m_loaded = 0;
    m_connectWidth = -1;
    m_connectHeight = -1;
    m_addressBook.Clear();
    m_tempFile = TempFileSettings{};
    m_tempFile.dir = DefaultTempDir();
    ClearConnection();
}

std::string CAppSettings::DefaultTempDir() {
    return GetXdgCacheHome();
}

void CAppSettings::ClearConnection() {
    // Zero bytes leave the box name empty. This is valid only while ConnectionRecord and its
    // PrinterEntry stay trivially copyable; a std::string member in either would need another way
    // of clearing.
    std::memset(&m_connection, 0, sizeof m_connection);
}

// ---- loading ----

void CAppSettings::LoadProgramSettings(const std::string& path) {
    // The reads get the members themselves, so an absent key leaves the value already there. The
    // range step after a read therefore also runs on values that did not come from the file.
    CProfileIO profile(path);
    profile.ReadInt("Application", "Startup.AutoDelete", m_autoDelete);
    m_autoDelete = OneIfNonzero(m_autoDelete);
    profile.ReadInt("FTP", "FTP.Trace", m_ftpTrace);
    m_ftpTrace = OneIfNonzero(m_ftpTrace);
    for (int i = 0; i < kFtpTimeoutCount; ++i) {
        profile.ReadInt("FTP", kTimeoutKeys[i], m_timeouts[i]);
        // Time-outs go to the nearest bound instead of the default: 5000 becomes 3600 and -1
        // becomes 0.
        m_timeouts[i] = std::clamp(m_timeouts[i], 0, kMaxFtpTimeout);
    }
    profile.ReadInt("FTP", "FTP.Pause.Ms", m_ftpPauseMs);
    m_ftpPauseMs = InRangeOr(m_ftpPauseMs, 0, kMaxFtpPauseMs, kDefaultPauseMs);
    profile.ReadString("MFP", "MFP.Device.Type", m_deviceType);
    profile.ReadString("MFP", "MFP.BoxList.Password", m_boxListPassword);
    profile.ReadString("MFP", "MFP.Public.Password", m_publicPassword);
}

void CAppSettings::LoadUserSettings(const std::string& path) {
    bool readOnly = false;
    // Loading can change the file: one marked read-only is made writable before it is read. The
    // test for an empty path covers LoadAll running without a per-user path.
    if (!path.empty() && IsReadOnly(path, readOnly) && readOnly)
        SetReadOnly(path, false);
    CProfileIO profile(path);
    profile.ReadInt("DISPLAY", "Display.Pdf.Size", m_pdfSize);
    profile.ReadString("BACKUP", "Backup.Dir", m_backupDir);
    profile.ReadInt("BACKUP", "Backup.Log", m_backupLog);
    m_backupLog = OneIfNonzero(m_backupLog);
    profile.ReadInt("BACKUP", "Backup.Allow.Network.Folder", m_allowNetworkFolder);
    m_allowNetworkFolder = OneIfNonzero(m_allowNetworkFolder);
    profile.ReadString("BACKUP", "Backup.Log.FileName", m_backupLogName);
    profile.ReadString("RESTORE", "Restore.Dir", m_restoreDir);
    profile.ReadInt("RESTORE", "Restore.Log", m_restoreLog);
    m_restoreLog = OneIfNonzero(m_restoreLog);
    profile.ReadString("RESTORE", "Restore.Log.FileName", m_restoreLogName);
    profile.ReadString("OTHER", "Other.Last.SaveDir", m_lastSaveDir);
    // A stored folder that no longer exists is replaced in memory, and the next save writes the
    // replacement. m_backupDir and m_restoreDir are instead kept as stored and checked in their
    // getters.
    if (!IsFolder(m_lastSaveDir))
        m_lastSaveDir = GetHomeFolder();
    profile.ReadString("OTHER", "Other.Ocr.Languages", m_ocrLanguages);
    if (m_ocrLanguages.empty())
        m_ocrLanguages = "eng";
    // The ranges here repeat those of the setters and must change with them. A bad value falls
    // back to the default: display mode 5 becomes 0, thumbnail type 3 becomes 1.
    profile.ReadInt("VIEW", "View.Display.Mode", m_displayMode);
    m_displayMode = InRangeOr(m_displayMode, 0, 2, 0);
    profile.ReadInt("VIEW", "View.Sort.Key", m_sortKey);
    m_sortKey = InRangeOr(m_sortKey, 0, 3, 0);
    profile.ReadInt("VIEW", "View.Sort.Mode", m_sortMode);
    m_sortMode = InRangeOr(m_sortMode, 0, 1, 0);
    profile.ReadInt("VIEW", "View.Thumbnail.Type", m_thumbnailType);
    m_thumbnailType = InRangeOr(m_thumbnailType, 0, 2, 1);
}

void CAppSettings::LoadWindowSettings(const std::string& path) {
    CProfileIO profile(path);
    profile.ReadLong("Setup", "Setup.Connect.Width", m_connectWidth);
    profile.ReadLong("Setup", "Setup.Connect.Height", m_connectHeight);
    // Only values below -1 change: -7 becomes -1, the mark for the designed size, while 0 and
    // positive sizes stay as read.
    m_connectWidth = std::max(m_connectWidth, -1L);
    m_connectHeight = std::max(m_connectHeight, -1L);
}

void CAppSettings::LoadTempFileSettings(const std::string& path) {
    if (m_tempSection) {
        m_tempSection->Load(path, kTempSection);
        return;
    }
    CProfileIO profile(path);
    profile.ReadString(kTempSection, "Temp.Dir", m_tempFile.dir);
    if (!IsFolder(m_tempFile.dir))
        m_tempFile.dir = DefaultTempDir();
    profile.ReadInt(kTempSection, "Temp.Cache.Mode", m_tempFile.cacheMode);
    m_tempFile.cacheMode = InRangeOr(m_tempFile.cacheMode, 0, 2, 2);
    profile.ReadInt(kTempSection, "Temp.Max.Avail.Size", m_tempFile.maxAvailSize);
}

bool CAppSettings::LoadAll() {
    std::string path;
    if (GetProgramSettingsPath(path))
        LoadProgramSettings(path);
    // Without a per-user path the keys come from the system-wide profile,
    // which does not exist here: the defaults stay.
    std::string userPath;
    (void)GetUserSettingsPath(userPath);
    LoadUserSettings(userPath);
    if (GetWindowsSettingsPath(path))
        LoadWindowSettings(path);
    m_addressBook.Load(userPath, "MFP");
    LoadTempFileSettings(userPath);
    // Set whatever the reads found: from here on SaveAll may write. The result is true in all
    // cases, so a caller cannot tell from it whether a file was there.
    m_loaded = 1;
    return true;
}

// ---- saving ----

void CAppSettings::SaveUserSettings(const std::string& path) const {
    CProfileIO profile(path);
    if (!profile.BeginUpdate())
        return;
    profile.WriteInt("DISPLAY", "Display.Pdf.Size", m_pdfSize);
    // The stored folder is written, not the result of GetBackupDir, so a folder that is missing
    // for now, say on an unplugged drive, is not replaced by the home folder.
    profile.WriteString("BACKUP", "Backup.Dir", m_backupDir.c_str());
    profile.WriteInt("BACKUP", "Backup.Log", m_backupLog);
    profile.WriteString("BACKUP", "Backup.Log.FileName", m_backupLogName.c_str());
    profile.WriteString("RESTORE", "Restore.Dir", m_restoreDir.c_str());
    profile.WriteInt("RESTORE", "Restore.Log", m_restoreLog);
    profile.WriteString("RESTORE", "Restore.Log.FileName", m_restoreLogName.c_str());
    profile.WriteString("OTHER", "Other.Last.SaveDir", m_lastSaveDir.c_str());
    profile.WriteInt("VIEW", "View.Display.Mode", m_displayMode);
    profile.WriteInt("VIEW", "View.Sort.Key", m_sortKey);
    profile.WriteInt("VIEW", "View.Sort.Mode", m_sortMode);
    profile.WriteInt("VIEW", "View.Thumbnail.Type", m_thumbnailType);
    // Settings that cannot be written keep the values of the file.
    (void)profile.EndUpdate();
}

void CAppSettings::SaveWindowSettings(const std::string& path) const {
    std::string folder;
    if (!GetFolderPart(path, folder) || !CreateFolderPath(folder))
        return;
    CProfileIO profile(path);
    if (!profile.BeginUpdate())
        return;
    profile.WriteLong("Setup", "Setup.Connect.Width", m_connectWidth);
    profile.WriteLong("Setup", "Setup.Connect.Height", m_connectHeight);
    // Settings that cannot be written keep the values of the file.
    (void)profile.EndUpdate();
}

void CAppSettings::SaveTempFileSettings(const std::string& path) const {
    // Mirrors LoadTempFileSettings. If a handler did the load but was removed before the save, the
    // plain fields would be written over the handler's values.
    if (m_tempSection) {
        m_tempSection->Save(path, kTempSection);
        return;
    }
    CProfileIO profile(path);
    if (!profile.BeginUpdate())
        return;
    profile.WriteString(kTempSection, "Temp.Dir", m_tempFile.dir.c_str());
    profile.WriteInt(kTempSection, "Temp.Cache.Mode", m_tempFile.cacheMode);
    profile.WriteInt(kTempSection, "Temp.Max.Avail.Size", m_tempFile.maxAvailSize);
    // Settings that cannot be written keep the values of the file.
    (void)profile.EndUpdate();
}

bool CAppSettings::SaveAll() {
    std::string userPath;
    if (!GetUserSettingsPath(userPath))
        return false;
    std::string folder;
    if (!GetFolderPart(userPath, folder) || !CreateFolderPath(folder))
        return false;
    // Without a load the members may hold mere defaults, and writing them would replace the user's
    // stored values. This counts as success, and the folder has been created by then.
    if (!m_loaded)
        return true;
    SaveUserSettings(userPath);
    std::string windowPath;
    if (GetWindowsSettingsPath(windowPath))
        SaveWindowSettings(windowPath);
    // Section MFP and then TEMPFILE go into the same per-user file, each saved by its own call. A
    // failure in these writes does not change the result.
    m_addressBook.Save(userPath, "MFP");
    SaveTempFileSettings(userPath);
    return true;
}

bool CAppSettings::SaveAddressBook() {
    std::string userPath;
    if (!GetUserSettingsPath(userPath))
        return false;
    std::string folder;
    if (!GetFolderPart(userPath, folder) || !CreateFolderPath(folder))
        return false;
    // Unlike SaveAll this does not look at m_loaded. Call it after a load, because Save replaces
    // the whole section and an unloaded, empty book would wipe the stored printers.
    return m_addressBook.Save(userPath, "MFP");
}

// ---- resource library ----

bool CAppSettings::LoadResourceLibrary() {
    std::string version;
    m_programVersion = GetOwnVersionString("ProductVersion", version) && !version.empty()
                           ? version
                           : kUnknownVersion;
    std::string settingsPath;
    std::string name;
    if (!GetProgramSettingsPath(settingsPath) ||
        !CProfileIO(settingsPath).ReadString("Application", "Resource.Lib.Arkleto", name)) {
        SetMessage(119, "Resource library name is invalid.", kStyleStop);
        return false;
    }
    // The value always counts as relative to the program folder.
    const std::string path = JoinPath(GetProgramFolder(), name);
    // Read before the library is loaded, so the version is set even when the load below fails.
    m_libraryVersion = GetVersionString(path, "ProductVersion", version) && !version.empty()
                           ? version
                           : kUnknownVersion;
    if (path.empty() || !m_resources.Load(path)) {
        SetMessage(118, "Cound not load resource library.", kStyleStop);
        return false;
    }
    SetActiveResourceLibrary(&m_resources);
    return true;
}

void CAppSettings::FreeResourceLibrary() {
    m_resources.Unload();
}

// ---- accessors ----

void CAppSettings::GetFtpTimeouts(int out[kFtpTimeoutCount]) const {
    std::copy(m_timeouts, m_timeouts + kFtpTimeoutCount, out);
}

std::string CAppSettings::GetBackupDir() const {
    return IsFolder(m_backupDir) ? m_backupDir : GetHomeFolder();
}

std::string CAppSettings::GetRestoreDir() const {
    return IsFolder(m_restoreDir) ? m_restoreDir : GetHomeFolder();
}

std::string CAppSettings::GetBackupLogFileName() const {
    return m_backupLogName.empty() ? DefaultLogPath("Backup.log") : m_backupLogName;
}

std::string CAppSettings::GetRestoreLogFileName() const {
    return m_restoreLogName.empty() ? DefaultLogPath("Restore.log") : m_restoreLogName;
}

bool CAppSettings::SetLastSaveDir(const char* dir) {
    // Null is refused and the old folder kept, while SetBackupDir and SetRestoreDir take null as
    // empty. Whether the folder exists is tested only at the next load.
    if (!dir)
        return false;
    m_lastSaveDir = dir;
    return true;
}

bool CAppSettings::SetDisplayMode(int mode) {
    if (mode < 0 || mode > 2)
        return false;
    m_displayMode = mode;
    return true;
}

bool CAppSettings::SetSortKey(int key) {
    if (key < 0 || key > 3)
        return false;
    m_sortKey = key;
    return true;
}

bool CAppSettings::SetSortMode(int mode) {
    if (mode < 0 || mode > 1)
        return false;
    m_sortMode = mode;
    return true;
}

bool CAppSettings::SetThumbnailType(int type) {
    if (type < 0 || type > 2)
        return false;
    m_thumbnailType = type;
    return true;
}

bool CAppSettings::GetThumbnailSize(int type, int& pixels) {
    static constexpr int kSizes[] = {80, 120, 160};
    // On failure pixels is left untouched, so a caller must test the result before using it.
    if (type < 0 || type > 2)
        return false;
    pixels = kSizes[type];
    return true;
}

void CAppSettings::SetConnectSize(long width, long height) {
    m_connectWidth = width;
    m_connectHeight = height;
}

void CAppSettings::GetConnectSize(long& width, long& height) const {
    width = m_connectWidth;
    height = m_connectHeight;
}
