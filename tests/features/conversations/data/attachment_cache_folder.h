#pragma once

#include "features/conversations/data/attachment_cache/attachment_cache_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {

// A cache folder in a temporary directory, with files of given lengths and last-use times.
// Lengths are set by resizing, so a gigabyte costs no disk.
struct CacheFolder {
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("support/attachment-cache-v1"));

    CacheFolder() { QDir().mkpath(root); }

    QString resolvedRoot() const { return *attachment_cache::authoritativeRoot(root); }

    static QString hexName(char letter) { return QString(64, QChar(letter)) + QStringLiteral(".attachment"); }

    QString put(const QString& folder, const QString& name, qint64 length, const QDateTime& lastUsed) const {
        const QString path = folder + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(length));
        EXPECT_TRUE(file.setFileTime(lastUsed, QFileDevice::FileModificationTime));
        return path;
    }

    QStringList names(const QString& folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

}  // namespace trivalo::conversations::testing
