/*
 * Registers this process with COM as the activator of its toasts and brings each click to a
 * handler. The shell asks the class factory for an activator, which passes the arguments to a
 * shared dispatch; that posts a message to a hidden window, whose procedure delivers on the
 * window's own thread. Starting goes from the derived identity through mutex, window and class
 * object to registry and shortcut, so the dispatch can take a click before anything points the
 * shell here. All that must be undone sits in one server object, whose destructor also cleans up a
 * start that failed halfway.
 */
#include "toast_activator.h"

#include "notices/activation_dispatch.h"
#include "notices/activation_identity.h"
#include "notices/activation_registration.h"
#include "system_identity_primitives.h"

#include <windows.h>

#include <objbase.h>
#include <propidl.h>
#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <cstring>
#include <new>

namespace trivalo::host::win32 {
namespace {

using notices::ActivateResult;
using notices::Dispatch;

// The toast activation callback as the shell calls it. mingw-w64 declares neither the interface
// nor its user-input record.
struct NOTIFICATION_USER_INPUT_DATA {
    LPCWSTR Key;
    LPCWSTR Value;
};

constexpr GUID kIidNotificationActivationCallback = {
    0x53e31837, 0x6600, 0x4a81, {0x93, 0x95, 0x75, 0xcf, 0xfe, 0x74, 0x6f, 0x94}};

// The shell calls through the vtable, so Activate must stay the first method after the three of
// IUnknown, with this exact signature.
struct INotificationActivationCallback : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Activate(LPCWSTR appUserModelId, LPCWSTR invokedArgs,
                                               const NOTIFICATION_USER_INPUT_DATA* data, ULONG count) = 0;
};

// The shell's AppUserModel property set: the id (5) and the toast activator's class (26), the
// latter missing from mingw-w64's propkey.h; both here so that no key needs a GUID library.
constexpr GUID kAppUserModelProperties = {
    0x9f4c2855, 0x9f79, 0x4b39, {0xa8, 0xd0, 0xe1, 0xd4, 0x2d, 0xe1, 0xd5, 0xf3}};
constexpr PROPERTYKEY kAppUserModelIdKey = {kAppUserModelProperties, 5};
constexpr PROPERTYKEY kToastActivatorClsidKey = {kAppUserModelProperties, 26};

constexpr wchar_t kDispatchClassName[] = L"Messaging.ToastActivation.Dispatch";
constexpr DWORD kPathBufferUnits = 32768;
constexpr int kShortcutTextUnits = 260;

// The notices code declares the message number on its own; a value other than WM_APP + 1 stops the
// build here.
static_assert(notices::kActivationDispatchMessage == WM_APP + 1);
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide strings are UTF-16");

// Both helpers copy unit by unit without converting, so even an unpaired surrogate comes through
// unchanged.
std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
std::u16string utf16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

GUID guidOf(const notices::ClassId& id) {
    GUID guid{};
    guid.Data1 = id.data1;
    guid.Data2 = id.data2;
    guid.Data3 = id.data3;
    std::memcpy(guid.Data4, id.data4.data(), sizeof(guid.Data4));
    return guid;
}

// The comparison is ordinal and so independent of the user's locale. A failed call returns 0,
// which is not CSTR_EQUAL and reads as unequal.
bool equalIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() > INT_MAX || b.size() > INT_MAX) return false;
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Takes the pointer by reference and clears it, so a second call does nothing and clean-up code
// can release pointers that were never filled.
template <typename Interface>
void release(Interface*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// ---- COM objects --------------------------------------------------------------------------

// IUnknown of an object that offers one interface besides it, counted atomically because COM
// may call from any thread; the last Release destroys it.
template <typename Derived, typename Interface, const IID& kInterface>
class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        // Both ids yield the same pointer, as COM's identity rule requires of IUnknown.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kInterface)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the member is gone once the object is deleted.
        const ULONG left = --_references;
        // The base has no virtual destructor, so the delete must go through Derived to destroy
        // that class's members, such as the shared dispatch.
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

private:
    // Starts at one: whoever creates the object owns a reference and must release it.
    std::atomic<ULONG> _references{1};
};

// The object the shell calls for a click. It shares ownership of the dispatch, so one that
// outlives the server still has a valid object to call.
class Activator final : public ComObject<Activator, INotificationActivationCallback, kIidNotificationActivationCallback> {
public:
    explicit Activator(std::shared_ptr<Dispatch> dispatch) : _dispatch(std::move(dispatch)) {}

