/*
 * Gives the notices typed access to the system's XML and toast classes by describing the binary
 * layout of their interfaces. A toast's path runs from an XML document through the toast factory
 * to a notifier's Show; the history interface removes toasts later by group, or by tag and group.
 * The interfaces derive directly from IInspectable, even where they are views of one object, so
 * moving between views takes a QueryInterface with the ids declared at the end. The compiler can
 * check neither slot order nor ids against the system.
 */
#pragma once

// The few Windows Runtime interfaces the notices call, declared here because the toolchain's
// headers lack them. Each one lists its methods in the system's vtable order up to the last one
// we call (methods we never call keep their slot with an opaque signature); the ids are the
// interfaces' published ones.

#include "winrt_support.h"

#include <inspectable.h>

#include <string_view>

namespace trivalo::host::win32::rt {

// 100-nanosecond units since 1601-01-01 UTC.
struct DateTime {
    // One second is 10,000,000 units, and the Unix epoch, 1970-01-01, is 116,444,736,000,000,000.
    // A Unix time must be scaled first and then have that offset added.
    INT64 UniversalTime;
};

// The system writes these numbers straight through get_Setting, so they must not be renumbered.
// Only 0 lets toasts show; each other value names who or what turned them off.
enum class NotificationSetting : int {
    Enabled = 0,
    DisabledForApplication = 1,
    DisabledForUser = 2,
    DisabledByGroupPolicy = 3,
    DisabledByManifest = 4,
};

// Focus Assist.
enum class ToastNotificationMode : int { Unrestricted = 0, PriorityOnly = 1, AlarmsOnly = 2 };

// --- Windows.Foundation ---------------------------------------------------------------------

struct IApiInformationStatics : IInspectable {
    // IUnknown and IInspectable take three slots each, so the first method of every interface here
    // sits at index 6. The result is a one-byte boolean, not the four-byte BOOL, and a BOOL
    // variable must not be passed in its place.
    virtual HRESULT STDMETHODCALLTYPE IsTypePresent(HSTRING typeName, boolean* present) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsMethodPresent(HSTRING typeName, HSTRING methodName, boolean* present) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsMethodPresentWithArity(HSTRING typeName, HSTRING methodName,
                                                               UINT32 parameterCount, boolean* present) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsEventPresent(HSTRING typeName, HSTRING eventName, boolean* present) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPropertyPresent(HSTRING typeName, HSTRING propertyName, boolean* present) = 0;
};

// IReference<DateTime>, the boxed date-time a toast's expiration takes.
struct IDateTimeReference : IInspectable {
    // The value is a 64-bit count inside a struct and is written to the caller's memory; the
    // reference object keeps its own copy.
    virtual HRESULT STDMETHODCALLTYPE get_Value(DateTime* value) = 0;
};

// --- Windows.Data.Xml.Dom -------------------------------------------------------------------

struct IXmlNode;

// A live count and access by index: valid indexes run from 0 to the length minus one, so an empty
// list has no valid index.
struct IXmlNodeList : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Length(UINT32* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(UINT32 index, IXmlNode** node) = 0;
};

// The tree view of a document, element or text object. Elements and text are created under their
// own interfaces and must be queried for this one before they can be placed in the tree.
struct IXmlNode : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_NodeValue(IInspectable** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_NodeValue(IInspectable* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NodeType(int* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NodeName(HSTRING* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ParentNode(IXmlNode** node) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ChildNodes(IXmlNodeList** nodes) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FirstChild(IXmlNode** node) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LastChild(IXmlNode** node) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PreviousSibling(IXmlNode** node) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NextSibling(IXmlNode** node) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Attributes(IInspectable** attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE HasChildNodes(boolean* has) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_OwnerDocument(IInspectable** document) = 0;
    // The methods that change the tree return a node through their last parameter with a reference
    // added, which the caller must release even when it has no use for the node.
    virtual HRESULT STDMETHODCALLTYPE InsertBefore(IXmlNode* newChild, IXmlNode* referenceChild,
                                                   IXmlNode** inserted) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReplaceChild(IXmlNode* newChild, IXmlNode* referenceChild,
                                                   IXmlNode** previous) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveChild(IXmlNode* child, IXmlNode** removed) = 0;
    // Sits at index 22: six inherited slots and the sixteen methods above it. Removing or
    // reordering any of those would make this call land on a different method.
    virtual HRESULT STDMETHODCALLTYPE AppendChild(IXmlNode* newChild, IXmlNode** appended) = 0;
};

// Has no methods declared because it serves only as the typed result of CreateTextNode; the text
// is handled through IXmlNode.
struct IXmlText : IInspectable {};

struct IXmlElement : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_TagName(HSTRING* name) = 0;
    // A string returned by the system belongs to the caller, who must free it with
    // WindowsDeleteString. HString cannot adopt one, as it only builds strings from text.
    virtual HRESULT STDMETHODCALLTYPE GetAttribute(HSTRING name, HSTRING* value) = 0;
    // Takes the value as plain text: the document does the escaping when it is written out as XML,
    // so escaping it beforehand would show up twice.
    virtual HRESULT STDMETHODCALLTYPE SetAttribute(HSTRING name, HSTRING value) = 0;
};

// Makes new nodes but does not place them: an element or text node from here belongs to no parent
// until it is passed to AppendChild.
struct IXmlDocument : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Doctype(IInspectable** doctype) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Implementation(IInspectable** implementation) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentElement(IXmlElement** root) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateElement(HSTRING tagName, IXmlElement** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDocumentFragment(IInspectable** fragment) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateTextNode(HSTRING data, IXmlText** text) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateComment(HSTRING data, IInspectable** comment) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateProcessingInstruction(HSTRING target, HSTRING data,
                                                                  IInspectable** instruction) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateAttribute(HSTRING name, IInspectable** attribute) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateEntityReference(HSTRING name, IInspectable** reference) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetElementsByTagName(HSTRING tagName, IXmlNodeList** elements) = 0;
};

// A further view of the document object that parses a whole XML string into it. Malformed text
// comes back as a failing HRESULT, so the result must be checked before the document is used for a
// toast.
struct IXmlDocumentIO : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};

// --- Windows.UI.Notifications ---------------------------------------------------------------

struct IToastNotification : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Content(IXmlDocument** content) = 0;
    // Takes the boxed reference rather than a bare DateTime, because the expiration is an optional
    // value in the system's interface.
    virtual HRESULT STDMETHODCALLTYPE put_ExpirationTime(IDateTimeReference* expiration) = 0;
};

// Another view of the same toast object, reached by query. Tag and group are the keys by which the
// history finds the toast again, so they have to be set before Show.
struct IToastNotification2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Tag(HSTRING tag) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Tag(HSTRING* tag) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Group(HSTRING group) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Group(HSTRING* group) = 0;
    // A true value sends the toast to the notification centre without a popup.
    virtual HRESULT STDMETHODCALLTYPE put_SuppressPopup(boolean suppress) = 0;
};

// Served by the activation factory of the toast class, since a toast cannot be made without its
// content.
struct IToastNotificationFactory : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content, IToastNotification** toast) = 0;
};

