#pragma once

#include <string>

// The logon cleaning entry: an XDG autostart file
// $XDG_CONFIG_HOME/autostart/arkleto-clean.desktop that runs the program
// with "/clean". Written while Startup.AutoDelete is on, removed when off.
// bool results: true = success.
class CAutostartEntry {
public:
    static std::string EntryPath();
    [[nodiscard]] static bool Exists();
    // Writes (atomically) an entry that runs program with "/clean". The
    // program path is quoted as the desktop entry rules require; an empty
    // path fails.
    [[nodiscard]] static bool Write(const std::string& program);
    // True when the entry is gone afterwards (also when there was none).
    static bool Remove();
    // Write when autoDelete is on, Remove when off.
    [[nodiscard]] static bool Update(bool autoDelete, const std::string& program);
    // The text Write puts into the file.
    static std::string EntryText(const std::string& program);
};