    HRESULT STDMETHODCALLTYPE Activate(LPCWSTR appUserModelId, LPCWSTR invokedArgs, const NOTIFICATION_USER_INPUT_DATA*,
                                       ULONG count) override {
        // The casts rest on the assertion above that wchar_t and char16_t have the same size. The
        // user-input array is not passed on, only its count.
        switch (_dispatch->activate(reinterpret_cast<const char16_t*>(appUserModelId),
                                    reinterpret_cast<const char16_t*>(invokedArgs), count)) {
        case ActivateResult::Accepted: return S_OK;
        case ActivateResult::InvalidArgument: return E_INVALIDARG;
        case ActivateResult::Aborted: return E_ABORT;
        case ActivateResult::OutOfMemory: return E_OUTOFMEMORY;
        case ActivateResult::PostFailed: break;
        }
        // Reached when the message could not be posted, so the shell sees a failed call.
        return E_FAIL;
    }

private:
    std::shared_ptr<Dispatch> _dispatch;
};

// Makes a new activator for each request, all of them sharing the one dispatch.
class Factory final : public ComObject<Factory, IClassFactory, IID_IClassFactory> {
public:
    explicit Factory(std::shared_ptr<Dispatch> dispatch) : _dispatch(std::move(dispatch)) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        Activator* activator = new (std::nothrow) Activator(_dispatch);
        if (activator == nullptr) return E_OUTOFMEMORY;
        // QueryInterface takes the count from 1 to 2 and Release brings it back to 1, leaving the
        // caller's reference. For an unknown interface the count goes from 1 to 0 and the
        // activator is destroyed here.
        const HRESULT result = activator->QueryInterface(iid, out);
        activator->Release();
        return result;
    }
    // No lock count is kept, since the server's life is decided by start and stop and not by its
    // clients.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    std::shared_ptr<Dispatch> _dispatch;
};

// ---- the system's pieces of the identity, registry and shortcut rules --------------------

class SystemRegistryKey final : public notices::RegistryKey {
public:
    // Takes over an open key and closes it in the destructor.
    explicit SystemRegistryKey(HKEY key) : _key(key) {}
    ~SystemRegistryKey() override { RegCloseKey(_key); }

    Stored query(std::u16string_view name) override {
        const std::wstring value = wide(name);
        DWORD bytes = 0;
        // With no buffer the call only reports the size, terminator included: "ab" counts 6 bytes.
        // A value of another type is an error other than "not found" and so becomes Failed, not
        // Missing.
        const LSTATUS status =
            RegGetValueW(_key, nullptr, value.c_str(), RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr, nullptr, &bytes);
        if (status == ERROR_FILE_NOT_FOUND) return {Presence::Missing, 0};
        if (status != ERROR_SUCCESS) return {Presence::Failed, 0};
        return {Presence::Present, bytes};
    }

    std::optional<std::u16string> read(std::u16string_view name, uint32_t bytes) override {
        const std::wstring value = wide(name);
        // bytes is the size that query reported. An odd count is rounded up to whole units, 7
        // bytes to 4, so the buffer is never shorter than the size passed in.
        std::wstring units((bytes + 1) / 2, L'\0');
        DWORD size = bytes;
        if (RegGetValueW(_key, nullptr, value.c_str(), RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr, units.data(), &size) !=
                ERROR_SUCCESS ||
            size != bytes) {
            return std::nullopt;
        }
        return utf16(units);
    }

    bool write(std::u16string_view name, std::u16string_view text) override {
        const std::wstring value = wide(name);
        const std::wstring data = wide(text);
        // REG_SZ data must be stored with its terminator, hence the extra unit: "ab" is written as
        // 6 bytes.
        const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
        return RegSetValueExW(_key, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes) ==
               ERROR_SUCCESS;
    }

private:
    HKEY _key;
};

class SystemRegistry final : public notices::Registry {
public:
    std::unique_ptr<notices::RegistryKey> createKey(std::u16string_view path) override {
        const std::wstring subKey = wide(path);
        HKEY key = nullptr;
        // Opens the key if it exists and creates it otherwise. Being under the current user, it
        // needs no elevation, and only the rights to query and set values are requested.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            return nullptr;
        }
        return std::make_unique<SystemRegistryKey>(key);
    }
    bool equalIgnoringCase(std::u16string_view a, std::u16string_view b) override {
        // The qualification is needed: inside this class the bare name would find this member and
        // not the helper.
        return win32::equalIgnoringCase(wide(a), wide(b));
    }
};