struct IToastNotifier : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* toast) = 0;
    // Needs the toast object itself, whereas the history works from strings and can also reach
    // toasts whose objects are gone.
    virtual HRESULT STDMETHODCALLTYPE Hide(IToastNotification* toast) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Setting(NotificationSetting* setting) = 0;
};

struct IToastNotificationHistory : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE RemoveGroup(HSTRING group) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveGroupWithId(HSTRING group, HSTRING applicationId) = 0;
    // Tag comes before group. All three parameters have the same type, so swapped arguments
    // compile and simply match the wrong toast or none.
    virtual HRESULT STDMETHODCALLTYPE RemoveGroupedTagWithId(HSTRING tag, HSTRING group, HSTRING applicationId) = 0;
};

struct IToastNotificationManagerStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** notifier) = 0;
    // Names the application explicitly, for a process whose identity the system cannot take from a
    // package. The history calls ending in WithId must be given the same id to find its toasts.
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING applicationId, IToastNotifier** notifier) = 0;
};

// A separate interface on the same factory as IToastNotificationManagerStatics, with its own id,
// and not an extension of its vtable.
struct IToastNotificationManagerStatics2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_History(IToastNotificationHistory** history) = 0;
};

// Only a handle for the object GetDefault returns; the caller queries it for
// IToastNotificationManagerForUser3 to read the mode.
struct IToastNotificationManagerForUser : IInspectable {};

// Came with a later Windows release than the first statics, so asking for it can fail on an older
// system and the caller must allow for that.
struct IToastNotificationManagerStatics5 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetDefault(IToastNotificationManagerForUser** manager) = 0;
};

struct IToastNotificationManagerForUser3 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_NotificationMode(ToastNotificationMode* mode) = 0;
};

// --- Runtime class names --------------------------------------------------------------------

inline constexpr std::wstring_view kApiInformationClass = L"Windows.Foundation.Metadata.ApiInformation";
// Activated as an instance, which then answers for IXmlDocument, IXmlDocumentIO and IXmlNode.
inline constexpr std::wstring_view kXmlDocumentClass = L"Windows.Data.Xml.Dom.XmlDocument";
inline constexpr std::wstring_view kToastNotificationClass = L"Windows.UI.Notifications.ToastNotification";
inline constexpr std::wstring_view kToastNotificationManagerClass = L"Windows.UI.Notifications.ToastNotificationManager";
// Names the class of the object GetDefault returns; it is not activated directly.
inline constexpr std::wstring_view kToastNotificationManagerForUserClass =
    L"Windows.UI.Notifications.ToastNotificationManagerForUser";

}  // namespace trivalo::host::win32::rt

