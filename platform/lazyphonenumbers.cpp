/*
 * Forwards phone number queries to an object made by a library that is opened at the first query.
 * Each query goes through loaded(), which finds the library's entry point, has it make the object
 * and keeps that in m_loaded for later queries. A failed load throws and leaves m_loaded empty, so
 * the next query tries again.
 */
#include "platform/lazyphonenumbers.h"

#include "platform/phonenumbersentry.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace vesk {

LazyPhoneNumbers::LazyPhoneNumbers(std::shared_ptr<CountryList> names, QString libraryPath)
    : m_names(std::move(names)), m_libraryPath(libraryPath.isEmpty() ? defaultLibraryPath() : std::move(libraryPath)) {}

// The library stays loaded for the rest of the process: the object it made is
// destroyed here, before anything could unload its code.
LazyPhoneNumbers::~LazyPhoneNumbers() = default;

QString LazyPhoneNumbers::defaultLibraryPath() {
    Dl_info info{};
    // Asks the loader which file this function's own code came from; the default library is sought
    // in that file's folder.
    if (!dladdr(reinterpret_cast<void *>(&LazyPhoneNumbers::defaultLibraryPath), &info) || !info.dli_fname) return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath() + QLatin1Char('/') +
           QString::fromLatin1(kPhoneNumbersLibrary);
}

const PhoneNumbers &LazyPhoneNumbers::loaded() const {
    // Held through the whole load, so a second thread arriving meanwhile waits and then finds
    // m_loaded set.
    const std::lock_guard lock(m_mutex);
    if (m_loaded) return *m_loaded;
    // Never closed: the process keeps the code of what it made.
    void *library = dlopen(QFile::encodeName(m_libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    // With RTLD_NOW, a function symbol that cannot be resolved also fails here, not in a later
    // query.
    if (!library) throw std::runtime_error(std::string("phone number library not loaded: ") + dlerror());
    const auto create = reinterpret_cast<CreatePhoneNumbers>(dlsym(library, kCreatePhoneNumbersSymbol));
    if (!create) throw std::runtime_error(std::string("phone number library without its entry point: ") + kCreatePhoneNumbersSymbol);
    // m_loaded takes ownership of the returned pointer.
    m_loaded.reset(create(m_names));
    if (!m_loaded) throw std::runtime_error("phone number library made nothing");
    return *m_loaded;
}

// The queries run after loaded() has released the lock; the reference stays good because m_loaded
// is not replaced once set.
std::optional<QString> LazyPhoneNumbers::dialCode(const QString &isoCode) const { return loaded().dialCode(isoCode); }
QStringList LazyPhoneNumbers::regionsForDialCode(const QString &dialCode) const { return loaded().regionsForDialCode(dialCode); }
QList<PhoneCountry> LazyPhoneNumbers::countries(const QString &language) const { return loaded().countries(language); }
std::optional<ParsedPhoneNumber> LazyPhoneNumbers::parse(const QString &text, const QString &isoCode) const {
    return loaded().parse(text, isoCode);
}
bool LazyPhoneNumbers::isValid(const QString &text, const QString &isoCode) const { return loaded().isValid(text, isoCode); }
std::optional<QString> LazyPhoneNumbers::format(const QString &text, const QString &isoCode, PhoneFormat style) const {
    return loaded().format(text, isoCode, style);
}

} // namespace vesk
