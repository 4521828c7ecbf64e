#pragma once

#include <string>

#include "config/AppSettings.h"

class CLocalCache;

// Lets the settings object load and save section TEMPFILE through the
// settings object's local cache:
//   CTempFileSection section(cache); settings.SetTempFileSection(&section);
class CTempFileSection : public ITempFileSection {
public:
    explicit CTempFileSection(CLocalCache& cache) : m_cache(cache) {}
    bool Load(const std::string& settingsPath, const char* section) override;
    [[nodiscard]] bool Save(const std::string& settingsPath, const char* section) override;

private:
    CLocalCache& m_cache;
};
