#pragma once

#include "base/exception.h"
#include "core/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace trivalo::contacts {

// A contact handed to the device's address book: a first name holding the whole name, one
// mobile number, one homepage; nothing else is filled in.
struct AddressBookEntry {
    std::optional<QString> firstName;
    std::optional<QString> mobilePhone;
    std::optional<QUrl> homepage;
    bool operator==(const AddressBookEntry&) const = default;
};

// The device's address book as the app reaches it: its new-contact form, opened filled in,
// answering whether the person saved the contact there.
class AddressBookService {
public:
    virtual ~AddressBookService() = default;
    virtual QCoro::Task<bool> openNewContactForm(AddressBookEntry entry) = 0;
};

// Raised by PhoneAddressBook::save where the device has no address book.
class AddressBookUnavailable : public Exception {
public:
    AddressBookUnavailable() : Exception(QStringLiteral("No address book on this device.")) {}
};

// Copies a contact into the device's address book. This desktop build has none: availability
// answers false, so screens hide the entry, and save fails.
class PhoneAddressBook {
public:
    explicit PhoneAddressBook(std::shared_ptr<AddressBookService> service = nullptr) : _service(std::move(service)) {}

    bool isAvailable() const { return _service != nullptr; }

    // True when the person saved the contact in the form, false when they cancelled. A failure
    // of the service (or its absence) reaches the caller.
    QCoro::Task<bool> save(QString name, std::optional<QString> phone, std::optional<QUrl> link = std::nullopt) const;

private:
    std::shared_ptr<AddressBookService> _service;
};

// The process's one address book.
extern const state::Provider<std::shared_ptr<const PhoneAddressBook>> phoneAddressBookProvider;

}  // namespace trivalo::contacts
