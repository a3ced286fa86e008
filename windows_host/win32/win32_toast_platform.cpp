#include "win32_toast_platform.h"

#include "utf16.h"

#include <aclapi.h>
#include <shlwapi.h>

#include <atomic>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace trivalo::host::win32 {
namespace {

constexpr HRESULT kElementNotFound = static_cast<HRESULT>(0x80070490);
constexpr DWORD kUrlCapacity = 2048;
constexpr wchar_t kToastSkeleton[] =
    L"<toast><visual><binding template='ToastGeneric'><text/><text/></binding></visual></toast>";

// Any failing Windows Runtime call while a toast is built abandons that toast.
struct RuntimeFailure {
    HRESULT result;
};

void ok(HRESULT result) {
    if (FAILED(result)) throw RuntimeFailure{result};
}

std::wstring wide(std::u16string_view text) { return wideFromUtf16(text); }

// The toast's expiration, boxed as the notification API takes it. It never changes, so any
// thread may read it directly (agile) rather than through a proxy nobody registered.
class DateTimeReference final : public rt::IDateTimeReference {
public:
    explicit DateTimeReference(INT64 universalTime) : _value{universalTime} {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(IInspectable)) ||
            IsEqualIID(id, __uuidof(rt::IDateTimeReference)) || IsEqualIID(id, __uuidof(IAgileObject))) {
            *object = static_cast<rt::IDateTimeReference*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --_references;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** ids) override {
        if (count == nullptr || ids == nullptr) return E_POINTER;
        *ids = static_cast<IID*>(CoTaskMemAlloc(sizeof(IID)));
        if (*ids == nullptr) return E_OUTOFMEMORY;
        (*ids)[0] = __uuidof(rt::IDateTimeReference);
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override {
        if (name == nullptr) return E_POINTER;
        constexpr std::wstring_view className = L"Windows.Foundation.IReference`1<Windows.Foundation.DateTime>";
        return WindowsCreateString(className.data(), static_cast<UINT32>(className.size()), name);
    }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override {
        if (level == nullptr) return E_POINTER;
        *level = BaseTrust;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Value(rt::DateTime* value) override {
        if (value == nullptr) return E_POINTER;
        *value = _value;
        return S_OK;
    }

private:
    ~DateTimeReference() = default;

    std::atomic<ULONG> _references{1};
    rt::DateTime _value;
};

// The toast document being built, one node at a time (no text is ever parsed as XML but the
// fixed skeleton, so titles and bodies cannot change the document's shape).
class ToastDocument {
public:
    ToastDocument() {
        ComPtr<IInspectable> instance;
        const rt::HString className(rt::kXmlDocumentClass);
        ok(RoActivateInstance(className.get(), &instance));
        ok(instance.As(&_document));
        ComPtr<rt::IXmlDocumentIO> io;
        ok(_document.As(&io));
        ok(io->LoadXml(rt::HString(kToastSkeleton).get()));
        ok(_document->get_DocumentElement(&_root));
        if (_root == nullptr) throw RuntimeFailure{E_UNEXPECTED};
    }

    rt::IXmlDocument* get() const { return _document.Get(); }
    const ComPtr<rt::IXmlElement>& root() const { return _root; }

    ComPtr<rt::IXmlElement> element(std::wstring_view tagName) {
        ComPtr<rt::IXmlElement> made;
        ok(_document->CreateElement(rt::HString(tagName).get(), &made));
        return made;
    }

    // The element of that name and position in the skeleton.
    ComPtr<rt::IXmlNode> existing(std::wstring_view tagName, UINT32 index = 0) {
        ComPtr<rt::IXmlNodeList> found;
        ok(_document->GetElementsByTagName(rt::HString(tagName).get(), &found));
        ComPtr<rt::IXmlNode> node;
        if (found == nullptr) throw RuntimeFailure{E_UNEXPECTED};
        ok(found->Item(index, &node));
        if (node == nullptr) throw RuntimeFailure{E_UNEXPECTED};
        return node;
    }

    void appendText(const ComPtr<rt::IXmlNode>& parent, std::u16string_view text) {
        ComPtr<rt::IXmlText> made;
        ok(_document->CreateTextNode(rt::HString(wide(text)).get(), &made));
        ComPtr<rt::IXmlNode> node;
        ok(made.As(&node));
        append(parent, node);
    }

    template <typename Parent, typename Child>
    static void append(const ComPtr<Parent>& parent, const ComPtr<Child>& child) {
        ComPtr<rt::IXmlNode> parentNode;
        ComPtr<rt::IXmlNode> childNode;
        ok(parent.As(&parentNode));
        ok(child.As(&childNode));
        ComPtr<rt::IXmlNode> appended;
        ok(parentNode->AppendChild(childNode.Get(), &appended));
    }

    static void set(const ComPtr<rt::IXmlElement>& element, std::wstring_view name, std::wstring_view value) {
        ok(element->SetAttribute(rt::HString(name).get(), rt::HString(value).get()));
    }

private:
    ComPtr<rt::IXmlDocument> _document;
    ComPtr<rt::IXmlElement> _root;
};

ComPtr<rt::IXmlDocument> toastXml(const notices::ToastContent& content) {
    ToastDocument document;
    const ComPtr<rt::IXmlElement>& root = document.root();
    ToastDocument::set(root, L"launch", wide(content.key));
    document.appendText(document.existing(L"text", 0), content.title);
    document.appendText(document.existing(L"text", 1), content.body);
    if (content.avatar) {
        ComPtr<rt::IXmlElement> image = document.element(L"image");
        ToastDocument::set(image, L"placement", L"appLogoOverride");
        ToastDocument::set(image, L"hint-crop", L"circle");
        ToastDocument::set(image, L"src", wide(content.avatar->uri));
        ToastDocument::append(document.existing(L"binding"), image);
    }
    ComPtr<rt::IXmlElement> actions = document.element(L"actions");
    if (content.isCall) {
        ToastDocument::set(root, L"scenario", L"incomingCall");
        ToastDocument::set(root, L"duration", L"long");
    }
    for (const notices::ToastButton& button : content.buttons) {
        ComPtr<rt::IXmlElement> action = document.element(L"action");
        ToastDocument::set(action, L"content", wide(button.label));
        ToastDocument::set(action, L"arguments", wide(button.argument));
        ToastDocument::append(actions, action);
    }
    ToastDocument::append(root, actions);
    // Without an audio element Windows plays its default toast sound.
    if (content.silent) {
        ComPtr<rt::IXmlElement> audio = document.element(L"audio");
        ToastDocument::set(audio, L"silent", L"true");
        ToastDocument::append(root, audio);
    }
    return ComPtr<rt::IXmlDocument>(document.get());
}

// A name the presenter chose, never a path: it must stay inside the avatar folder.
bool isPlainName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    return name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

std::optional<std::vector<BYTE>> tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD needed = 0;
    GetTokenInformation(token, kind, nullptr, 0, &needed);
    if (needed == 0) return std::nullopt;
    std::vector<BYTE> buffer(needed);
    if (!GetTokenInformation(token, kind, buffer.data(), needed, &needed)) return std::nullopt;
    return buffer;
}

// Another user could have made the folder first and would then read or replace the pictures:
// only a folder owned by this user (or by the owner this user's new objects get) is used.
bool ownedByThisUser(const std::wstring& folder) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    std::unique_ptr<void, decltype(&LocalFree)> release(descriptor, &LocalFree);
    HANDLE token = nullptr;
    if (owner == nullptr || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    const auto user = tokenInformation(token, TokenUser);
    const auto defaultOwner = tokenInformation(token, TokenOwner);
    CloseHandle(token);
    if (user && EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user->data())->User.Sid)) return true;
    return defaultOwner && EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(defaultOwner->data())->Owner);
}

}  // namespace

