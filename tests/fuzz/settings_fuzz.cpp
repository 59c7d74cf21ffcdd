// The user's settings file, which any program or person may have edited: the recent-file list
// read from it holds at most four distinct, non-empty names.
#include "shell/app/recent_files.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    if (!dir.isValid() || size > (1u << 16)) return 0;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    const QString file = dir.filePath("Tallowmere/Korvelane.conf");
    QDir().mkpath(dir.filePath("Tallowmere"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    KrvRecentFiles recent;
    const QStringList& files = recent.Files();
    if (files.size() > KrvRecentFiles::kMaxFiles) std::abort();
    for (const QString& f : files)
        if (f.isEmpty() || files.count(f) != 1) std::abort();
    return 0;
}
