/*
 * Forwards loading and saving of a settings section to the local cache, mapping its 1 to true.
 */
#include "cache/TempFileSection.h"

#include "cache/LocalCache.h"

bool CTempFileSection::Load(const std::string& settingsPath, const char* section) {
    return m_cache.Load(settingsPath, section) == 1;
}

bool CTempFileSection::Save(const std::string& settingsPath, const char* section) {
    return m_cache.Save(settingsPath, section) == 1;
}
