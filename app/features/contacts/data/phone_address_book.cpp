/*
 * Fills an address book entry from a contact's name, phone and link and passes it to the device's
 * new-contact form, if a service for one was supplied.
 */
#include "features/contacts/data/phone_address_book.h"

namespace trivalo::contacts {

QCoro::Task<bool> PhoneAddressBook::save(QString name, std::optional<QString> phone, std::optional<QUrl> link) const {
    // This copy keeps the service alive while the form is open, even if the address book object
    // goes away.
    const std::shared_ptr<AddressBookService> service = _service;
    if (!service) throw AddressBookUnavailable();
    AddressBookEntry entry;
    if (!name.isEmpty()) entry.firstName = name;
    entry.mobilePhone = phone;
    entry.homepage = link;
    auto opening = service->openNewContactForm(std::move(entry));
    co_return co_await std::move(opening);
}

const state::Provider<std::shared_ptr<const PhoneAddressBook>> phoneAddressBookProvider{
    [](state::Ref&) { return std::make_shared<const PhoneAddressBook>(); },
    {.name = QStringLiteral("phoneAddressBook")}};

}  // namespace trivalo::contacts