// The Start-menu shortcut through the shell's link object.
class SystemShortcutFiles final : public notices::ShortcutFiles {
public:
    SystemShortcutFiles(std::wstring executable, std::wstring aumid, GUID clsid, std::wstring folder)
        : _executable(std::move(executable)), _aumid(std::move(aumid)), _clsid(clsid), _folder(std::move(folder)) {}
    ~SystemShortcutFiles() override { release(_link); }

    Existing probe(const std::u16string& path) override {
        const DWORD attributes = GetFileAttributesW(wide(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            // Only a missing file counts as Missing. A missing folder reports another error and so
            // counts as Failed.
            return GetLastError() == ERROR_FILE_NOT_FOUND ? Existing::Missing : Existing::Failed;
        }
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return Existing::NotAFile;
        return Existing::File;
    }

    bool matches(const std::u16string& path) override {
        IShellLinkW* link = nullptr;
        IPersistFile* file = nullptr;
        IPropertyStore* store = nullptr;
        // Each step depends on the one before, and a pointer not reached stays null, so the
        // releases at the end serve every outcome.
        bool matching = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                                   reinterpret_cast<void**>(&link))) &&
                        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                        SUCCEEDED(file->Load(wide(path).c_str(), STGM_READ));
        if (matching) {
            wchar_t target[kShortcutTextUnits + 1] = {};
            wchar_t arguments[kShortcutTextUnits + 1] = {};
            // The raw path is the target as the link stores it, with environment variables
            // unexpanded. A link that passes arguments does not match, even with the right target.
            matching = SUCCEEDED(link->GetPath(target, kShortcutTextUnits, nullptr, SLGP_RAWPATH)) &&
                       equalIgnoringCase(target, _executable) &&
                       SUCCEEDED(link->GetArguments(arguments, kShortcutTextUnits)) && arguments[0] == L'\0';
        }
        matching = matching && SUCCEEDED(link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store)));
        if (matching) {
            PROPVARIANT id;
            PropVariantInit(&id);
            // The id must match exactly, case included, unlike the target path above.
            matching = SUCCEEDED(store->GetValue(kAppUserModelIdKey, &id)) && id.vt == VT_LPWSTR &&
                       id.pwszVal != nullptr && std::wstring_view(id.pwszVal) == _aumid;
            // Runs on a mismatch too, as GetValue may have allocated the string.
            PropVariantClear(&id);
        }
        if (matching) {
            PROPVARIANT clsid;
            PropVariantInit(&clsid);
            matching = SUCCEEDED(store->GetValue(kToastActivatorClsidKey, &clsid)) && clsid.vt == VT_CLSID &&
                       clsid.puuid != nullptr && IsEqualGUID(*clsid.puuid, _clsid);
            PropVariantClear(&clsid);
        }
        release(store);
        release(file);
        release(link);
        return matching;
    }

    bool prepareLink() override {
        // Drops a link left by an earlier call, so preparing again starts from a fresh object.
        release(_link);
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&_link)))) {
            _link = nullptr;
            return false;
        }
        // Cuts at the last separator of either kind: C:\Apps\a.exe gives the working folder
        // C:\Apps.
        const std::size_t cut = _executable.find_last_of(L"\\/");
        const std::wstring workingFolder = cut == std::wstring::npos ? std::wstring() : _executable.substr(0, cut);
        bool prepared = SUCCEEDED(_link->SetPath(_executable.c_str())) &&
                        SUCCEEDED(_link->SetIconLocation(_executable.c_str(), 0)) &&
                        SUCCEEDED(_link->SetWorkingDirectory(workingFolder.c_str()));
        IPropertyStore* store = nullptr;
        prepared = prepared && SUCCEEDED(_link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store)));
        if (prepared) {
            PROPVARIANT id;
            PropVariantInit(&id);
            id.vt = VT_LPWSTR;
            const std::size_t bytes = (_aumid.size() + 1) * sizeof(wchar_t);
            // PropVariantClear frees this pointer with CoTaskMemFree, so it must come from the
            // matching allocator. The size includes the terminator.
            id.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
            prepared = id.pwszVal != nullptr;
            if (prepared) {
                std::memcpy(id.pwszVal, _aumid.c_str(), bytes);
                prepared = SUCCEEDED(store->SetValue(kAppUserModelIdKey, id));
            }
            PropVariantClear(&id);
        }
        if (prepared) {
            PROPVARIANT clsid;
            PropVariantInit(&clsid);
            clsid.vt = VT_CLSID;
            // Same ownership as for the id: the variant frees the class id when it is cleared,
            // even if SetValue failed.
            clsid.puuid = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
            prepared = clsid.puuid != nullptr;
            if (prepared) {
                *clsid.puuid = _clsid;
                prepared = SUCCEEDED(store->SetValue(kToastActivatorClsidKey, clsid));
            }
            PropVariantClear(&clsid);
        }
        // The properties must be committed to the link object before saveLink writes that object
        // to disk.
        prepared = prepared && SUCCEEDED(store->Commit());
        release(store);
        // A half-prepared link is dropped, so a saveLink that follows returns false and does not
        // store it.
        if (!prepared) release(_link);
        return prepared;
    }

    std::optional<std::u16string> temporaryFile() override {
        wchar_t name[MAX_PATH] = {};
        // Given 0 as its number, the call picks a free name and creates an empty file there, so
        // the file exists from here on. start passes the folder of the final shortcut, which keeps
        // the later move inside one directory.
        if (GetTempFileNameW(_folder.c_str(), L"ntf", 0, name) == 0) return std::nullopt;
        return utf16(name);
    }

    bool saveLink(const std::u16string& temporary) override {
        IPersistFile* file = nullptr;
        // False as well when prepareLink has not succeeded, since there is then no link to save.
        const bool saved = _link != nullptr &&
                           SUCCEEDED(_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                           SUCCEEDED(file->Save(wide(temporary).c_str(), TRUE));
        release(file);
        return saved;
    }

    bool moveWithoutReplacing(const std::u16string& from, const std::u16string& to) override {
        // Without the replace flag the move fails if the target exists, so a shortcut that
        // appeared in the meantime is kept. Write-through makes the call return only once the move
        // is on disk.
        return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    }
    void remove(const std::u16string& path) override { DeleteFileW(wide(path).c_str()); }
    void announce(const std::u16string& path) override {
        const std::wstring item = wide(path);
        SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW, item.c_str(), nullptr);
    }

