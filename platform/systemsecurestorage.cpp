/*
 * Forwards each read, write and remove to one backend storage, created on first use and then kept.
 * target() picks the backend, and fallBackToFile() swaps in the file storage, either as that first
 * choice or after a keychain call threw Unavailable. In the second case the operation is repeated
 * once against the file. Other exceptions reach the caller unchanged.
 */
#include "platform/systemsecurestorage.h"

#include "platform/filesecurestorage.h"
#include "platform/secretservicestorage.h"

namespace vesk {

namespace {
// Process-wide rather than per object, so several storages that fall back give at most one notice.
bool g_fallbackNoticeGiven = false;
}

SystemSecureStorage::SystemSecureStorage(QString account, QString fileFolder, Backend backend,
                                         std::function<void(const QString &)> notice)
    : m_account(std::move(account)), m_fileFolder(std::move(fileFolder)), m_backend(backend), m_notice(std::move(notice)) {}

SystemSecureStorage::~SystemSecureStorage() = default;

void SystemSecureStorage::fallBackToFile() {
    // Read before m_backend is overwritten below: it tells a file the settings chose from a forced
    // fallback, and so selects the wording.
    const bool chosen = m_backend == Backend::File;
    m_backend = Backend::File;
    m_target = std::make_unique<FileSecureStorage>(m_account, m_fileFolder);
    if (!g_fallbackNoticeGiven) {
        g_fallbackNoticeGiven = true;
        if (m_notice)
            m_notice(chosen ? QStringLiteral("Secure values are kept in a user-private file, as the settings ask")
                            : QStringLiteral("No Secret Service answers: secure values are kept in a user-private file"));
    }
}

// The bus is probed only for Automatic; a configured SecretService is used without asking whether
// it is available.
SecureStorage &SystemSecureStorage::target() {
    if (m_target) return *m_target;
    if (m_backend == Backend::File) {
        fallBackToFile();
    } else if (m_backend == Backend::SecretService || SecretServiceStorage::available()) {
        m_backend = Backend::SecretService;
        m_target = std::make_unique<SecretServiceStorage>(m_account);
    } else {
        fallBackToFile();
    }
    return *m_target;
}

// The keychain library can still find no backend although the bus name
// answered; the file then takes over for the rest of the process.
QCoro::Task<std::optional<QString>> SystemSecureStorage::read(const QString &keyRef) {
    const QString key = keyRef; // used again after a suspension
    try {
        co_return co_await target().read(key);
    } catch (const SecretServiceStorage::Unavailable &) {
        // co_await is not allowed inside a catch handler, so the handler only swaps the backend
        // and the second attempt follows the try block.
        fallBackToFile();
    }
    co_return co_await target().read(key);
}

QCoro::Task<> SystemSecureStorage::write(const QString &keyRef, const QString &valueRef) {
    const QString key = keyRef, value = valueRef; // used again after a suspension
    try {
        co_await target().write(key, value);
        // Ends the coroutine on success; without it the value would be written a second time
        // below.
        co_return;
    } catch (const SecretServiceStorage::Unavailable &) {
        fallBackToFile();
    }
    co_await target().write(key, value);
}

QCoro::Task<> SystemSecureStorage::remove(const QString &keyRef) {
    const QString key = keyRef; // used again after a suspension
    try {
        co_await target().remove(key);
        co_return;
    } catch (const SecretServiceStorage::Unavailable &) {
        fallBackToFile();
    }
    co_await target().remove(key);
}

} // namespace vesk
