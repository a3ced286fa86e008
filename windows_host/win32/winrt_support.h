#pragma once

// What every Windows Runtime caller of the host needs: owned strings and activation factories.

#include <roapi.h>
#include <winstring.h>
#include <wrl/client.h>

#include <string_view>

namespace trivalo::host::win32::rt {

// An owned Windows Runtime string; null (the empty string) when it could not be made.
class HString {
public:
    explicit HString(std::wstring_view text) {
        if (FAILED(WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &_value))) _value = nullptr;
    }
    ~HString() {
        if (_value != nullptr) WindowsDeleteString(_value);
    }
    HString(const HString&) = delete;
    HString& operator=(const HString&) = delete;

    HSTRING get() const { return _value; }

private:
    HSTRING _value = nullptr;
};

// The activation factory (statics) of a runtime class as interface I.
template <typename I>
HRESULT activationFactory(std::wstring_view runtimeClass, Microsoft::WRL::ComPtr<I>& factory) {
    HString name(runtimeClass);
    return RoGetActivationFactory(name.get(), __uuidof(I), reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf()));
}

}  // namespace trivalo::host::win32::rt
