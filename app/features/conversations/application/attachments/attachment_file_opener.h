#pragma once

#include "base/exception.h"
#include "features/conversations/data/attachment_cache/cached_attachment.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace trivalo::conversations {

// Opening a file failed; the text is shown to the user.
class AttachmentOpenException : public Exception {
public:
    using Exception::Exception;
};

// Hands a downloaded attachment to the computer's program for its type.
class AttachmentFileOpener {
public:
    virtual ~AttachmentFileOpener() = default;
    // Throws AttachmentOpenException when the file cannot be opened.
    virtual QCoro::Task<void> open(CachedAttachment file) = 0;
};

// The operating system's "open with the default program"; true when the system took the file.
class SystemFileLauncher {
public:
    virtual ~SystemFileLauncher() = default;
    virtual bool openWithDefaultProgram(const QString& path) = 0;
};

// QDesktopServices::openUrl of the local file.
class DesktopFileLauncher final : public SystemFileLauncher {
public:
    bool openWithDefaultProgram(const QString& path) override;
};

// The name the opened copy takes: the cleaned stem of the received name and the extension of the
// declared type, so the desktop picks the program by that type and never from the content. None
// for a type the app does not save (an executable or script declared as anything else).
std::optional<QString> openedAttachmentFileName(const Attachment& attachment);

// Cache files are named by a digest without extension, so the system cannot tell which program
// opens them, and guessing from the content could run a received script. The opener therefore
// hands over a read-only copy named by openedAttachmentFileName, in a folder of its own under
// `openRoot` (one subfolder per attachment, readable by the user only), and refuses every other
// type.
class SystemAttachmentFileOpener final : public AttachmentFileOpener {
public:
    SystemAttachmentFileOpener(std::shared_ptr<SystemFileLauncher> launcher, QString openRoot);

    QCoro::Task<void> open(CachedAttachment file) override;
    // From then on open does nothing, also an open already copying its file.
    void dispose() { *_disposed = true; }
    bool isDisposed() const { return *_disposed; }

private:
    std::shared_ptr<SystemFileLauncher> _launcher;
    QString _openRoot;
    // Shared with running opens, which may outlive the opener.
    std::shared_ptr<bool> _disposed = std::make_shared<bool>(false);
};

}  // namespace trivalo::conversations