Win32ToastPlatform::Win32ToastPlatform() = default;

Win32ToastPlatform::~Win32ToastPlatform() {
    _shown.clear();
    _notifier.Reset();
    _activator.stop();
}

bool Win32ToastPlatform::start(const std::u16string& appName, notices::ToastActivationSink sink) {
    if (_activator.currentAumid().empty() && !_activator.start(appName, std::move(sink))) return false;
    _aumid = _activator.currentAumid();
    if (_aumid.empty()) return false;
    ComPtr<rt::IToastNotificationManagerStatics> manager;
    if (FAILED(rt::activationFactory(rt::kToastNotificationManagerClass, manager))) return false;
    ComPtr<rt::IToastNotifier> notifier;
    if (FAILED(manager->CreateToastNotifierWithId(rt::HString(_aumid).get(), &notifier)) || notifier == nullptr) {
        return false;
    }
    _notifier = std::move(notifier);
    return true;
}

notices::ToastSetting Win32ToastPlatform::setting() {
    if (_notifier == nullptr) return {false, false};
    rt::NotificationSetting setting = rt::NotificationSetting::Enabled;
    const HRESULT read = _notifier->get_Setting(&setting);
    // Windows answers "element not found" for an application it has no settings for yet.
    if (read == kElementNotFound) return {true, true};
    if (FAILED(read)) return {false, false};
    return {setting == rt::NotificationSetting::Enabled, true};
}

