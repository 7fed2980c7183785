/*
 * Hosts the start page and connects it to the program. Construction silences navigation sounds,
 * copies the temp folder and starts navigating; after that everything arrives through
 * HandleInvoke, which sends command identifiers to the command table and the rest to
 * HandleNotification. Each completed document moves the event hook to the new document, whose
 * mouse-over and select-start events come back through the same dispatch path. The constructor
 * reads startPage and tempFolder, so both must be set before a view is built.
 */
#include "host/installer_view.h"

#include <urlmon.h>

#include "bridge/command_table.h"
#include "common/com.h"
#include "common/run_state.h"
#include "common/system_library.h"
#include "common/unique_resource.h"
#include "host/browser_ids.h"

namespace {

using CoInternetSetFeatureEnabledFunction = HRESULT(WINAPI*)(INTERNETFEATURELIST, DWORD, BOOL);

// Turns the click sound of navigations off for the whole process. urlmon is not a Known DLL,
// so it is loaded from System32 at run time; a missing function is passed over.
void DisableNavigationSounds() {
  // Static, so the library is loaded on the first call and stays loaded while the setting is in
  // use.
  static UniqueModule urlmon(LoadSystemLibrary(L"urlmon.dll"));
  if (!urlmon) return;
  const auto setFeature = reinterpret_cast<CoInternetSetFeatureEnabledFunction>(
      reinterpret_cast<void*>(GetProcAddress(urlmon.Get(), "CoInternetSetFeatureEnabled")));
  if (setFeature) setFeature(FEATURE_DISABLE_NAVIGATION_SOUNDS, SET_FEATURE_ON_PROCESS, TRUE);
}

}  // namespace

// The base class creates the control first; sounds are switched off before Navigate so that the
// first navigation is covered too.
InstallerViewControl::InstallerViewControl(HWND host)
    : WebControl(host), documentEventsCookie(0), documentEventsPoint(nullptr) {
  DisableNavigationSounds();
  installerTempFolder.Assign(tempFolder.c_str());  // same capacity: always fits
  Navigate(startPage.c_str());
}

// Runs before the base destructor, so the document stops reporting to this object while it is
// still whole.
InstallerViewControl::~InstallerViewControl() { UnhookDocumentEvents(); }

bool InstallerViewControl::PollInstaller() { return true; }

