#pragma once

#include <string>

#include "slimdoc/Slimdoc.h"

class QPDF;
class CTempOutputFile;

// One conversion: reads the source with qpdf, writes the compact form to a
// temporary file beside the destination and renames it into place.
// Convert throws nothing it does not turn into a result.
class CSlimdocConverter {
public:
    CSlimdocConverter(SlimdocProgress progress, void* user) : m_progress(progress), m_user(user) {}

    int Convert(const char* source, const char* destination);

    // Passes the writer's percentage on, never going backwards; throws
    // when the caller says stop.
    void ReportWriting(int percent);

private:
    int ConvertChecked(const std::string& source, const std::string& destination);
    int WriteCompact(QPDF& pdf, CTempOutputFile& output, bool linearize);
    void Report(int done);

    SlimdocProgress m_progress;
    void* m_user;
    int m_lastDone = 0;
};