bool Win32ToastPlatform::show(const notices::ToastContent& content) {
    if (_notifier == nullptr) return false;
    try {
        const ComPtr<rt::IXmlDocument> document = toastXml(content);
        ComPtr<rt::IToastNotificationFactory> factory;
        ok(rt::activationFactory(rt::kToastNotificationClass, factory));
        ComPtr<rt::IToastNotification> toast;
        ok(factory->CreateToastNotification(document.Get(), &toast));
        if (toast == nullptr) return false;
        ComPtr<rt::IDateTimeReference> expiration;
        expiration.Attach(new (std::nothrow) DateTimeReference(windowsDateTime(content.expiresAt)));
        if (expiration == nullptr) return false;
        ok(toast->put_ExpirationTime(expiration.Get()));
        ComPtr<rt::IToastNotification2> tagged;
        ok(toast.As(&tagged));
        ok(tagged->put_Tag(rt::HString(wide(content.tag)).get()));
        ok(tagged->put_Group(rt::HString(wide(content.group)).get()));
        ok(tagged->put_SuppressPopup(content.suppressPopup ? TRUE : FALSE));
        ok(_notifier->Show(toast.Get()));
        _shown[content.tag] = std::move(toast);
        return true;
    } catch (const RuntimeFailure&) {
        return false;
    }
}

void Win32ToastPlatform::hide(const std::u16string& tag) {
    const auto found = _shown.find(tag);
    if (_notifier == nullptr || found == _shown.end()) return;
    _notifier->Hide(found->second.Get());
}

ComPtr<rt::IToastNotificationHistory> Win32ToastPlatform::history() {
    ComPtr<rt::IToastNotificationManagerStatics2> manager;
    ComPtr<rt::IToastNotificationHistory> found;
    if (_aumid.empty() || FAILED(rt::activationFactory(rt::kToastNotificationManagerClass, manager)) ||
        FAILED(manager->get_History(&found))) {
        return nullptr;
    }
    return found;
}

void Win32ToastPlatform::removeFromHistory(const std::u16string& tag, const std::u16string& group) {
    _shown.erase(tag);
    if (const ComPtr<rt::IToastNotificationHistory> toasts = history()) {
        toasts->RemoveGroupedTagWithId(rt::HString(wide(tag)).get(), rt::HString(wide(group)).get(),
                                       rt::HString(_aumid).get());
    }
}

void Win32ToastPlatform::removeGroup(const std::u16string& group) {
    if (const ComPtr<rt::IToastNotificationHistory> toasts = history()) {
        toasts->RemoveGroupWithId(rt::HString(wide(group)).get(), rt::HString(_aumid).get());
    }
}

bool Win32ToastPlatform::prepareAvatarFolder() {
    _avatarFolder.clear();
    if (_aumid.empty()) return false;
    wchar_t temporary[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
    if (length < 1 || length > 259) return false;
    std::wstring folder(temporary, length);
    folder += _aumid;
    folder += L".avatars";
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !ownedByThisUser(folder)) {
        return false;
    }
    _avatarFolder = std::move(folder);
    return true;
}

std::vector<std::u16string> Win32ToastPlatform::avatarFolderFiles() {
    std::vector<std::u16string> names;
    if (_avatarFolder.empty()) return names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW((_avatarFolder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
        names.push_back(utf16FromWide(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::wstring Win32ToastPlatform::avatarPath(const std::u16string& name) const {
    if (_avatarFolder.empty() || !isPlainName(name)) return {};
    return _avatarFolder + L"\\" + wide(name);
}

std::optional<notices::AvatarFile> Win32ToastPlatform::createAvatarFile(const std::u16string& name,
                                                                        const std::vector<std::uint8_t>& bytes) {
    const std::wstring path = avatarPath(name);
    if (path.empty() || bytes.empty() || bytes.size() > MAXDWORD) return std::nullopt;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    DWORD written = 0;
    const bool complete = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                          written == bytes.size();
    CloseHandle(file);
    if (!complete) {
        DeleteFileW(path.c_str());
        return std::nullopt;
    }
    wchar_t url[kUrlCapacity] = {};
    DWORD urlLength = kUrlCapacity;
    if (FAILED(UrlCreateFromPathW(path.c_str(), url, &urlLength, 0))) {
        DeleteFileW(path.c_str());
        return std::nullopt;
    }
    return notices::AvatarFile{name, utf16FromWide(url)};
}

void Win32ToastPlatform::deleteAvatarFile(const std::u16string& name) {
    const std::wstring path = avatarPath(name);
    if (!path.empty()) DeleteFileW(path.c_str());
}

}  // namespace trivalo::host::win32
