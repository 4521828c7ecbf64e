#pragma once

#include <memory>

#include <QString>

#include "PageSource.h"

// Opens a document by what its first bytes say it is (the temporary copy
// carries no file type): JPEG, TIFF or PDF. Null with a reason a person
// can read when the file cannot be read or is none of these.
std::unique_ptr<IPageSource> OpenPageSource(const QString& path, QString& error);