private:
    std::wstring _executable;
    std::wstring _aumid;
    GUID _clsid;
    std::wstring _folder;
    // Owned here: filled by prepareLink, written by saveLink and released by the destructor.
    IShellLinkW* _link = nullptr;
};

// ---- dispatch window ----------------------------------------------------------------------

LRESULT CALLBACK dispatchWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // The dispatch pointer arrives with the creation message and is stored at once, so it is
        // in place before any posted message is handled.
        if (GetWindowLongPtrW(window, GWLP_USERDATA) == 0) {
            const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        }
        // The default procedure must see this message: its non-zero result lets the creation go
        // on.
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == notices::kActivationDispatchMessage) {
        // The server keeps the dispatch alive for as long as its window exists.
        auto* dispatch = reinterpret_cast<Dispatch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // One message leads to one delivery, on the thread that created the window.
        if (dispatch != nullptr) dispatch->deliverNext();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HMODULE ownModule() {
    HMODULE module = nullptr;
    // Looking up by address finds the module that holds this code, be it a program or a DLL. The
    // reference count is left alone, so there is nothing to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&dispatchWindowProcedure), &module);
    return module;
}

// A class left registered by an earlier server of this process is reused.
bool registerDispatchClass(HMODULE module) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = dispatchWindowProcedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kDispatchClassName;
    if (RegisterClassExW(&windowClass) != 0) return true;
    if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // The name alone proves nothing: the class is reused only if it runs this procedure, as
    // messages would otherwise go to other code.
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    return GetClassInfoExW(module, kDispatchClassName, &existing) != 0 &&
           existing.lpfnWndProc == dispatchWindowProcedure;
}

std::optional<std::wstring> executablePath() {
    std::wstring buffer(kPathBufferUnits, L'\0');
    const DWORD units = GetModuleFileNameW(nullptr, buffer.data(), kPathBufferUnits);
    // A full buffer means the name was cut.
    if (units == 0 || units >= kPathBufferUnits) return std::nullopt;
    // Removes the unused NULs, which would otherwise count as part of the path in comparisons and
    // in the derived identity.
    buffer.resize(units);
    return buffer;
}

std::optional<std::wstring> programsFolder() {
    PWSTR path = nullptr;
    const bool found = SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Programs, KF_FLAG_CREATE, nullptr, &path));
    std::optional<std::wstring> folder;
    if (found && path != nullptr) folder = std::wstring(path);
    // The buffer must be freed whether or not the call succeeded; freeing null does nothing.
    CoTaskMemFree(path);
    return folder;
}

}  // namespace

