// The one place where GBK texts cross into Qt's UTF-16 and back.
#pragma once

#include <QString>
#include <string>

#include <qb3fdz/text.h>

namespace qb3fdz {
inline QString ToQt(const std::string& gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }
inline std::string FromQt(const QString& text) { return Utf8ToGbk(text.toStdString()); }
}  // namespace qb3fdz