HRESULT STDMETHODCALLTYPE InstallerViewControl::HandleGetIDsOfNames(REFIID, LPOLESTR* names,
                                                                    UINT, LCID, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  // Only the first name is resolved; further names would be those of arguments, and their slots in
  // ids are left untouched.
  const DISPID id = LookUpCommand(names[0]);
  if (id == 0) return DISP_E_UNKNOWNNAME;
  ids[0] = id;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE InstallerViewControl::HandleInvoke(DISPID id, REFIID, LCID, WORD flags,
                                                             DISPPARAMS* params, VARIANT* result,
                                                             EXCEPINFO*, UINT*) {
  // A C++ exception must not cross the COM boundary into the caller, so it becomes an HRESULT
  // here.
  try {
    if (id >= kFirstCommand && id <= kCommandCount) {
      return InvokeCommand(*this, id, flags, params, result);
    }
    HandleNotification(id, params, result);
  } catch (...) {
    return DISP_E_EXCEPTION;
  }
  return S_OK;
}

void InstallerViewControl::HandleNotification(DISPID id, DISPPARAMS* params, VARIANT* result) {
  switch (id) {
    case kDispidTitleChange:
      if (params && params->cArgs >= 1 && params->rgvarg[0].vt == VT_BSTR) {
        SetWindowTextW(hostWindow, params->rgvarg[0].bstrVal);
      }
      break;
    case kDispidDocumentComplete:
      // The hook belongs to one document; the previous one is released first, or its connection
      // point would be overwritten and leaked.
      UnhookDocumentEvents();
      HookDocumentEvents();
      break;
    case kDispidNavigateError:
      MessageBoxW(hostWindow, kNavigationErrorText, kNavigationErrorCaption, MB_ICONERROR | MB_OK);
      // Posted, not sent: closing destroys this view, which must not happen while the control is
      // still inside this call.
      PostMessageW(hostWindow, WM_CLOSE, 0, 0);
      break;
    case kDispidDocumentMouseOver:
      OnDocumentMouseOver();
      break;
    case kDispidDocumentSelectStart:
      // A false result cancels the selection. Inside a text input the result is left alone and the
      // selection proceeds.
      if (!OnDocumentSelectStart() && result) {
        VariantClear(result);
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_FALSE;
      }
      break;
    default:
      break;
  }
}

void InstallerViewControl::HookDocumentEvents() {
  if (!browser) return;
  ComPtr<IDispatch> document;
  if (FAILED(browser->get_Document(document.Put())) || !document) return;
  ComPtr<IHTMLDocument2> html;
  if (FAILED(document.As(kIidHtmlDocument2, &html))) return;
  ComPtr<IConnectionPointContainer> container;
  if (FAILED(html.As(kIidConnectionPointContainer, &container))) return;
  IConnectionPoint* point = nullptr;
  // FindConnectionPoint returns a counted reference; the member keeps it until
  // UnhookDocumentEvents releases it.
  if (FAILED(container->FindConnectionPoint(kDiidHtmlDocumentEvents, &point)) || !point) return;
  documentEventsPoint = point;
  documentEventsPoint->Advise(static_cast<IDispatch*>(this), &documentEventsCookie);
}

void InstallerViewControl::UnhookDocumentEvents() {
  if (!documentEventsPoint) return;
  documentEventsPoint->Unadvise(documentEventsCookie);
  documentEventsPoint->Release();
  documentEventsPoint = nullptr;
}

// Goes from the document to its window and the window's current event, which exists only while an
// event is being handled. The caller owns the returned reference.
IHTMLElement* InstallerViewControl::GetEventSourceElement() {
  if (!browser) return nullptr;
  ComPtr<IDispatch> document;
  if (FAILED(browser->get_Document(document.Put())) || !document) return nullptr;
  ComPtr<IHTMLDocument2> html;
  if (FAILED(document.As(kIidHtmlDocument2, &html))) return nullptr;
  ComPtr<IHTMLWindow2> window;
  if (FAILED(html->get_parentWindow(window.Put())) || !window) return nullptr;
  ComPtr<IHTMLEventObj> event;
  if (FAILED(window->get_event(event.Put())) || !event) return nullptr;
  IHTMLElement* element = nullptr;
  if (FAILED(event->get_srcElement(&element))) return nullptr;
  return element;
}

void InstallerViewControl::OnDocumentMouseOver() {
  ComPtr<IHTMLElement> element;
  *element.Put() = GetEventSourceElement();
  if (!element) return;
  ComPtr<IUnknown> text;
  // The query serves only as a type test: elements that lack this interface keep their own cursor.
  if (FAILED(element.As(kIidHtmlTextContainer, &text))) return;
  ComPtr<IHTMLStyle> style;
  if (FAILED(element->get_style(style.Put())) || !style) return;
  UniqueBstr cursor(SysAllocString(L"default"));
  // Written to the element's inline style, so it outranks ordinary style sheet rules and stays
  // after the pointer leaves.
  if (cursor) style->put_cursor(cursor.Get());
}

bool InstallerViewControl::OnDocumentSelectStart() {
  ComPtr<IHTMLElement> element;
  *element.Put() = GetEventSourceElement();
  if (!element) return false;
  ComPtr<IUnknown> input;
  // The interface itself is the test; the reference obtained is dropped on return. No source
  // element counts as not a text input, so the selection is refused.
  return SUCCEEDED(element.As(kIidHtmlInputTextElement, &input));
}