struct ToastActivator::Server {
    DWORD cookie = 0;
    HWND window = nullptr;
    HANDLE mutex = nullptr;
    std::shared_ptr<Dispatch> dispatch = std::make_shared<Dispatch>();
    std::wstring aumid;

    // Undoes whatever exists, latest first. Activators the system still holds keep the dispatch
    // and are refused from here on; the window class stays for a later server.
    ~Server() {
        // Revoking comes first so that no new activator is handed out during the rest. A zero
        // cookie means that no class was registered.
        if (cookie != 0) CoRevokeClassObject(cookie);
        dispatch->close();
        // A window can only be destroyed by the thread that created it, so stop must run on the
        // thread that called start. The window holds a bare pointer to the dispatch, which is a
        // member and so outlives this body.
        if (window != nullptr) DestroyWindow(window);
        if (mutex != nullptr) CloseHandle(mutex);
    }
};

// Defined here and not in the header because the unique_ptr needs the complete Server type.
ToastActivator::ToastActivator() = default;
ToastActivator::~ToastActivator() { stop(); }

bool ToastActivator::start(const std::u16string& displayName, Handler handler) {
    if (_server || !notices::isActivatorDisplayName(displayName) || !handler) return false;
    const std::optional<std::wstring> executable = executablePath();
    if (!executable) return false;
    SystemIdentityPrimitives system;
    const std::optional<notices::ActivationIdentity> identity =
        notices::deriveActivationIdentity(utf16(*executable), displayName, system);
    if (!identity) return false;

    // Held in a local until the end, so each early return below destroys it and undoes the steps
    // already taken.
    auto server = std::make_unique<Server>();
    server->aumid = wide(identity->aumid);

    // One owner per identity: a second process of the same installation writes nothing.
    const std::wstring mutexName = L"Local\\" + server->aumid + L".ToastActivation";
    server->mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    // An existing mutex also yields a valid handle, so only the error code, read straight after
    // the call, shows that another owner is there. The claim is the mutex's existence; nobody
    // locks it. The Local prefix limits it to the logon session.
    if (server->mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return false;

    const HMODULE module = ownModule();
    if (!registerDispatchClass(module)) return false;
    server->dispatch->prepare(identity->aumid, std::move(handler));
    // A message-only window is never shown and gets no broadcasts. The last argument is the
    // pointer that the window procedure stores.
    server->window = CreateWindowExW(0, kDispatchClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module,
                                     server->dispatch.get());
    if (server->window == nullptr) return false;
    const HWND window = server->window;
    // Posting returns at once and works from any thread, so a COM call does not wait for the
    // handler. The handle is captured by value.
    server->dispatch->attachWindow([window] {
        return PostMessageW(window, notices::kActivationDispatchMessage, 0, 0) != 0;
    });

    const GUID clsid = guidOf(identity->clsid);
    // Created only now that dispatch and window are ready, because an activation can arrive as
    // soon as the class is registered.
    Factory* factory = new (std::nothrow) Factory(server->dispatch);
    if (factory == nullptr) return false;
    const HRESULT registered =
        CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &server->cookie);
    // The system holds its own reference while the class is registered.
    factory->Release();
    if (FAILED(registered)) {
        // Keeps the destructor from revoking a registration that does not exist.
        server->cookie = 0;
        return false;
    }

    SystemRegistry registry;
    // From here on a failure still takes down class object, window and mutex through the local
    // server.
    if (!notices::writeActivatorRegistration(registry, utf16(*executable), identity->aumid,
                                             notices::classIdRegistryText(identity->clsid), displayName)) {
        return false;
    }

    const std::optional<std::wstring> folder = programsFolder();
    if (!folder) return false;
    SystemShortcutFiles files(*executable, server->aumid, clsid, *folder);
    const std::u16string shortcut =
        utf16(*folder) + u"\\" + notices::shortcutFileName(displayName, identity->suffix);
    if (!notices::ensureShortcut(files, shortcut)) return false;

    // The server becomes visible to currentAumid and to a second start only after every step has
    // succeeded.
    _server = std::move(server);
    return true;
}

std::wstring ToastActivator::currentAumid() const { return _server ? _server->aumid : std::wstring(); }

// Does nothing when no server runs, so the destructor can call it after an explicit stop.
void ToastActivator::stop() { _server.reset(); }

}  // namespace trivalo::host::win32
