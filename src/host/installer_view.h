#pragma once

#include <windows.h>
#include <mshtml.h>

#include "common/fixed_string.h"
#include "host/web_control.h"

// The one browser host of a run: the WebControl that fills the shell window. It navigates to
// the start page, follows the page title in the window caption, ends the run after a
// navigation error, and hooks every loaded document so that the page feels like a dialog
// (arrow cursor over text, selection only inside single-line text inputs). Its IDispatch is
// window.external; the state the script commands share lives here for the whole run.
class InstallerViewControl final : public WebControl {
 public:
  // Creates the control in `host` and starts navigating to startPage. Throws as WebControl's
  // constructor does when the control cannot be created.
  explicit InstallerViewControl(HWND host);
  ~InstallerViewControl();

  // False while an installer started by the page is still running; true otherwise. No
  // installer is watched yet, so every close request is accepted.
  bool PollInstaller();

  // Script name lookup: the command table; DISP_E_UNKNOWNNAME for any other name.
  HRESULT STDMETHODCALLTYPE HandleGetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count,
                                                LCID locale, DISPID* ids) override;
  // Commands 1 to 30; every other identifier is a notification of the control or the document.
  HRESULT STDMETHODCALLTYPE HandleInvoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                         DISPPARAMS* params, VARIANT* result,
                                         EXCEPINFO* exception, UINT* argumentError) override;

  // Base folder of downloads and of the installer: the installer temp folder, with a trailing
  // backslash.
  PathText installerTempFolder;

 private:
  void HandleNotification(DISPID id, DISPPARAMS* params, VARIANT* result);
  void HookDocumentEvents();
  void UnhookDocumentEvents();
  // The element on which the document event being handled fired; null when any step fails.
  IHTMLElement* GetEventSourceElement();
  void OnDocumentMouseOver();
  bool OnDocumentSelectStart();

  DWORD documentEventsCookie;
  IConnectionPoint* documentEventsPoint;
};

// Text of the box shown when a page cannot be displayed; the run ends after it.
constexpr wchar_t kNavigationErrorCaption[] = L"Error";
constexpr wchar_t kNavigationErrorText[] =
    L"Unable to display the page.\nPlease check your Internet connection and try again.\n\n"
    L"The program will now exit.";