// These stand outside the namespace because the macro specialises a global template, from which
// __uuidof takes its value. An interface needs an entry before it can be used with ComPtr::As or
// activationFactory. A mistyped digit still compiles and shows up only at run time, as
// E_NOINTERFACE.
__CRT_UUID_DECL(trivalo::host::win32::rt::IApiInformationStatics, 0x997439fe, 0xf681, 0x4a11, 0xb4, 0x16, 0xc1, 0x3a,
                0x47, 0xe8, 0xba, 0x36)
__CRT_UUID_DECL(trivalo::host::win32::rt::IDateTimeReference, 0x5541d8a7, 0x497c, 0x5aa4, 0x86, 0xfc, 0x77, 0x13,
                0xad, 0xbf, 0x2a, 0x2c)
__CRT_UUID_DECL(trivalo::host::win32::rt::IXmlNodeList, 0x8c60ad77, 0x83a4, 0x4ec1, 0x9c, 0x54, 0x7b, 0xa4, 0x29, 0xe1,
                0x3d, 0xa6)
__CRT_UUID_DECL(trivalo::host::win32::rt::IXmlNode, 0x1c741d59, 0x2122, 0x47d5, 0xa8, 0x56, 0x83, 0xf3, 0xd4, 0x21,
                0x48, 0x75)
__CRT_UUID_DECL(trivalo::host::win32::rt::IXmlText, 0xf931a4cb, 0x308d, 0x4760, 0xa1, 0xd5, 0x43, 0xb6, 0x74, 0x50,
                0xac, 0x7e)
__CRT_UUID_DECL(trivalo::host::win32::rt::IXmlElement, 0x2dfb8a1f, 0x6b10, 0x4ef8, 0x9f, 0x83, 0xef, 0xcc, 0xe8, 0xfa,
                0xec, 0x37)
__CRT_UUID_DECL(trivalo::host::win32::rt::IXmlDocument, 0xf7f3a506, 0x1e87, 0x42d6, 0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa,
                0x54, 0x94)
__CRT_UUID_DECL(trivalo::host::win32::rt::IXmlDocumentIO, 0x6cd0e74e, 0xee65, 0x4489, 0x9e, 0xbf, 0xca, 0x43, 0xe8,
                0x7b, 0xa6, 0x37)
__CRT_UUID_DECL(trivalo::host::win32::rt::IToastNotification, 0x997e2675, 0x059e, 0x4e60, 0x8b, 0x06, 0x17, 0x60, 0x91,
                0x7c, 0x8b, 0x80)
__CRT_UUID_DECL(trivalo::host::win32::rt::IToastNotification2, 0x9dfb9fd1, 0x143a, 0x490e, 0x90, 0xbf, 0xb9, 0xfb,
                0xa7, 0x13, 0x2d, 0xe7)
__CRT_UUID_DECL(trivalo::host::win32::rt::IToastNotificationFactory, 0x04124b20, 0x82c6, 0x4229, 0xb1, 0x09, 0xfd,
                0x9e, 0xd4, 0x66, 0x2b, 0x53)
__CRT_UUID_DECL(trivalo::host::win32::rt::IToastNotifier, 0x75927b93, 0x03f3, 0x41ec, 0x91, 0xd3, 0x6e, 0x5b, 0xac,
                0x1b, 0x38, 0xe7)
__CRT_UUID_DECL(trivalo::host::win32::rt::IToastNotificationHistory, 0x5caddc63, 0x01d3, 0x4c97, 0x98, 0x6f, 0x05,
                0x33, 0x48, 0x3f, 0xee, 0x14)
__CRT_UUID_DECL(trivalo::host::win32::rt::IToastNotificationManagerStatics, 0x50ac103f, 0xd235, 0x4598, 0xbb, 0xef,
                0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4)
__CRT_UUID_DECL(trivalo::host::win32::rt::IToastNotificationManagerStatics2, 0x7ab93c52, 0x0e48, 0x4750, 0xba, 0x9d,
                0x1a, 0x41, 0x13, 0x98, 0x18, 0x47)
__CRT_UUID_DECL(trivalo::host::win32::rt::IToastNotificationManagerStatics5, 0xd6f5f569, 0xd40d, 0x407c, 0x89, 0x89,
                0x88, 0xca, 0xb4, 0x2c, 0xfd, 0x14)
__CRT_UUID_DECL(trivalo::host::win32::rt::IToastNotificationManagerForUser, 0x79ab57f6, 0x43fe, 0x487b, 0x8a, 0x7f,
                0x99, 0x56, 0x72, 0x00, 0xae, 0x94)
__CRT_UUID_DECL(trivalo::host::win32::rt::IToastNotificationManagerForUser3, 0x3efcb176, 0x6cc1, 0x56dc, 0x97, 0x3b,
                0x25, 0x1f, 0x7a, 0xac, 0xb1, 0xc5)
